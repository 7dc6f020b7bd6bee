#pragma once

#include <QStringView>
#include <QtGlobal>
#include <cstddef>
#include <cstring>

// FNV-1a over the UTF-16 units of texts and over numbers: short keys (client codes,
// security codes) hash in a few nanoseconds, where Qt's keyed hash of a text costs
// several times that. For keys the desk's own tables give, not ones from outside.
namespace TextHash {

constexpr size_t Start = 14695981039346656037ULL;
constexpr size_t Prime = 1099511628211ULL;

inline size_t Byte(size_t state, unsigned char byte)
{
    return (state ^ byte) * Prime;
}

inline size_t Unit(size_t state, char16_t unit)
{
    return Byte(Byte(state, static_cast<unsigned char>(unit & 0xFF)), static_cast<unsigned char>(unit >> 8));
}

template <typename TNumber>
size_t Number(size_t state, TNumber number)
{
    unsigned char bytes[sizeof number];
    std::memcpy(bytes, &number, sizeof number);
    for (const unsigned char byte : bytes)
        state = Byte(state, byte);
    return state;
}

// A text's units, then its length, so that "AB" then "C" and "A" then "BC" differ.
inline size_t Text(size_t state, QStringView text)
{
    for (const QChar character : text)
        state = Unit(state, character.unicode());
    return Number(state, quint64(text.size()));
}

} // namespace TextHash
