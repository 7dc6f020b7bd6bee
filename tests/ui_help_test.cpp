#include "shell/ui/HelpTopics.h"
#include "shell/ui/HelpWindow.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The manual's window, shown offscreen.
class HelpTest : public ::testing::Test {
protected:
    std::unique_ptr<TfmHelp> Help = std::make_unique<TfmHelp>();

    void SetUp() override
    {
        Help->ShowTopic(0);
        QApplication::processEvents();
    }
    void Type(const QString& words)
    {
        // As typed: the field gets the text at its cursor (QTest types Latin letters only).
        Help->edtSearch->clear();
        Help->edtSearch->insert(words);
    }
    // The topics the search lists, by number.
    QList<int> Listed() const
    {
        QList<int> topics;
        for (int i = 0; i < Help->lstFound->count(); ++i) {
            const QVariant topic = Help->lstFound->item(i)->data(Qt::UserRole);
            if (topic.isValid())
                topics << topic.toInt();
        }
        return topics;
    }
    QTreeWidgetItem* ContentsItem(const QString& title) const
    {
        const QList<QTreeWidgetItem*> found =
            Help->tvContents->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.first() : nullptr;
    }
    void ClickAt(QWidget* viewport, QPoint point)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        QApplication::processEvents();
    }
};

// Numbers name one topic each, a topic sits under one listed before it, and every link
// of the text leads to a topic: a topic renumbered or removed breaks none of them.
TEST_F(HelpTest, EveryTopicAndLinkNamesATopic)
{
    QSet<int> seen;
    int topLevel = 0;
    static const QRegularExpression link(QStringLiteral("href=\"#topic(\\d+)\""));
    for (const THelpTopic& topic : HelpTopics()) {
        EXPECT_FALSE(seen.contains(topic.Number)) << topic.Number;
        EXPECT_TRUE(topic.Parent == 0 || seen.contains(topic.Parent)) << topic.Number;
        seen.insert(topic.Number);
        topLevel += topic.Parent == 0;
    }
    for (const THelpTopic& topic : HelpTopics()) {
        for (const QRegularExpressionMatch& to : link.globalMatch(QString::fromUtf8(topic.Html)))
            EXPECT_TRUE(seen.contains(to.captured(1).toInt())) << topic.Number << " -> " << to.captured(1).toStdString();
    }
    EXPECT_EQ(Help->tvContents->topLevelItemCount(), topLevel);
}

// The search lists the topics that hold every word typed, whatever the letter case,
// "е" for "ё", and words typed only in part.
TEST_F(HelpTest, SearchListsTheTopicsHoldingEveryWord)
{
    struct Case {
        const char* words;
        QList<int> topics;
    };
    const Case cases[] = {
        {"Ctrl+Alt+K", {10, 6}},
        {"свернуто клиенту", {20}},
        {"duplicatems", {35, 3}},
        {"DuplicateMs Multiplier", {3}},
        {"Учитывать регистр", {27}},
        {"Zovrant.ini [Window]", {15}},
        {"несуществующее слово", {}},
    };
    for (const Case& c : cases) {
        Type(QString::fromUtf8(c.words));
        QList<int> expected = c.topics;
        QList<int> listed = Listed();
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected) << c.words;
        EXPECT_EQ(Help->lstFound->isVisible(), true) << c.words;
        if (c.topics.isEmpty()) {
            ASSERT_EQ(Help->lstFound->count(), 1);
            EXPECT_EQ(Help->lstFound->item(0)->text(), QStringLiteral("Ничего не найдено"));
        }
    }
    // An empty field brings the contents back.
    Help->edtSearch->clear();
    EXPECT_TRUE(Help->tvContents->isVisible());
    EXPECT_FALSE(Help->lstFound->isVisible());
}

// A topic found and clicked is shown with the words marked; the marks go with the words.
TEST_F(HelpTest, AFoundTopicIsShownWithItsWordsMarked)
{
    Type(QStringLiteral("maxloss"));
    ASSERT_EQ(Listed(), QList<int>{3});
    QListWidgetItem* item = Help->lstFound->item(0);
    ClickAt(Help->lstFound->viewport(), Help->lstFound->visualItemRect(item).center());
    EXPECT_EQ(Help->Topic(), 3);
    EXPECT_TRUE(Help->Text->toPlainText().startsWith(QStringLiteral("Контроль ордеров")));
    const QList<QTextEdit::ExtraSelection> marks = Help->Text->extraSelections();
    EXPECT_EQ(marks.size(), Help->Text->toPlainText().count(QStringLiteral("MaxLoss")));
    ASSERT_FALSE(marks.isEmpty());
    for (const QTextEdit::ExtraSelection& mark : marks)
        EXPECT_EQ(mark.cursor.selectedText(), QStringLiteral("MaxLoss"));

    Help->edtSearch->clear();
    EXPECT_TRUE(Help->Text->extraSelections().isEmpty());
    EXPECT_EQ(Help->Topic(), 3);

    // Enter in the field shows the first topic found, in the order of the contents.
    Type(QStringLiteral("DuplicateMs"));
    QTest::keyClick(Help->edtSearch, Qt::Key_Return);
    EXPECT_EQ(Help->Topic(), 35);
    EXPECT_FALSE(Help->Text->extraSelections().isEmpty());
}

// The contents show the topic clicked, follow the topic shown, and a link in the text
// shows the topic it names.
TEST_F(HelpTest, TheContentsAndTheLinksShowTopics)
{
    EXPECT_TRUE(Help->Text->toPlainText().contains(QStringLiteral("Главное окно")));
    EXPECT_EQ(Help->Topic(), 0);

    QTreeWidgetItem* risk = ContentsItem(QStringLiteral("Страница «Риск»"));
    ASSERT_NE(risk, nullptr);
    Help->tvContents->scrollToItem(risk);
    ClickAt(Help->tvContents->viewport(), Help->tvContents->visualItemRect(risk).center());
    EXPECT_EQ(Help->Topic(), 35);
    const QString text = Help->Text->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Страница «Риск»")));
    EXPECT_TRUE(text.contains(QStringLiteral("MaxLinesPerOrder")));

    // The link to the order controls, clicked where the text shows it.
    const QTextCursor link = Help->Text->document()->find(QStringLiteral("Контроль ордеров"));
    ASSERT_FALSE(link.isNull());
    QTextCursor middle(Help->Text->document());
    middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
    ClickAt(Help->Text->viewport(), Help->Text->cursorRect(middle).center());
    EXPECT_EQ(Help->Topic(), 3);
    EXPECT_EQ(Help->tvContents->currentItem(), ContentsItem(QStringLiteral("Контроль ордеров")));

    // The topics the program asks for: the main window's and the settings dialog's.
    Help->ShowTopic(2);
    EXPECT_EQ(Help->tvContents->currentItem(), ContentsItem(QStringLiteral("Окно настроек")));
    EXPECT_TRUE(Help->Text->toPlainText().contains(QStringLiteral("Введите верные данные!")));
    Help->ShowTopic(1);
    EXPECT_EQ(Help->tvContents->currentItem(), ContentsItem(QStringLiteral("Главное окно")));
    Help->ShowTopic(999);
    EXPECT_EQ(Help->Topic(), 0);
}

} // namespace
