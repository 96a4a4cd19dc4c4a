/*
 * Searches the pane's text in one direction for a string, one UTF-16 unit at a time. Comparisons
 * are exact, or case-folded through upper(): ASCII by arithmetic, anything else by QChar::toUpper.
 * Each position is first filtered on its folded first character, then checked in full by
 * matchesAt, and for whole words its neighbours go through isWordChar.
 */
#include "TextSearch.h"

namespace
{

QChar asciiUpper(QChar c)
{
    // Subtracting 32 maps 'a'..'z' onto 'A'..'Z'.
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

QChar upper(QChar c)
{
    // ASCII takes the arithmetic path, with no Unicode lookup.
    return c.unicode() < 0x80 ? asciiUpper(c) : c.toUpper();
}

// Whether the what.size() characters of text at pos equal what.
template <typename Same>
bool matchesAt(const QString &text, qsizetype pos, const QString &what, Same same)
{
    // Rejects a negative pos, and any occurrence that would run past the text's end.
    if (pos < 0 || text.size() - pos < what.size())
        return false;
    const QChar *t = text.constData() + pos;
    const QChar *w = what.constData();
    for (qsizetype i = 0; i < what.size(); ++i) {
        if (!same(t[i], w[i]))
            return false;
    }
    return true;
}

} // namespace

qsizetype findNext(const QString &text, qsizetype selStart, qsizetype selLength,
                   const QString &what, const FindOptions &options)
{
    const qsizetype length = what.size();
    if (length == 0)
        return -1;
    const auto asciiFolded = [](QChar a, QChar b) { return asciiUpper(a) == asciiUpper(b); };
    const auto exact = [](QChar a, QChar b) { return a == b; };
    const auto folded = [](QChar a, QChar b) { return upper(a) == upper(b); };

    const bool atSelection = matchesAt(text, selStart, what, asciiFolded);
    // The loop steps before checking. Going down through "abab" for "ab", selection (0,0) matches
    // without being exact, so c is -1 and 0 is found. Selection (0,2) is exact, so the search
    // starts at 1 and finds 2.
    qsizetype c = atSelection && selLength != length ? selStart - 1 : selStart;
    const QChar first = upper(what[0]);
    const QChar *t = text.constData();
    const qsizetype step = options.Down ? 1 : -1;
    for (c += step; c >= 0 && c < text.size(); c += step) {
        // The first character is folded even under MatchCase; this is only a quick filter before
        // the full comparison.
        if (upper(t[c]) != first)
            continue;
        if (options.MatchCase ? !matchesAt(text, c, what, exact)
                              : !matchesAt(text, c, what, folded))
            continue;
        if (options.WholeWord) {
            const qsizetype after = c + length;
            if ((c > 0 && isWordChar(t[c - 1])) || (after < text.size() && isWordChar(t[after])))
                continue;
        }
        return c;
    }
    return -1;
}
