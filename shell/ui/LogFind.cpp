/*
 * Builds the non-modal find dialog over the log view and drives a TLogSearch over the log's lines.
 * Find reads the field, the case box and the direction and starts the search from the view's
 * current row; the search answers later through Found, NotFound or Interrupted. Found makes the
 * hit the view's current and only selected row; the other two report in the status label, showing
 * the dialog if it is hidden. Hiding the dialog cancels any search still running.
 */
#include "shell/ui/LogFind.h"

#include "base/LogLines.h"
#include "shell/ui/LogSearch.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TLogFind::TLogFind(QAbstractItemView& view, TLogLines& lines)
    : QDialog(&view), FView(view), FSearch(new TLogSearch(lines, this))
{
    setWindowTitle(QStringLiteral("Найти"));
    setModal(false);

    edtFind = new QLineEdit(this);
    auto* what = new QLabel(QStringLiteral("&Что:"), this);
    what->setBuddy(edtFind);
    chkMatchCase = new QCheckBox(QStringLiteral("Учитывать &регистр"), this);
    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    rbUp = new QRadioButton(QStringLiteral("&Вверх"), direction);
    rbDown = new QRadioButton(QStringLiteral("В&низ"), direction);
    rbDown->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(rbUp);
    directionLayout->addWidget(rbDown);
    btnFindNext = new QPushButton(QStringLiteral("&Найти далее"), this);
    btnFindNext->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    lblStatus = new QLabel(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(what, 0, 0);
    layout->addWidget(edtFind, 0, 1, 1, 2);
    layout->addWidget(btnFindNext, 0, 3);
    layout->addWidget(chkMatchCase, 1, 0, 1, 2, Qt::AlignBottom);
    layout->addWidget(direction, 1, 2);
    layout->addWidget(cancel, 1, 3, Qt::AlignTop);
    layout->addWidget(lblStatus, 2, 0, 1, 4);
    layout->setColumnStretch(1, 1);

    connect(btnFindNext, &QPushButton::clicked, this, &TLogFind::FindNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSearch, &TLogSearch::Found, this, &TLogFind::ShowFound);
    connect(FSearch, &TLogSearch::NotFound, this, [this] { Say(QStringLiteral("Текст не найден"), true); });
    connect(FSearch, &TLogSearch::Interrupted, this,
            [this] { Say(QStringLiteral("Журнал изменён во время поиска: поиск прерван"), true); });
}

void TLogFind::FindNext()
{
    // FindNext goes in the chosen direction and FindPrevious in the opposite one, so with "Вверх"
    // checked Shift+F3 searches downward.
    Find(rbUp->isChecked());
}

void TLogFind::FindPrevious()
{
    Find(!rbUp->isChecked());
}

bool TLogFind::Searching() const
{
    return FSearch->Running();
}

void TLogFind::Find(bool up)
{
    const QString text = edtFind->text();
    // An empty field starts nothing and clears the status, rather than reporting the text as not
    // found.
    if (text.isEmpty()) {
        Say(QString(), false);
        return;
    }
    Say(QStringLiteral("Поиск..."), false);
    const QModelIndex current = FView.currentIndex();
    // With no current row -1 is passed, so the search begins at the first line, or the last going
    // up; otherwise it begins next to the current row, so each F3 moves on from the previous hit.
    FSearch->Start(text, chkMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive,
                   current.isValid() ? current.row() : -1, up);
}

void TLogFind::ShowFound(int row, bool wrapped)
{
    const QModelIndex index = FView.model()->index(row, 0, FView.rootIndex());
    FView.setCurrentIndex(index);
    FView.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    FView.scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The message names the end the walk restarted from, which depends on the direction.
    if (!wrapped)
        Say(QString(), false);
    else if (rbUp->isChecked())
        Say(QStringLiteral("Поиск продолжен с конца журнала"), false);
    else
        Say(QStringLiteral("Поиск продолжен с начала журнала"), false);
}

void TLogFind::Say(const QString& text, bool failure)
{
    lblStatus->setText(text);
    QPalette palette = lblStatus->palette();
    // Failures are dark red; any other text goes back to the dialog's normal text colour, since
    // the label keeps the palette set last.
    palette.setColor(QPalette::WindowText, failure ? QColor(Qt::darkRed) : this->palette().color(QPalette::WindowText));
    lblStatus->setPalette(palette);
    // F3 in the log searches with the window closed: a search that came to nothing says
    // so where the operator can read it.
    if (failure && !isVisible())
        show();
}

void TLogFind::keyPressEvent(QKeyEvent* event)
{
    // F3 and Shift+F3 also work while the dialog has the focus, not only in the log view.
    if (event->matches(QKeySequence::FindNext)) {
        FindNext();
        return;
    }
    if (event->matches(QKeySequence::FindPrevious)) {
        FindPrevious();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLogFind::hideEvent(QHideEvent* event)
{
    // A search nobody waits for any more.
    FSearch->Cancel();
    QDialog::hideEvent(event);
}
