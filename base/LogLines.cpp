#include "base/LogLines.h"

#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

TLogLines::TLogLines()
    : TLogLines(TBound{})
{
}

TLogLines::TLogLines(TBound bound)
    : FBound(bound)
{
    FBound.BlockBytes = std::max<quint32>(FBound.BlockBytes, 1);
    FBound.BlocksHeld = std::max(FBound.BlocksHeld, 1); // the block being filled stays
    FBound.IndexLines = std::max(FBound.IndexLines, 1);
    FBound.IndexChunksHeld = std::max(FBound.IndexChunksHeld, 1); // the chunk being filled stays
    FAnnounce.setSingleShot(true);
    FAnnounce.setInterval(0);
    connect(&FAnnounce, &QTimer::timeout, this, &TLogLines::AnnouncePending);
}

TLogLines::~TLogLines()
{
    if (FSpill) {
        FSpill->close();
        FSpill->remove(); // a temporary file removes itself; a named one is removed here
    }
}

void TLogLines::SetSpillPath(const QString& path)
{
    FSpillPath = path;
}

int TLogLines::BlocksInMemory() const
{
    return int(std::count_if(FBlocks.begin(), FBlocks.end(), [](const TBlock& block) { return block.Data != nullptr; }));
}

int TLogLines::BlocksSpilled() const
{
    return int(FBlocks.size()) - BlocksInMemory();
}

int TLogLines::IndexChunksInMemory() const
{
    return int(std::count_if(FChunks.begin(), FChunks.end(), [](const TChunk& chunk) { return chunk.Held(); }));
}

int TLogLines::IndexChunksSpilled() const
{
    return int(FChunks.size()) - IndexChunksInMemory();
}

bool TLogLines::HeldInMemory(int row) const
{
    if (row < 0 || row >= Count())
        return false;
    const auto [chunk, at] = Locate(row);
    if (!FChunks[chunk].Held())
        return false;
    return FBlocks[FChunks[chunk].Entries[size_t(at)].Block].Data != nullptr;
}

std::pair<size_t, int> TLogLines::Locate(int row) const
{
    // Every chunk holds at least one line, so the last chunk starting at or before the
    // row holds it.
    const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), row);
    const size_t chunk = size_t(after - FStarts.begin()) - 1;
    return {chunk, row - FStarts[chunk]};
}

std::optional<TLogLines::TEntry> TLogLines::EntryAt(int row) const
{
    const auto [index, at] = Locate(row);
    const TChunk& chunk = FChunks[index];
    if (chunk.Held())
        return chunk.Entries[size_t(at)];
    TEntry entry{};
    if (!FSpill || !FSpill->seek(chunk.FilePos + qint64(at) * qint64(sizeof(TEntry)))
        || FSpill->read(reinterpret_cast<char*>(&entry), sizeof(TEntry)) != qint64(sizeof(TEntry)))
        return std::nullopt;
    return entry;
}

bool TLogLines::LoadChunk(size_t index)
{
    TChunk& chunk = FChunks[index];
    if (chunk.Held())
        return true;
    std::vector<TEntry> entries(size_t(chunk.Lines));
    const qint64 bytes = qint64(entries.size() * sizeof(TEntry));
    if (!FSpill || !FSpill->seek(chunk.FilePos)
        || FSpill->read(reinterpret_cast<char*>(entries.data()), bytes) != bytes)
        return false;
    // The bytes in the spill file are left behind, as an edited line's old text is.
    chunk.Entries = std::move(entries);
    chunk.FilePos = -1;
    return true;
}

void TLogLines::SpillOldChunks()
{
    if (FChunks.size() <= size_t(FBound.IndexChunksHeld))
        return;
    const size_t kept = FChunks.size() - size_t(FBound.IndexChunksHeld);
    for (size_t index = 0; index < kept; ++index) {
        TChunk& chunk = FChunks[index];
        if (!chunk.Held())
            continue;
        if (!OpenSpill())
            return;
        const qint64 pos = FSpill->size();
        const qint64 bytes = qint64(chunk.Entries.size() * sizeof(TEntry));
        if (!FSpill->seek(pos) || FSpill->write(reinterpret_cast<const char*>(chunk.Entries.data()), bytes) != bytes
            || !FSpill->flush()) {
            // The disk refuses: the chunk stays in memory and is tried with the next one.
            FSpill->resize(pos);
            return;
        }
        chunk.FilePos = pos;
        std::vector<TEntry>().swap(chunk.Entries);
    }
}

void TLogLines::RecountStarts()
{
    // Chunks emptied by a removal go: every chunk left holds a line.
    FChunks.erase(std::remove_if(FChunks.begin(), FChunks.end(), [](const TChunk& chunk) { return chunk.Lines == 0; }),
                  FChunks.end());
    FStarts.resize(FChunks.size());
    int start = 0;
    for (size_t index = 0; index < FChunks.size(); ++index) {
        FStarts[index] = start;
        start += FChunks[index].Lines;
    }
}

std::unique_ptr<char[]> TLogLines::NewBlock(quint32 size)
{
    // Not zeroed (as std::make_unique would): every byte is written before it is read,
    // and a megabyte zeroed in the middle of a dispatch would be work thrown away.
    return std::unique_ptr<char[]>(new char[size]);
}

TLogLines::TBlock& TLogLines::AddBlock(quint32 size)
{
    FBlocks.push_back(TBlock{NewBlock(size), 0, -1});
    SpillOldBlocks();
    return FBlocks.back();
}

TLogLines::TEntry TLogLines::Store(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const quint32 size = quint32(utf8.size());
    if (FBlocks.empty() || FBlocks.back().Used + size > FBound.BlockBytes) {
        // A line longer than a block gets a block of its own (and fills it).
        AddBlock(std::max(size, FBound.BlockBytes));
    }
    TBlock& block = FBlocks.back();
    std::memcpy(block.Data.get() + block.Used, utf8.constData(), size);
    const TEntry entry{quint32(FBlocks.size() - 1), block.Used, size};
    block.Used += size;
    return entry;
}

bool TLogLines::OpenSpill()
{
    if (FSpill)
        return FSpill->isOpen();
    if (FSpillPath.isEmpty()) {
        auto temporary = std::make_unique<QTemporaryFile>();
        if (!temporary->open())
            return false;
        FSpill = std::move(temporary);
        return true;
    }
    auto file = std::make_unique<QFile>(FSpillPath);
    // Left over from a run that did not end cleanly: the lines it held are in the log file.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    FSpill = std::move(file);
    return true;
}

void TLogLines::SpillOldBlocks()
{
    while (FBlocks.size() - FFirstHeld > size_t(FBound.BlocksHeld)) {
        TBlock& block = FBlocks[FFirstHeld];
        if (!OpenSpill())
            return;
        const qint64 pos = FSpill->size();
        const qint64 used = block.Used;
        if (!FSpill->seek(pos) || FSpill->write(block.Data.get(), used) != used || !FSpill->flush()) {
            // The disk refuses: the block stays in memory and is tried with the next one.
            FSpill->resize(pos);
            return;
        }
        block.FilePos = pos;
        block.Data.reset();
        ++FFirstHeld;
    }
}

QByteArray TLogLines::ReadSpilled(const TBlock& block, const TEntry& entry) const
{
    if (!FSpill || !FSpill->seek(block.FilePos + entry.Offset))
        return {};
    return FSpill->read(entry.Size);
}

QString TLogLines::Line(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    const std::optional<TEntry> entry = EntryAt(row);
    if (!entry)
        return {};
    const TBlock& block = FBlocks[entry->Block];
    if (block.Data)
        return QString::fromUtf8(block.Data.get() + entry->Offset, qsizetype(entry->Size));
    return QString::fromUtf8(ReadSpilled(block, *entry));
}

void TLogLines::Append(const QString& text)
{
    const TEntry entry = Store(text);
    if (FChunks.empty() || FChunks.back().Lines >= FBound.IndexLines) {
        FChunks.push_back(TChunk{});
        FStarts.push_back(FCount);
        SpillOldChunks();
    }
    TChunk& last = FChunks.back();
    last.Entries.push_back(entry);
    ++last.Lines;
    ++FCount;
    if (!FAnnounce.isActive())
        FAnnounce.start();
}

void TLogLines::AnnouncePending()
{
    FAnnounce.stop();
    if (FAnnounced == Count())
        return;
    // The entries are in place already; the views may read them once they are told.
    beginInsertRows({}, FAnnounced, Count() - 1);
    FAnnounced = Count();
    endInsertRows();
}

void TLogLines::SetLine(int row, const QString& text)
{
    AnnouncePending();
    if (row < 0 || row >= Count())
        return;
    const auto [chunk, at] = Locate(row);
    if (!LoadChunk(chunk))
        return;
    FChunks[chunk].Entries[size_t(at)] = Store(text);
    // An old chunk an edit brought back goes out again at once.
    SpillOldChunks();
    emit dataChanged(index(row), index(row));
}

void TLogLines::InsertLine(int row, const QString& text)
{
    AnnouncePending();
    row = std::clamp(row, 0, Count());
    if (FChunks.empty()) {
        FChunks.push_back(TChunk{});
        FStarts.push_back(0);
    }
    // A line after the last goes into the last chunk, any other into the chunk of the
    // line it goes before (which may grow past IndexLines: edits are rare).
    const auto [chunk, at] = row == Count() ? std::pair<size_t, int>{FChunks.size() - 1, FChunks.back().Lines}
                                            : Locate(row);
    if (!LoadChunk(chunk))
        return;
    beginInsertRows({}, row, row);
    TChunk& target = FChunks[chunk];
    target.Entries.insert(target.Entries.begin() + at, Store(text));
    ++target.Lines;
    ++FCount;
    ++FAnnounced;
    RecountStarts();
    SpillOldChunks();
    endInsertRows();
    if (Shifted)
        Shifted(row, 1);
}

void TLogLines::RemoveLines(int row, int count)
{
    AnnouncePending();
    if (row < 0 || count <= 0 || row >= Count())
        return;
    count = std::min(count, Count() - row);
    const auto [first, at] = Locate(row);
    // Every chunk the lines are in is brought back first: the lines go all or none.
    for (size_t chunk = first, left = size_t(count) + size_t(at); left > 0 && chunk < FChunks.size(); ++chunk) {
        if (!LoadChunk(chunk))
            return;
        left -= std::min(left, size_t(FChunks[chunk].Lines));
    }
    beginRemoveRows({}, row, row + count - 1);
    int left = count;
    for (size_t chunk = first, from = size_t(at); left > 0; ++chunk, from = 0) {
        TChunk& target = FChunks[chunk];
        const int removed = std::min(left, target.Lines - int(from));
        target.Entries.erase(target.Entries.begin() + qsizetype(from), target.Entries.begin() + qsizetype(from) + removed);
        target.Lines -= removed;
        left -= removed;
    }
    FCount -= count;
    FAnnounced -= count;
    RecountStarts();
    SpillOldChunks();
    endRemoveRows();
    if (Shifted)
        Shifted(row, -count);
}

int TLogLines::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FAnnounced;
}

QVariant TLogLines::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FAnnounced || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Line(index.row());
}

Qt::ItemFlags TLogLines::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool TLogLines::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= FAnnounced || role != Qt::EditRole)
        return false;
    SetLine(index.row(), value.toString());
    return true;
}
