/*
 * Counts UTF-16 units in UTF-8 bytes and keeps Utf16Index's table of marks. Marker walks the bytes
 * and places a mark at the first character start at least kStretch bytes after the previous mark.
 * append feeds it the pieces of a load; inserted and removing move the later marks, then mark a
 * stretch again or join stretches. offsetOf and positionOf binary-search the marks and read only
 * from the nearest one. All reading goes through the caller's Reader.
 */
#include "core/Utf16Index.h"

#include "core/TextEncoding.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{

// A byte outside 0x80..0xBF adds one unit, and a byte of 0xF0 or above adds one more. So 0xF0
// gives 2, 0xE2 gives 1, and 0x9F gives 0.
int unitsOf(uchar byte)
{
    return ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
}

// Reads the text into marks every kStretch bytes or so, each at a
// character's start.
struct Marker {
    qsizetype byte;
    qsizetype units;
    qsizetype lastMark;
    std::vector<Utf16Index::Mark> &made;

    // While there is room before the next mark is due, the span is counted a chunk at a time. Once
    // the mark is due, continuation bytes are stepped over so the mark falls on a character start.
    // Because byte, units and lastMark carry over between calls, a character cut between two
    // pieces is finished in the next one. With lastMark 0, bytes 0..16383 are counted; if byte
    // 16384 continues a character, the mark goes at 16385 or later.
    void feed(QByteArrayView span)
    {
        qsizetype at = 0;
        while (at < span.size()) {
            const qsizetype room = lastMark + Utf16Index::kStretch - byte;
            if (room > 0) {
                const qsizetype take = std::min(room, span.size() - at);
                units += Utf16Index::unitsIn(span.sliced(at, take));
                byte += take;
                at += take;
            } else if (isUtf8Continuation(span[at])) {
                ++byte;
                ++at;
            } else {
                made.push_back({byte, units});
                lastMark = byte;
            }
        }
    }
};

} // namespace

// Characters cut at either end are counted where their lead byte lies, since only lead bytes add
// units.
qsizetype Utf16Index::unitsIn(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype units = 0;
    qsizetype at = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time, each adding at most 2 to its lane's sum:
    // 127 rounds before a lane could overflow.
    const __m128i lastContinuing = _mm_set1_epi8(char(0xBF));
    const __m128i fourBytesLead = _mm_set1_epi8(char(0xF0));
    const __m128i zero = _mm_setzero_si128();
    while (size - at >= 16) {
        __m128i sums = zero;
        const qsizetype rounds = std::min<qsizetype>((size - at) / 16, 127);
        for (qsizetype round = 0; round < rounds; ++round, at += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
            // Signed, the bytes 0x80 to 0xBF are the lowest: all others
            // start a character (a true comparison is -1).
            sums = _mm_sub_epi8(sums, _mm_cmpgt_epi8(v, lastContinuing));
            // The unsigned maximum of v and 0xF0 equals v only when v is 0xF0 or above, the lead
            // byte of a four-byte character, which adds a second unit.
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(_mm_max_epu8(v, fourBytesLead), v));
        }
        // A sum of absolute differences against zero adds each half's eight lane counts into
        // 64-bit fields, read at 16-bit lanes 0 and 4. This is at most 8 × 254, so it fits.
        const __m128i total = _mm_sad_epu8(sums, zero);
        units += _mm_extract_epi16(total, 0) + _mm_extract_epi16(total, 4);
    }
#endif
    for (; at < size; ++at)
        units += unitsOf(data[at]);
    return units;
}

// One mark at byte 0 with 0 units must always remain. The lookups take std::prev of an upper_bound
// and rely on marks[0] lying at or before every position.
void Utf16Index::clear()
{
    marks.assign(1, Mark{});
    length = 0;
    totalUnits = 0;
}

// Starts from the current length and units, with the last mark as lastMark, so a stretch begun by
// an earlier piece goes on across pieces.
void Utf16Index::append(QByteArrayView piece)
{
    Marker marker{length, totalUnits, marks.back().byte, marks};
    marker.feed(piece);
    length = marker.byte;
    totalUnits = marker.units;
}

// An empty or reversed range gives 0 without calling read.
qsizetype Utf16Index::unitsBetween(qsizetype from, qsizetype to, const Reader &read)
{
    qsizetype units = 0;
    if (from < to) {
        read(from, to, [&units](QByteArrayView span) {
            units += unitsIn(span);
            return true;
        });
    }
    return units;
}

// lastMark starts at marks[first] itself, so new marks come every kStretch bytes or so from there.
// No mark is made at end, because feeding stops when the byte count reaches it.
qsizetype Utf16Index::remark(std::size_t first, qsizetype end, const Reader &read,
                             std::vector<Mark> &made) const
{
    const Mark start = marks[first];
    Marker marker{start.byte, start.units, start.byte, made};
    read(start.byte, end, [&marker](QByteArrayView span) {
        marker.feed(span);
        return true;
    });
    return marker.units;
}

void Utf16Index::shift(std::size_t from, qsizetype bytes, qsizetype units)
{
    for (auto mark = marks.begin() + qsizetype(from); mark != marks.end(); ++mark) {
        mark->byte += bytes;
        mark->units += units;
    }
}

std::vector<Utf16Index::Mark>::const_iterator Utf16Index::atOrBeforeByte(qsizetype pos) const
{
    return std::prev(std::upper_bound(marks.begin(), marks.end(), pos,
                                      [](qsizetype p, const Mark &mark) { return p < mark.byte; }));
}

std::vector<Utf16Index::Mark>::const_iterator Utf16Index::atOrBeforeOffset(qsizetype offset) const
{
    return std::prev(
        std::upper_bound(marks.begin(), marks.end(), offset,
                         [](qsizetype o, const Mark &mark) { return o < mark.units; }));
}

// Finds the stretch holding pos; its end mark now stands added bytes further on. If that stretch
// is still at most 2 × kStretch, only the new bytes are read. Otherwise the stretch is marked
// again, and the units added are the units at its end minus the old units there. For example, the
// mark at 0, the next at 16400, and 20000 inserted at 100: end is 36400, over 32768, so it is
// marked again. The following marks are moved before the new ones go in at next, so the new ones
// are not moved twice.
void Utf16Index::inserted(qsizetype pos, qsizetype added, const Reader &read)
{
    if (added <= 0)
        return;
    const std::size_t stretch = std::size_t(atOrBeforeByte(pos) - marks.begin());
    const std::size_t next = stretch + 1;
    const bool last = next == marks.size();
    const qsizetype end = (last ? length : marks[next].byte) + added;
    const qsizetype unitsAtEnd = last ? totalUnits : marks[next].units;
    qsizetype units = 0;
    std::vector<Mark> made;
    if (end - marks[stretch].byte <= 2 * kStretch)
        units = unitsBetween(pos, pos + added, read);
    else
        units = remark(stretch, end, read, made) - unitsAtEnd;
    shift(next, added, units);
    marks.insert(marks.begin() + qsizetype(next), made.begin(), made.end());
    length += added;
    totalUnits += units;
}

// Called while the bytes are still readable. first and after bound the marks in (pos, end]. The
// units between the first and last of those marks are taken from the marks, and only the bytes
// before and after them are read. Those marks give way to a single one at pos, whose units are
// first's units minus the units read before it. It is left out when the preceding mark already
// sits at pos. next then points past that mark, so it is not moved.
void Utf16Index::removing(qsizetype pos, qsizetype removed, const Reader &read)
{
    if (removed <= 0)
        return;
    const qsizetype end = pos + removed;
    // The marks inside the text that goes: the units between them are known.
    const auto byByte = [](qsizetype p, const Mark &mark) { return p < mark.byte; };
    const auto first = std::upper_bound(marks.begin(), marks.end(), pos, byByte);
    const auto after = std::upper_bound(first, marks.end(), end, byByte);
    qsizetype units = 0;
    auto next = first;
    if (first == after) {
        units = unitsBetween(pos, end, read);
    } else {
        // They make way for one where the change is, so that the stretches
        // on either side stay as they were at most.
        const qsizetype before = unitsBetween(pos, first->byte, read);
        const Mark lastInside = *std::prev(after);
        units = before + lastInside.units - first->units + unitsBetween(lastInside.byte, end, read);
        const Mark atChange{pos, first->units - before};
        next = marks.erase(first, after);
        if (std::prev(next)->byte < pos)
            next = std::next(marks.insert(next, atChange));
    }
    // following is at least 1, because marks[0] at byte 0 is never above pos.
    const std::size_t following = std::size_t(next - marks.begin());
    shift(following, -removed, -units);
    length -= removed;
    totalUnits -= units;
    // The stretches by the change join where two fit in one.
    joinAround(following);
    joinAround(following - 1);
}

// The mark at index 0 never goes. For example, with marks at 0, 10000 and 15000 and a length of
// 20000, joinAround(1) spans 0..15000, which is at most 16384, so the mark at 10000 is erased.
void Utf16Index::joinAround(std::size_t mark)
{
    if (mark == 0 || mark >= marks.size())
        return;
    const qsizetype end = mark + 1 < marks.size() ? marks[mark + 1].byte : length;
    if (end - marks[mark - 1].byte <= kStretch)
        marks.erase(marks.begin() + qsizetype(mark));
}

// For example, pos 20000 with a mark at byte 16385 holding 16000 units reads 3615 bytes and adds
// their units to 16000.
qsizetype Utf16Index::offsetOf(qsizetype pos, const Reader &read) const
{
    pos = std::clamp(pos, qsizetype(0), length);
    const Mark mark = *atOrBeforeByte(pos);
    return mark.units + unitsBetween(mark.byte, pos, read);
}

// An offset past the total lands on the last mark, and advance then stops at length.
qsizetype Utf16Index::positionOf(qsizetype offset, const Reader &read) const
{
    if (offset <= 0)
        return 0;
    // Within the stretch from the mark at or before it.
    const auto mark = atOrBeforeOffset(offset);
    const qsizetype end = std::next(mark) == marks.end() ? length : std::next(mark)->byte;
    return advance(mark->byte, end, offset - mark->units, read);
}

// Returns to when pos is not before it, or when the units are not used up by to. Whole 256-byte
// blocks are skipped only while more than a block remains in the span and the block holds fewer
// units than are left. At each character start, a character wider than the units left is the
// answer, so an offset inside a surrogate pair gives its four-byte character's start. at carries
// the span's position across calls to step.
qsizetype Utf16Index::advance(qsizetype pos, qsizetype to, qsizetype units, const Reader &read)
{
    qsizetype end = to;
    qsizetype at = pos;
    if (pos >= to)
        return to;
    read(pos, to, [&](QByteArrayView span) {
        // Whole blocks while the units they hold fall short (a character
        // cut at a block's end is then wholly before the place sought);
        // then character by character.
        constexpr qsizetype kBlock = 256;
        qsizetype i = 0;
        while (span.size() - i > kBlock) {
            const qsizetype inBlock = unitsIn(span.sliced(i, kBlock));
            if (inBlock >= units)
                break;
            units -= inBlock;
            i += kBlock;
        }
        for (; i < span.size(); ++i) {
            if (isUtf8Continuation(span[i]))
                continue;
            const int width = unitsOf(uchar(span[i]));
            if (units < width) {
                end = at + i;
                return false;
            }
            units -= width;
        }
        at += span.size();
        return true;
    });
    return end;
}
