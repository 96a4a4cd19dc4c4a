#include "core/TextSearch.h"

#include "core/TextEncoding.h"

#include <QStringView>

namespace
{

char32_t asciiUpper(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

bool isWordChar(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

char32_t upper(char32_t c)
{
    return c < 0x80 ? asciiUpper(c) : QChar::toUpper(c);
}

// The pane's UTF-8 buffer, a character at a time. A byte that does not
// begin a well-formed sequence stands for itself.
class Utf8Text
{
public:
    explicit Utf8Text(QByteArrayView bytes) : bytes(bytes) {}

    qsizetype size() const { return bytes.size(); }

    // The character that begins at pos; next receives where the next begins.
    char32_t at(qsizetype pos, qsizetype *next = nullptr) const
    {
        const auto lead = uchar(bytes[pos]);
        if (lead < 0x80) {
            if (next)
                *next = pos + 1;
            return lead;
        }
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : lead & 0x1F;
        if (extra == 0)
            c = lead;
        for (int i = 1; i <= extra; ++i) {
            if (pos + i >= size() || !isUtf8Continuation(bytes[pos + i])) {
                c = lead;
                extra = 0;
                break;
            }
            c = (c << 6) | (uchar(bytes[pos + i]) & 0x3F);
        }
        if (next)
            *next = pos + 1 + extra;
        return c;
    }

    qsizetype after(qsizetype pos) const
    {
        qsizetype next = pos + 1;
        if (pos >= 0 && pos < size())
            at(pos, &next);
        return next;
    }

    // Where the character before pos begins; -1 before the first.
    qsizetype before(qsizetype pos) const
    {
        if (pos <= 0)
            return -1;
        qsizetype p = pos - 1;
        while (p > 0 && pos - p < 4 && isUtf8Continuation(bytes[p]))
            --p;
        return after(p) == pos ? p : pos - 1;
    }

private:
    QByteArrayView bytes;
};

// Whether the characters of text at pos are those of what; end receives
// where they end.
template <typename Same>
bool matchesAt(const Utf8Text &text, qsizetype pos, QStringView what, Same same, qsizetype *end)
{
    for (qsizetype w = 0; w < what.size(); ++w) {
        if (pos < 0 || pos >= text.size())
            return false;
        char32_t wanted = what[w].unicode();
        if (what[w].isHighSurrogate() && w + 1 < what.size() && what[w + 1].isLowSurrogate()) {
            wanted = QChar::surrogateToUcs4(what[w], what[w + 1]);
            ++w;
        }
        if (!same(text.at(pos, &pos), wanted))
            return false;
    }
    *end = pos;
    return true;
}

} // namespace

qsizetype findNext(QByteArrayView bytes, qsizetype selStart, qsizetype selLength,
                   const QString &what, const FindOptions &options)
{
    if (what.isEmpty())
        return -1;
    const Utf8Text text(bytes);
    const auto asciiFolded = [](char32_t a, char32_t b) { return asciiUpper(a) == asciiUpper(b); };
    const auto exact = [](char32_t a, char32_t b) { return a == b; };
    const auto folded = [](char32_t a, char32_t b) { return upper(a) == upper(b); };

    // An occurrence at the selection start that is not exactly selected is
    // looked at again (going down), or one character further back (going
    // up); otherwise the search starts one character away.
    qsizetype end;
    const bool again =
        matchesAt(text, selStart, what, asciiFolded, &end) && selLength != what.size();
    qsizetype c = options.Down
                      ? (again ? selStart : text.after(selStart))
                      : (again ? text.before(text.before(selStart)) : text.before(selStart));

    const char32_t first = upper(QChar::isHighSurrogate(what[0].unicode()) && what.size() > 1
                                     ? QChar::surrogateToUcs4(what[0], what[1])
                                     : char32_t(what[0].unicode()));
    for (qsizetype next; c >= 0 && c < text.size(); c = options.Down ? next : text.before(c)) {
        if (upper(text.at(c, &next)) != first)
            continue;
        if (options.MatchCase ? !matchesAt(text, c, what, exact, &end)
                              : !matchesAt(text, c, what, folded, &end))
            continue;
        if (options.WholeWord && ((c > 0 && isWordChar(text.at(text.before(c)))) ||
                                  (end < text.size() && isWordChar(text.at(end)))))
            continue;
        return c;
    }
    return -1;
}
