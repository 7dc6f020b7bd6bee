/*
 * Builds the help window from the static topic table: a contents tree built in table order, a
 * search list stacked in its place while words are typed, and a browser showing one topic's HTML
 * page. Every route to a topic (tree selection, link click, search result, ShowTopic) ends in
 * Display, which records FTopic, renders PageHtml, moves the tree's current item under a signal
 * blocker and renders the search marks again. Search fills the found list from TopicsWith, which
 * caches each topic's plain text at first use. MarkWords highlights matches of the same word
 * patterns, so the list and the marks agree on what a word matches.
 */
#include "shell/ui/HelpWindow.h"

#include "shell/ui/HelpTopics.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The background of a word found, as a marker pen would show it.
const QColor kMarked(255, 235, 120);

// Linear scan of the table; the pointer points into what HelpTopics returns, and null, for a
// number no topic carries, is read by callers as the contents page.
const THelpTopic* FindTopic(int number)
{
    for (const THelpTopic& topic : HelpTopics()) {
        if (topic.Number == number)
            return &topic;
    }
    return nullptr;
}

QString Title(const THelpTopic& topic)
{
    return QString::fromUtf8(topic.Title);
}

// The topics under a topic, as links, nested.
QString Links(int parent)
{
    // Recurses once per level: each topic whose Parent matches gets an item, and its own topics
    // are nested inside it before the item closes. A topic with none yields an empty string rather
    // than an empty list, which PageHtml uses to skip its heading.
    QString list;
    for (const THelpTopic& topic : HelpTopics()) {
        if (topic.Parent != parent)
            continue;
        list += QStringLiteral("<li><a href=\"#topic%1\">%2</a>").arg(topic.Number).arg(Title(topic).toHtmlEscaped());
        list += Links(topic.Number);
        list += QStringLiteral("</li>");
    }
    return list.isEmpty() ? QString() : QStringLiteral("<ul>") + list + QStringLiteral("</ul>");
}

// The topic a link names ("#topic12"), or -1.
int LinkedTopic(const QUrl& link)
{
    // Only the fragment counts: "#topic12" gives 12, while "#topic", "#topicx" or any other
    // fragment gives -1, which the link handler ignores.
    const QString fragment = link.fragment();
    if (!fragment.startsWith(QLatin1String("topic")))
        return -1;
    bool number = false;
    const int topic = fragment.mid(5).toInt(&number);
    return number ? topic : -1;
}

} // namespace

TfmHelp::TfmHelp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справка Zovrant"));
    setModal(false);
    resize(960, 620);

    edtSearch = new QLineEdit(this);
    edtSearch->setPlaceholderText(QStringLiteral("Поиск"));
    edtSearch->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(QStringLiteral("&Поиск:"), this);
    searchLabel->setBuddy(edtSearch);

    tvContents = new QTreeWidget(this);
    tvContents->setHeaderHidden(true);
    tvContents->setColumnCount(1);
    // Relies on the table order: a parent's item must already be in FItems when its topics come,
    // otherwise FItems.value gives null and the topic lands at the top level.
    for (const THelpTopic& topic : HelpTopics()) {
        QTreeWidgetItem* above = FItems.value(topic.Parent);
        auto* item = above ? new QTreeWidgetItem(above) : new QTreeWidgetItem(tvContents);
        item->setText(0, Title(topic));
        item->setToolTip(0, Title(topic)); // a long title is cut in a narrow pane
        item->setData(0, Qt::UserRole, topic.Number);
        FItems.insert(topic.Number, item);
    }
    tvContents->expandAll();
    lstFound = new QListWidget(this);
    FLeft = new QStackedWidget(this);
    FLeft->addWidget(tvContents);
    FLeft->addWidget(lstFound);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(edtSearch);
    leftLayout->addWidget(FLeft, 1);

    Text = new QTextBrowser(this);
    // Links name topics, shown by the window itself: the browser would look for files.
    Text->setOpenLinks(false);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(Text);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({310, 650});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(tvContents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Skips reloading the page, and losing its scroll position, when the item picked is the
        // topic already shown.
        if (item && item->data(0, Qt::UserRole).toInt() != FTopic)
            Display(item->data(0, Qt::UserRole).toInt());
    });
    // Clicked again (after a link led elsewhere), a topic found is shown again.
    connect(lstFound, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) { ShowFound(item); });
    connect(lstFound, &QListWidget::itemClicked, this, &TfmHelp::ShowFound);
    connect(edtSearch, &QLineEdit::textChanged, this, &TfmHelp::Search);
    // Enter in the field shows the first topic found.
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] {
        // Only while the found list is showing; its first row may be the disabled "nothing found"
        // item, which ShowFound rejects because it carries no topic number.
        if (FLeft->currentWidget() == lstFound && lstFound->count() > 0) {
            lstFound->setCurrentRow(0);
            ShowFound(lstFound->item(0));
        }
    });
    connect(Text, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        const int topic = LinkedTopic(link);
        if (topic >= 0)
            Display(topic);
    });

    // Starts at the contents page: unless the table has a topic numbered 0, Display keeps 0 and
    // PageHtml builds the contents listing.
    Display(0);
}

void TfmHelp::ShowTopic(int topic)
{
    // The page is ready before the window appears; raise and activateWindow bring an already open,
    // non-modal window in front of its opener.
    Display(topic);
    show();
    raise();
    activateWindow();
}

QString TfmHelp::PageHtml(int number) const
{
    const THelpTopic* topic = FindTopic(number);
    if (!topic) {
        // Any number without a topic gets the generated contents page: a heading and the whole
        // tree of links from the top-level topics down.
        return QStringLiteral("<h2>Zovrant: руководство оператора</h2><p>Содержание:</p>") + Links(0);
    }
    // The title is plain text and so escaped; the topic's Html goes in as it is, and the nested
    // list of its own topics follows only when there is one.
    QString html = QStringLiteral("<h3>%1</h3>").arg(Title(*topic).toHtmlEscaped()) + QString::fromUtf8(topic->Html);
    const QString below = Links(number);
    if (!below.isEmpty())
        html += QStringLiteral("<p><b>В этом разделе:</b></p>") + below;
    return html;
}

void TfmHelp::ShowFound(QListWidgetItem* item)
{
    // Rejects null and the "nothing found" row, the only list item without a topic number. Display
    // has already marked the words; marking again with scroll moves the cursor to the first one.
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    Display(item->data(Qt::UserRole).toInt());
    MarkWords(true);
}

void TfmHelp::Display(int topic)
{
    // Unknown numbers become 0, so FTopic always names a real topic or the contents page.
    if (!FindTopic(topic))
        topic = 0;
    FTopic = topic;
    Text->setHtml(PageHtml(topic));
    {
        // The contents follow the topic shown, without showing it again.
        const QSignalBlocker quiet(tvContents);
        // For a number with no item in the tree, the current item is set to null and the selection
        // cleared, so nothing in the contents looks picked.
        QTreeWidgetItem* item = FItems.value(topic);
        tvContents->setCurrentItem(item);
        if (!item)
            tvContents->clearSelection();
    }
    // The new document gets its marks from the search field's current words, without scrolling.
    MarkWords(false);
}

QList<QRegularExpression> TfmHelp::WordPatterns(const QString& words)
{
    QList<QRegularExpression> patterns;
    // Splits on any whitespace and drops empty pieces, so blank text gives no patterns. Each word
    // becomes an unanchored, case-insensitive pattern with other letters escaped one by one, so
    // "ёлка" becomes "[её]лка" and also matches "Елка" or the middle of a longer word.
    for (const QString& word : words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // "е" and "ё" alike: the manual is not consistent about them, nor are the operators.
        QString pattern;
        for (const QChar letter : word) {
            const char16_t code = letter.unicode();
            if (code == u'е' || code == u'ё' || code == u'Е' || code == u'Ё')
                pattern += QStringLiteral("[её]");
            else
                pattern += QRegularExpression::escape(QString(letter));
        }
        patterns << QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::UseUnicodePropertiesOption);
    }
    return patterns;
}

QList<int> TfmHelp::TopicsWith(const QString& words) const
{
    const QList<QRegularExpression> patterns = WordPatterns(words);
    QList<int> topics;
    if (patterns.isEmpty())
        return topics;
    if (FPlainTexts.isEmpty()) {
        // The text each search looks in, made at the first search (the program makes its
        // help windows at start): the topic's title and text as the operator reads them,
        // without the markup and without the list of the topics under it, which would
        // find a topic by its neighbours' titles.
        QTextDocument page;
        // One document is reused for every topic: setHtml replaces its content each time.
        for (const THelpTopic& topic : HelpTopics()) {
            page.setHtml(QString::fromUtf8(topic.Html));
            FPlainTexts.insert(topic.Number, Title(topic) + QLatin1Char('\n') + page.toPlainText());
        }
    }
    for (const THelpTopic& topic : HelpTopics()) {
        const QString text = FPlainTexts.value(topic.Number);
        // A topic is kept only if every pattern matches somewhere in its text; word order and the
        // distance between words do not matter.
        const bool all = std::all_of(patterns.begin(), patterns.end(),
                                     [&text](const QRegularExpression& word) { return word.match(text).hasMatch(); });
        if (all)
            topics << topic.Number;
    }
    return topics;
}

void TfmHelp::Search(const QString& words)
{
    // Keeps clear() and the new items from firing currentItemChanged, which would show a topic
    // while the operator is still typing.
    const QSignalBlocker quiet(lstFound);
    lstFound->clear();
    // Blank text returns to the contents and removes the marks, since MarkWords then finds no
    // patterns.
    if (words.trimmed().isEmpty()) {
        FLeft->setCurrentWidget(tvContents);
        MarkWords(false);
        return;
    }
    const QList<int> topics = TopicsWith(words);
    for (int topic : topics) {
        // FindTopic cannot be null here: TopicsWith only returns numbers taken from the table.
        auto* item = new QListWidgetItem(Title(*FindTopic(topic)), lstFound);
        item->setData(Qt::UserRole, topic);
    }
    if (topics.isEmpty()) {
        auto* item = new QListWidgetItem(QStringLiteral("Ничего не найдено"), lstFound);
        // No flags: the row cannot be selected or clicked, and without a topic number ShowFound
        // ignores it.
        item->setFlags(Qt::NoItemFlags);
    }
    FLeft->setCurrentWidget(lstFound);
    MarkWords(false);
}

void TfmHelp::MarkWords(bool scroll)
{
    QList<QTextEdit::ExtraSelection> marks;
    QTextDocument* document = Text->document();
    for (const QRegularExpression& word : WordPatterns(edtSearch->text())) {
        // Each search starts after the previous match, so the matches of one word do not overlap;
        // a null cursor ends the loop. Words are searched one after another, so the marks come out
        // grouped by word.
        for (QTextCursor found = document->find(word); !found.isNull(); found = document->find(word, found)) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = found;
            mark.format.setBackground(kMarked);
            marks << mark;
        }
    }
    // In the order of the text, so that the first one is the first the operator reads.
    std::sort(marks.begin(), marks.end(), [](const QTextEdit::ExtraSelection& a, const QTextEdit::ExtraSelection& b) {
        return a.cursor.selectionStart() < b.cursor.selectionStart();
    });
    Text->setExtraSelections(marks);
    if (scroll && !marks.isEmpty()) {
        QTextCursor first = marks.first().cursor;
        // Collapsed so that placing the cursor does not select the word; ensureCursorVisible then
        // scrolls to it.
        first.clearSelection();
        Text->setTextCursor(first);
        Text->ensureCursorVisible();
    }
}
