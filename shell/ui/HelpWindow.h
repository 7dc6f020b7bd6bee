#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QRegularExpression>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

// The operator's manual bundled with the program (HelpTopics): its contents on the left,
// one topic at a time on the right, topic 0 being the contents page. Above the contents a
// search field lists the topics that hold every word typed and marks the words in the
// topic shown. Shown without blocking the window that opened it.
class TfmHelp : public QDialog {
    Q_OBJECT
public:
    explicit TfmHelp(QWidget* parent = nullptr);

    // Shows the manual at its contents (topic 0) or at a topic (1: the main window,
    // 2: the settings dialog); a number that names no topic shows the contents.
    void ShowTopic(int topic);
    // The topic shown.
    int Topic() const { return FTopic; }
    // The numbers of the topics that hold every word of the text, in the order of the
    // contents: letter case and "е"/"ё" aside, a word may be the start of a longer one.
    QList<int> TopicsWith(const QString& words) const;

    QLineEdit* edtSearch = nullptr;
    QTreeWidget* tvContents = nullptr;
    QListWidget* lstFound = nullptr; // in place of the contents while words are typed
    QTextBrowser* Text = nullptr;

private:
    void Display(int topic);
    // Shows a topic of the search's list at its first marked word.
    void ShowFound(QListWidgetItem* item);
    void Search(const QString& words);
    // Marks the words of the search field in the topic shown; scrolls to the first one
    // when asked.
    void MarkWords(bool scroll);
    QString PageHtml(int topic) const;
    static QList<QRegularExpression> WordPatterns(const QString& words);

    QStackedWidget* FLeft = nullptr;
    QHash<int, QTreeWidgetItem*> FItems;   // the contents' item of each topic
    mutable QHash<int, QString> FPlainTexts; // each topic's title and text, as searched
    int FTopic = 0;
};
