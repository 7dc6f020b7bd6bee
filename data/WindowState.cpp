/*
 * Converts a TWindowState to and from key/value text in the settings file's Window section.
 * Reading tolerates an unreadable file and malformed values by keeping the defaults. Writing sends
 * each value through one lambda that drops a value the file rejects, then saves once. Grid layouts
 * take one key per grid, the prefix plus the grid's name, so any number of grids round-trips.
 */
#include "data/WindowState.h"

#include "base/Error.h"
#include "data/ProfileFile.h"

namespace {

const QString kSection = QStringLiteral("Window");
const QString kGridPrefix = QStringLiteral("Grid.");

// Non-negative whole numbers separated by commas; nothing when any part is not one.
QList<int> ReadSizes(const QString& text)
{
    QList<int> sizes;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = part.trimmed().toInt(&ok);
        // For example, "300, 500" gives [300, 500], while "300,-1" or "300,x" gives an empty list,
        // meaning the default split, rather than a partial one.
        if (!ok || size < 0)
            return {};
        sizes << size;
    }
    return sizes;
}

QString SizesText(const QList<int>& sizes)
{
    QStringList parts;
    for (int size : sizes)
        parts << QString::number(size);
    return parts.join(QLatin1Char(','));
}

} // namespace

TWindowState ReadWindowState(const QString& fileName)
{
    TWindowState state;
    std::optional<TProfileFile> file;
    try {
        file.emplace(fileName);
    } catch (const std::exception&) {
        return state;
    }
    // A missing key reads as an empty string, which every parse below turns into its default.
    const auto value = [&](const QString& key) { return file->Value(kSection, key).value_or(QString()).trimmed(); };
    const QByteArray geometry = value(QStringLiteral("Geometry")).toLatin1();
    // AbortOnBase64DecodingErrors makes malformed text fail outright, so Geometry stays empty
    // rather than half decoded.
    const auto decoded = QByteArray::fromBase64Encoding(geometry, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        state.Geometry = *decoded;
    state.Maximized = value(QStringLiteral("Maximized")) == QLatin1String("1");
    state.SplitterSizes = ReadSizes(value(QStringLiteral("Splitter")));
    bool tabOk = false;
    const int tab = value(QStringLiteral("Tab")).toInt(&tabOk);
    state.Tab = tabOk && tab >= 0 ? tab : -1;
    state.CsvFolder = value(QStringLiteral("CsvFolder"));
    for (const QString& key : file->Keys(kSection)) {
        // The prefix matches in any case, and a key that is only the prefix is skipped, since it
        // names no grid.
        if (key.startsWith(kGridPrefix, Qt::CaseInsensitive) && key.size() > kGridPrefix.size())
            state.GridLayouts.insert(key.mid(kGridPrefix.size()), value(key));
    }
    return state;
}

void WriteWindowState(const QString& fileName, const TWindowState& state)
{
    TProfileFile file(fileName);
    const auto write = [&file](const QString& key, const QString& value) {
        try {
            file.WriteString(kSection, key, value);
        } catch (const TError&) {
            // Left out: the window starts without this value next time.
        }
    };
    write(QStringLiteral("Geometry"), QString::fromLatin1(state.Geometry.toBase64()));
    write(QStringLiteral("Maximized"), state.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
    write(QStringLiteral("Splitter"), SizesText(state.SplitterSizes));
    write(QStringLiteral("Tab"), QString::number(state.Tab));
    write(QStringLiteral("CsvFolder"), state.CsvFolder);
    for (auto grid = state.GridLayouts.cbegin(); grid != state.GridLayouts.cend(); ++grid)
        write(kGridPrefix + grid.key(), grid.value());
    // The file is saved once, after every value has been set.
    file.Save();
}
