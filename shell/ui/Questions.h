#pragma once

#include <QString>

class QCoreApplication;
class QMessageBox;
class QWidget;

// Qt's own texts (message-box buttons, file dialogs, the edit menus of text fields) in
// Russian, from the translations Qt ships with. False when they are not installed: Qt's
// texts then stay in English and the program works as before.
bool InstallRussianQtTexts(QCoreApplication& application);

// A yes/no question to the operator whose default answer is "Нет": Enter pressed in a
// hurry, or a key meant for the grid behind, must not delete a row or end the program.
// The caller shows it (exec) and owns it.
QMessageBox* MakeQuestion(QWidget* parent, const QString& text);
// Asks the question and tells whether the operator answered yes.
bool AskQuestion(QWidget* parent, const QString& text);
