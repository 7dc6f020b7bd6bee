#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The lines of the on-screen log, as the log view shows and edits them. A run of many days
// keeps every line, so the texts are packed as UTF-8 into large blocks with a small index
// entry per line instead of one object per line. An edited line gets its new text at the
// end of the blocks; the old bytes are simply left behind (edits are rare).
//
// Only the last few blocks stay in memory: an older block goes to a spill file that the
// log owns and its lines are read back from there when the view or the log file asks for
// them, so a week of orders costs disk, not memory. The index goes the same way: it is
// kept in chunks of lines, of which only the last few stay in memory, and an older chunk's
// entries are read back one at a time (or the whole chunk, when the operator edits a line
// of it). The spill file is removed with the lines. A block or chunk that cannot be
// written out stays in memory and is offered again.
//
// Appended lines are held at once (Count, Line and the log file see them) but announced
// to the views together, once per turn of the event loop: a dispatch logs a line per
// account, and a view that hears of each line alone scrolls and paints once per line.
// The model's rows are the lines announced so far; an edit announces the pending lines
// first, so that the rows it names are the lines it means.
class TLogLines : public QAbstractListModel {
    Q_OBJECT
public:
    // How the texts are held: blocks of BlockBytes, of which the last BlocksHeld stay in
    // memory.
    struct TBound {
        quint32 BlockBytes = 1u << 20;
        int BlocksHeld = 4;
        // The index: chunks of IndexLines lines, of which the last IndexChunksHeld stay in
        // memory.
        int IndexLines = 1 << 16;
        int IndexChunksHeld = 2;
    };
    TLogLines();
    explicit TLogLines(TBound bound);
    ~TLogLines() override;

    // The spill file's path; a temporary file when none is set. Takes effect at the next
    // block written out.
    void SetSpillPath(const QString& path);
    // Blocks of text held in memory and written out to the spill file.
    int BlocksInMemory() const;
    int BlocksSpilled() const;
    // Chunks of the index held in memory and written out.
    int IndexChunksInMemory() const;
    int IndexChunksSpilled() const;
    // Whether the line's text and its index entry are in memory (false: one of them is
    // read back from the spill file).
    bool HeldInMemory(int row) const;

    int Count() const { return FCount; }
    QString Line(int row) const;
    void Append(const QString& text);
    // Announces the lines appended since the last announcement to the views now (it
    // otherwise happens when the event loop next runs).
    void AnnouncePending();
    // Edits by the operator in the view.
    void SetLine(int row, const QString& text);
    void InsertLine(int row, const QString& text);
    void RemoveLines(int row, int count);
    // Told after an operator's insert (count 1) or removal (count negative) at the row:
    // whoever counts lines by their place (the lines already in the log file) moves with them.
    std::function<void(int row, int count)> Shifted;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct TEntry {
        quint32 Block;
        quint32 Offset;
        quint32 Size;
    };
    // A block's bytes in memory, or its place in the spill file once written out.
    struct TBlock {
        std::unique_ptr<char[]> Data;
        quint32 Used = 0;
        qint64 FilePos = -1;
    };
    // A run of the index: its entries in memory, or their place in the spill file.
    struct TChunk {
        std::vector<TEntry> Entries; // empty once written out
        int Lines = 0;
        qint64 FilePos = -1;
        bool Held() const { return FilePos < 0; }
    };
    static std::unique_ptr<char[]> NewBlock(quint32 size);
    // The chunk holding the row and the row's place in it.
    std::pair<size_t, int> Locate(int row) const;
    // None when a written-out chunk cannot be read back.
    std::optional<TEntry> EntryAt(int row) const;
    // Brings a written-out chunk back into memory, for an edit; false when it cannot be
    // read back (the edit is then not made).
    bool LoadChunk(size_t chunk);
    // Writes out the chunks before the last IndexChunksHeld ones.
    void SpillOldChunks();
    // The first row of each chunk, after lines were inserted or removed.
    void RecountStarts();
    TEntry Store(const QString& text);
    TBlock& AddBlock(quint32 size);
    // Writes the blocks before the last BlocksHeld ones out and frees their memory.
    void SpillOldBlocks();
    bool OpenSpill();
    QByteArray ReadSpilled(const TBlock& block, const TEntry& entry) const;

    TBound FBound;
    std::vector<TBlock> FBlocks;
    size_t FFirstHeld = 0; // blocks before this one have been written out
    QString FSpillPath;
    mutable std::unique_ptr<QFile> FSpill;
    std::vector<TChunk> FChunks;
    std::vector<int> FStarts; // the first row of each chunk
    int FCount = 0;
    int FAnnounced = 0; // lines the views know of: the first FAnnounced lines
    QTimer FAnnounce;   // zero-time, single-shot: the next turn of the event loop
};
