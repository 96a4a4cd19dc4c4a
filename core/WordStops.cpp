/*
 * Splits a stretch of text into runs of words, spaces and signs found with QTextBoundaryFinder,
 * then answers word moves and selections by binary search over those runs. Every answer passes
 * through settled, which refuses a position within kMargin of an end the caller marked as cut.
 */
#include "core/WordStops.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace
{

// How far from a cut end of the stretch the text beyond it may change
// where the words are: the word rules look a few characters ahead and
// behind, over combining marks.
constexpr qsizetype kMargin = 32;

} // namespace

// A segment is a word when the boundary opening it has StartOfItem; any other segment is split
// into spaces and signs. The runs cover the text from 0 in order without gaps, which runAt relies
// on. An empty text has no runs.
WordStops::WordStops(QStringView text, bool startsLine, bool endsLine)
    : size(text.size()), startsLine(startsLine), endsLine(endsLine)
{
    // Between two words, each character is a space or a sign; a run of
    // either is one stretch.
    const auto addBetween = [this, text](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to;) {
            char32_t c = text[at].unicode();
            qsizetype next = at + 1;
            // A surrogate pair is read as one code point so that both its units fall in the same
            // run. The pair is joined only within the segment.
            if (QChar::isHighSurrogate(c) && next < to && text[next].isLowSurrogate())
                c = QChar::surrogateToUcs4(text[at], text[next++]);
            const Kind kind = QChar::isSpace(c) ? Kind::Space : Kind::Sign;
            if (!runs.empty() && runs.back().kind == kind && runs.back().end == at)
                runs.back().end = next;
            else
                runs.push_back({at, next, kind});
            at = next;
        }
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.data(), text.size());
    qsizetype start = 0;
    bool word = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
    // The loop ends when the finder answers -1 at the end of the text, since -1 is never above
    // start.
    for (qsizetype end = finder.toNextBoundary(); end > start; end = finder.toNextBoundary()) {
        if (word)
            runs.push_back({start, end, Kind::Word});
        else
            addBetween(start, end);
        word = finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem;
        start = end;
    }
}

// Precondition: runs is not empty and pos is at least 0, so some run starts at or before pos.
const WordStops::Run &WordStops::runAt(qsizetype pos) const
{
    const auto after = std::upper_bound(runs.begin(), runs.end(), pos,
                                        [](qsizetype p, const Run &run) { return p < run.start; });
    return *std::prev(after);
}

// For example, with startsLine false, position 10 is below 32 and is not settled.
bool WordStops::settled(qsizetype pos) const
{
    return (startsLine || pos >= kMargin) && (endsLine || pos <= size - kMargin);
}

// For example, in "ab  cd", from 0 the word 0..2 is passed and then the spaces 2..4, giving 4;
// from 2 only the spaces are passed, also giving 4.
std::optional<qsizetype> WordStops::next(qsizetype pos) const
{
    if (pos >= size)
        return endsLine ? std::optional(size) : std::nullopt;
    const Run &run = runAt(pos);
    qsizetype to = run.end;
    if (run.kind != Kind::Space && to < size && runAt(to).kind == Kind::Space)
        to = runAt(to).end;
    return settled(to) ? std::optional(to) : std::nullopt;
}

// For example, in "ab  cd", from 4 the spaces go back to 2, then the word before them to 0.
std::optional<qsizetype> WordStops::previous(qsizetype pos) const
{
    pos = std::min(pos, size);
    if (pos > 0 && runAt(pos - 1).kind == Kind::Space)
        pos = runAt(pos - 1).start;
    if (pos > 0)
        pos = runAt(pos - 1).start;
    return settled(pos) ? std::optional(pos) : std::nullopt;
}

std::optional<std::pair<qsizetype, qsizetype>> WordStops::wordAt(qsizetype pos) const
{
    if (size == 0)
        return settled(0) ? std::optional(std::pair<qsizetype, qsizetype>(0, 0)) : std::nullopt;
    // The position is clamped to the last character, so at the line's end the run before it is
    // taken. An empty text takes (0, 0).
    const Run &run = runAt(std::clamp<qsizetype>(pos, 0, size - 1));
    if (!settled(run.start) || !settled(run.end))
        return std::nullopt;
    return std::pair(run.start, run.end);
}

// For example, "ab, cd" has runs word 0..2, sign 2..3, space 3..4 and word 4..6. From 3, the
// result runs from the word at 0 to the word at 4, giving (0, 4).
std::optional<std::pair<qsizetype, qsizetype>> WordStops::accessibleWordAt(qsizetype pos) const
{
    pos = std::clamp<qsizetype>(pos, 0, size);
    qsizetype start = 0;
    qsizetype end = size;
    if (size > 0) {
        // The runs are in order: the last word starting at or before pos,
        // the first one after it.
        auto at = std::upper_bound(runs.begin(), runs.end(), pos,
                                   [](qsizetype p, const Run &run) { return p < run.start; });
        for (auto before = at; before != runs.begin();) {
            if ((--before)->kind == Kind::Word) {
                start = before->start;
                break;
            }
        }
        const auto word =
            std::find_if(at, runs.end(), [](const Run &run) { return run.kind == Kind::Word; });
        if (word != runs.end())
            end = word->start;
    }
    if (!settled(start) || !settled(end))
        return std::nullopt;
    return std::pair(start, end);
}
