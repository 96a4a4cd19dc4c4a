#pragma once

#include <QByteArrayView>

#include <functional>
#include <vector>

// Where the pane's UTF-8 text stands in UTF-16 units, as assistive
// technologies count offsets: a mark every stretch of about kStretch bytes
// (at a character's start) holds the units of the text before it, so that
// turning a position into an offset, or back, reads at most one stretch
// (and at most twice kStretch bytes). Each byte that starts a character is
// one unit, each that starts a four-byte character one more (the pane's
// counting: a noncharacter counts once).
//
// It is made as the text is read (append), then kept up to date by each
// change: the change's bytes are read, and the marks after it are moved;
// a stretch that grows past twice kStretch is marked again, one that
// shrinks joins the next where both fit in one.
class Utf16Index
{
public:
    static constexpr qsizetype kStretch = 16 * 1024;

    struct Mark {
        qsizetype byte = 0;
        qsizetype units = 0;
    };

    // Reads the text from..to in order, a span at a time, handing each to
    // step until it answers false.
    using Step = std::function<bool(QByteArrayView span)>;
    using Reader = std::function<void(qsizetype from, qsizetype to, const Step &step)>;

    // The units in bytes (a character cut at either end counts where its
    // first byte is).
    static qsizetype unitsIn(QByteArrayView bytes);

    // An empty text.
    void clear();
    // The text grows at its end by piece (a load, piece after piece; a
    // character may be cut between two).
    void append(QByteArrayView piece);
    // length bytes went in at pos; read reads the text with them.
    void inserted(qsizetype pos, qsizetype length, const Reader &read);
    // length bytes at pos are about to go; read still reads them.
    void removing(qsizetype pos, qsizetype length, const Reader &read);

    qsizetype byteLength() const { return length; }
    qsizetype units() const { return totalUnits; }
    // How many marks there are (the text's start counts as one).
    qsizetype markCount() const { return qsizetype(marks.size()); }

    // The offset of the position pos (within the text).
    qsizetype offsetOf(qsizetype pos, const Reader &read) const;
    // The position of the character that starts at offset, or of the one
    // the offset falls inside (the first half of a surrogate pair); the
    // text's end for an offset past it.
    qsizetype positionOf(qsizetype offset, const Reader &read) const;
    // The position units UTF-16 units after pos, or of the character they
    // end inside; to at most.
    static qsizetype advance(qsizetype pos, qsizetype to, qsizetype units, const Reader &read);
    // The units between two positions.
    static qsizetype unitsBetween(qsizetype from, qsizetype to, const Reader &read);

private:
    // The last mark at or before a position, or an offset.
    std::vector<Mark>::const_iterator atOrBeforeByte(qsizetype pos) const;
    std::vector<Mark>::const_iterator atOrBeforeOffset(qsizetype offset) const;
    // Marks the stretch from marks[first] on again, to end (in bytes, as
    // the text reads now): the marks it makes, and the units at end.
    qsizetype remark(std::size_t first, qsizetype end, const Reader &read,
                     std::vector<Mark> &made) const;
    // Moves the marks from index on by bytes and units.
    void shift(std::size_t from, qsizetype bytes, qsizetype units);
    // Takes a mark out where the stretches before and after it fit in one.
    void joinAround(std::size_t mark);

    std::vector<Mark> marks{Mark{}};
    qsizetype length = 0;
    qsizetype totalUnits = 0;
};
