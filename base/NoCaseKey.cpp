#include "base/NoCaseKey.h"

#include "base/TextHash.h"

size_t qHash(const TNoCaseKey& key, size_t seed)
{
    // Both ways hash the text folded to one case, so equal keys hash alike whichever way
    // each one takes (a Latin "s" and the long "ſ" fold to the same letter).
    size_t state = TextHash::Start ^ seed;
    for (const QChar character : key.Text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x80)
            return TextHash::Text(TextHash::Start ^ seed, key.Text.toCaseFolded());
        state = TextHash::Unit(state, unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
    }
    return TextHash::Number(state, quint64(key.Text.size()));
}
