/*
 * Turns file bytes into text and back: strict UTF-8 first, Windows-1252 when that fails; writes
 * UTF-8; and converts every line end to CR LF.
 */
#include "TextEncoding.h"

#include <QStringDecoder>

namespace
{

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes that
// Windows-1252 leaves undefined keep their C1 control code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray &bytes)
{
    // Each byte maps to exactly one UTF-16 unit (every code point of the table is below U+FFFF),
    // so the size is exact and each unit is filled.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

} // namespace

QString decodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // `hasError` is set by any invalid sequence, so one stray byte sends the whole file to
    // Windows-1252.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Example: the lone byte 0xE9 is not valid UTF-8 and becomes U+00E9 here; 0x80 becomes U+20AC.
    return decodeCp1252(bytes);
}

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

QString toCrLf(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *in = text.constData();
    // First pass counts the lone CRs and LFs; each one grows by one unit. For "a\rb\nc\r\n", n = 7
    // and lone = 2, so the result has 9 units.
    qsizetype lone = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == u'\r') {
            if (i + 1 < n && in[i + 1] == u'\n')
                ++i;
            else
                ++lone;
        } else if (in[i] == u'\n') {
            ++lone;
        }
    }
    // Nothing to convert: the same string is returned, without a copy.
    if (lone == 0)
        return text;

    QString result(n + lone, Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = in[i];
        if (c == u'\r' || c == u'\n') {
            *out++ = u'\r';
            *out++ = u'\n';
            // The LF of a CR LF pair was already written with the CR, so it is skipped.
            if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n')
                ++i;
        } else {
            *out++ = c;
        }
    }
    return result;
}

QString firstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    }
    return text;
}
