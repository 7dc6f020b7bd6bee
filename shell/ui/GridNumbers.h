#pragma once

#include <QString>

// A desk reads at most this many significant digits of a fractional number.
constexpr int kShownDigits = 10;

// A finite number as fixed-point text with "." and a leading "-" when negative, rounded
// half away from zero on its shortest decimal digits (0.1 + 0.2 gives 0.3, 1.005 to two
// places gives 1.01): fractional digits only up to `significant` significant digits, the
// whole part always whole. With decimals >= 0 exactly that many digits follow the point;
// with decimals < 0 as many as the value needs, none for a whole number. A value that
// rounds to zero has no sign.
QString DecimalText(double value, int decimals, int significant = kShownDigits);
