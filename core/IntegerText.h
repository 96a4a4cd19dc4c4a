#pragma once

#include <QStringView>
#include <optional>

// Reads a whole text as a signed 32-bit integer: blanks before it, an
// optional sign, then decimal digits, or hexadecimal ones after "$" or "0x"
// (up to FFFFFFFF, which wraps to negative values as a colour value does).
// Anything else, an empty text or a value out of range gives nothing.
std::optional<qint32> parseInteger(QStringView text);
