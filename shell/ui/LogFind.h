#pragma once

#include <QDialog>

class QAbstractItemView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TLogLines;
class TLogSearch;

// The log's find window: Ctrl+F in the log opens it, "Найти далее" (or F3) finds the next
// line holding the text, Shift+F3 the one in the other direction; the line found becomes
// the log's current and selected line, in the middle of the view. The search goes round
// past the end of the log; when no line holds the text the window says "Текст не найден".
// The window does not block the log or the main window, and the search does not hold up
// the program's timers (TLogSearch).
class TLogFind : public QDialog {
    Q_OBJECT
public:
    TLogFind(QAbstractItemView& view, TLogLines& lines);

    // Finds the next line with the text of the field in the direction chosen, or in the
    // other one (Shift+F3).
    void FindNext();
    void FindPrevious();
    bool Searching() const;
    TLogSearch& Search() { return *FSearch; }

    QLineEdit* edtFind = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QRadioButton* rbUp = nullptr;
    QRadioButton* rbDown = nullptr;
    QPushButton* btnFindNext = nullptr;
    // What the last search came to: empty, "Поиск...", "Текст не найден", ...
    QLabel* lblStatus = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Find(bool up);
    void ShowFound(int row, bool wrapped);
    void Say(const QString& text, bool failure);

    QAbstractItemView& FView;
    TLogSearch* FSearch = nullptr;
};
