/*
 * Builds a non-modal About dialog with three areas. A painted gradient picture sits on the left.
 * The name, the description, a transaction counter panel and a per-hop latency panel sit on the
 * right. A logo and a support mail link sit at the bottom. Two link labels hand their target to
 * the desktop on a mouse release. ShowCounters fills the counter panel and then shows or raises
 * the window, and ShowLatency replaces the latency text with what LatencyLines builds. The
 * constructor also calls LatencyLines, with an empty summary. The OK button only hides the dialog,
 * so the same object can be shown again.
 */
#include "shell/ui/About.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The web address is both the link label's text and its target; the mail address below is shown
// after "e-mail: " and opened with a mailto: prefix.
const QString kWeb = QStringLiteral("https://zovrant.example.org");
const QString kMail = QStringLiteral("support@zovrant.example.org");

// A sunken horizontal rule owned by the parent; the caller still has to put it into a layout.
QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The decorative picture on the left: bands of blue with a rising curve of prices.
QPixmap BluePicture()
{
    // The pixmap is 153 by 206 pixels, and the gradient ends at y 206, so it runs from dark at the
    // top to light at the bottom. All seven points of the curve lie inside that area (x up to 143,
    // y up to 170).
    QPixmap pixmap(153, 206);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 206);
    gradient.setColorAt(0, QColor(10, 40, 120));
    gradient.setColorAt(1, QColor(120, 170, 230));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(220, 235, 255), 3));
    const QPointF points[] = {{10, 170}, {35, 150}, {55, 160}, {80, 110}, {100, 120}, {125, 60}, {143, 40}};
    painter.drawPolyline(points, 7);
    return pixmap;
}

// A label that opens its hint's target when clicked: navy, blue under the mouse.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, const QString& target, QWidget* parent) : QLabel(text, parent)
    {
        // The target is kept only in the tooltip: mouseReleaseEvent reads it back from there, and
        // hovering shows where a click leads.
        setToolTip(target);
        SetColour(QStringLiteral("navy"));
    }

protected:
    void enterEvent(QEnterEvent*) override
    {
        setCursor(Qt::PointingHandCursor);
        SetColour(QStringLiteral("blue"));
    }
    void leaveEvent(QEvent*) override
    {
        unsetCursor();
        SetColour(QStringLiteral("navy"));
    }
    // Fires on the release of any button and hands the URL to QDesktopServices, which picks the
    // program for its scheme: a browser for the web address, the mail client for mailto:.
    void mouseReleaseEvent(QMouseEvent*) override { QDesktopServices::openUrl(QUrl(toolTip())); }

private:
    void SetColour(const QString& colour)
    {
        // The whole style sheet is replaced on each change, so the underline has to be repeated
        // with every colour.
        setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(colour));
    }
};

} // namespace

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    // CustomizeWindowHint drops the default title-bar buttons, and only the title and the close
    // button are asked back, so there is no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(503, 410); // room for the four hop times under the counters

    auto* picture = new QLabel(this);
    picture->setPixmap(BluePicture());

    auto* name = new QLabel(QStringLiteral("Zovrant"), this);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(32);
    name->setFont(nameFont);
    auto* description = new QLabel(
        QStringLiteral("Программа для автоматизации процесса торговли на фондовом рынке. Zovrant позволяет "
                       "создать торгового робота на основе программ Quik и Omega Research."),
        this);
    description->setWordWrap(true);
    auto* counterLabel = new QLabel(QStringLiteral("Отправлено транзакций:"), this);
    // Reads 0/0/0 until ShowCounters writes the three counts.
    pnQty = new QLabel(QStringLiteral("0/0/0"), this);
    pnQty->setObjectName(QStringLiteral("pnQty"));
    pnQty->setFrameShape(QFrame::Panel);
    pnQty->setFrameShadow(QFrame::Sunken);
    pnQty->setAlignment(Qt::AlignCenter);
    auto* latencyLabel = new QLabel(QStringLiteral("Задержки за работу программы (кол-во, 50%, 99%, макс.):"), this);
    // A default-constructed summary still gives one line per hop, before any real figures arrive.
    pnLatency = new QLabel(LatencyLines(TLatencySummary{}), this);
    pnLatency->setObjectName(QStringLiteral("pnLatency"));
    pnLatency->setFrameShape(QFrame::Panel);
    pnLatency->setFrameShadow(QFrame::Sunken);
    auto* credit1 = new QLabel(QStringLiteral("Разработка: команда Zovrant"), this);
    auto* credit2 = new QLabel(QStringLiteral("Все права защищены"), this);
    lwww = new TLinkLabel(kWeb, kWeb, this);
    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    // Hiding rather than closing keeps the object and its panels for the next ShowCounters.
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);

    auto* counters = new QHBoxLayout;
    counters->addWidget(counterLabel);
    counters->addWidget(pnQty, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(name);
    right->addWidget(description);
    right->addWidget(Line(this));
    right->addLayout(counters);
    right->addWidget(latencyLabel);
    right->addWidget(pnLatency);
    right->addWidget(Line(this));
    right->addWidget(credit1);
    right->addWidget(credit2);
    right->addWidget(lwww);
    // The stretch pushes OK to the bottom of the right column however short the text above it is.
    right->addStretch(1);
    right->addWidget(ok, 0, Qt::AlignRight);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    auto* logo = new QLabel(QStringLiteral("Zovrant"), this);
    logo->setFixedSize(200, 61);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: #0a2878; color: white; font-weight: bold; font-size: 24px;"));
    auto* support = new QLabel(QStringLiteral("Техническая поддержка:"), this);
    lmail = new TLinkLabel(QStringLiteral("e-mail: ") + kMail, QStringLiteral("mailto:") + kMail, this);
    auto* supportColumn = new QVBoxLayout;
    supportColumn->addWidget(support);
    supportColumn->addWidget(lmail);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(logo);
    bottom->addLayout(supportColumn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(Line(this));
    layout->addLayout(bottom);
}

QString TfmAbout::LatencyLines(const TLatencySummary& latency)
{
    QStringList lines;
    for (int hop = 0; hop < HopCount; ++hop) {
        // Hop indices run from 0 to HopCount-1, one line each. A hop with count 12, 50% at 3, 99%
        // at 8 and maximum 15 reads "name: 12; 3 / 8 / 15 мс".
        const THopSummary& s = latency[size_t(hop)];
        lines << QStringLiteral("%1: %2; %3 / %4 / %5 мс")
                     .arg(HopName(THop(hop)))
                     .arg(s.Count)
                     .arg(s.P50)
                     .arg(s.P99)
                     .arg(s.Max);
    }
    return lines.join(QLatin1Char('\n'));
}

void TfmAbout::ShowLatency(const TLatencySummary& latency)
{
    pnLatency->setText(LatencyLines(latency));
}

void TfmAbout::ShowCounters(qint32 transCounter, int transSentCount, int transDoneCount)
{
    pnQty->setText(QStringLiteral("%1/%2/%3").arg(transCounter).arg(transSentCount).arg(transDoneCount));
    // show() alone would leave an already open window behind others; raise and activateWindow
    // bring it to the front and give it focus.
    show();
    raise();
    activateWindow();
}
