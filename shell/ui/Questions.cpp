/*
 * Installs Qt's own Russian texts and builds yes/no boxes whose default and Escape answer is No.
 * AskQuestion runs one modally and deletes it once answered.
 */
#include "shell/ui/Questions.h"

#include "base/ProgramVersion.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

bool InstallRussianQtTexts(QCoreApplication& application)
{
    // Parented to the application. If loading fails, the unique_ptr deletes it on return; after
    // installation, release leaves it to the application.
    auto translator = std::make_unique<QTranslator>(&application);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

QMessageBox* MakeQuestion(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Question, ProgramCaption(), text, QMessageBox::Yes | QMessageBox::No,
                                parent);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

bool AskQuestion(QWidget* parent, const QString& text)
{
    const std::unique_ptr<QMessageBox> box(MakeQuestion(parent, text));
    return box->exec() == QMessageBox::Yes;
}
