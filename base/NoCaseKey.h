#pragma once

#include <QHashFunctions>
#include <QString>

// A text as a hash key that ignores case, as the databases compare client codes: two keys
// are the same when their texts are equal case-insensitively. A text of plain Latin
// letters and digits is folded as it is hashed, so a lookup per account of a large
// fan-out makes no new text.
struct TNoCaseKey {
    QString Text;
};

inline bool operator==(const TNoCaseKey& left, const TNoCaseKey& right)
{
    return left.Text.compare(right.Text, Qt::CaseInsensitive) == 0;
}

size_t qHash(const TNoCaseKey& key, size_t seed = 0);
