// The font spec of the settings file: any line is read without harm, and
// the font spec written for a font read from it reads back to the same font.

#include "core/FontSpec.h"
#include "core/TextEncoding.h"

#include <cstddef>
#include <cstdint>

namespace
{

bool sameFont(const FontSpec &a, const FontSpec &b)
{
    return a.Name == b.Name && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Color == b.Color &&
           a.Background == b.Background;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString fontSpec = decodeMixed(bytes);
    FontSpec font;
    QString error;
    if (!SpecToFont(fontSpec, font, error)) {
        // A refused font spec says why, and leaves the font as it was.
        if (error.isEmpty() || !sameFont(font, FontSpec()))
            __builtin_trap();
        return 0;
    }
    if (!error.isEmpty())
        __builtin_trap();

    const QString written = FontToSpec(font);
    FontSpec back;
    QString backError;
    if (!SpecToFont(written, back, backError) || !sameFont(back, font))
        __builtin_trap();
    if (FontToSpec(back) != written)
        __builtin_trap();
    // The font spec goes through the settings file unchanged.
    if (decodeMixed(encodeMixed(written)) != written)
        __builtin_trap();
    return 0;
}
