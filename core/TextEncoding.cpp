#include "core/TextEncoding.h"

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

QChar cp1252(unsigned char b)
{
    return (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
}

// Length of the valid UTF-8 sequence of more than one byte at p (of n bytes
// left) with its code point in cp, or 0 when there is none.
int utf8Sequence(const unsigned char *p, qsizetype n, char32_t &cp)
{
    int length;
    char32_t min;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2, min = 0x80, cp = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3, min = 0x800, cp = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4, min = 0x10000, cp = p[0] & 0x07;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decodeText(const QByteArray &bytes, bool *wasUtf8)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    const bool valid = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = valid;
    if (valid)
        return text;
    // One stray byte (a line added by an 8-bit editor) spoils nothing else:
    // each well-formed sequence still reads as UTF-8. A byte order mark
    // starts no text.
    return decodeMixed(withoutByteOrderMark(bytes));
}

QString textFromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith(kByteOrderMark) ? bytes.mid(qstrlen(kByteOrderMark)) : bytes;
}

QByteArray encodeText(const QString &text)
{
    return text.toUtf8();
}

QString decodeMixed(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp;
        if (p[i] < 0x80) {
            text.append(QChar(p[i++]));
        } else if (const int length = utf8Sequence(p + i, n - i, cp)) {
            // One code point, U+FEFF too (QString::fromUcs4 would take it
            // for a byte order mark and drop it).
            text.append(QStringView(QChar::fromUcs4(cp)));
            i += length;
        } else {
            text.append(cp1252(p[i++]));
        }
    }
    return text;
}

QByteArray encodeMixed(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == QChar(0x2022)) {
            bytes += QStringView(text).mid(start, i - start).toUtf8();
            if (i < text.size())
                bytes += '\x95';
            start = i + 1;
        }
    }
    return bytes;
}

namespace
{
// CR LF for every line break of a run of characters of type C, copied to
// a new string of type S only where one is lone.
template <class S, class C> S crLf(const S &text, const C *in, qsizetype n)
{
    qsizetype lone = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == C(u'\r')) {
            if (i + 1 < n && in[i + 1] == C(u'\n'))
                ++i;
            else
                ++lone;
        } else if (in[i] == C(u'\n')) {
            ++lone;
        }
    }
    if (lone == 0)
        return text;

    S result(n + lone, Qt::Uninitialized);
    C *out = result.data();
    for (qsizetype i = 0; i < n; ++i) {
        const C c = in[i];
        if (c == C(u'\r') || c == C(u'\n')) {
            *out++ = C(u'\r');
            *out++ = C(u'\n');
            if (c == C(u'\r') && i + 1 < n && in[i + 1] == C(u'\n'))
                ++i;
        } else {
            *out++ = c;
        }
    }
    return result;
}
} // namespace

QString toCrLf(const QString &text)
{
    return crLf(text, text.constData(), text.size());
}

QByteArray toCrLf(const QByteArray &bytes)
{
    return crLf(bytes, bytes.constData(), bytes.size());
}

QByteArray copyForPane(const QByteArray &bytes, bool latin1)
{
    // Valid UTF-8 decodes and encodes back to itself: only its line breaks
    // change.
    if (!latin1 && QByteArrayView(bytes).isValidUtf8())
        return toCrLf(bytes);
    return toCrLf(latin1 ? QString::fromLatin1(bytes) : textFromUtf8(bytes)).toUtf8();
}

QString firstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n')
            return text.left(i);
    }
    return text;
}
