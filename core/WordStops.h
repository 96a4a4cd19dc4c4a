#pragma once

#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// Where the keyboard's word moves stop in a line of text, and which word a
// double-click or an assistive technology takes, by Unicode's word
// boundaries (UAX #29, as QTextBoundaryFinder finds them): an apostrophe
// between letters, ’ or ', keeps "d’où" and "l'œuvre" one word. Between the
// words, a run of spaces and a run of signs (punctuation, symbols) each
// count as one stretch, as in a Qt text box.
//
// It is given a stretch of the line around the position asked about, and
// whether the stretch starts and ends where the line does: an answer that
// the text beyond the stretch could change is none (std::nullopt), and the
// caller asks again with a longer stretch. Positions are in UTF-16 units of
// the stretch; line breaks are not in it.
class WordStops
{
public:
    explicit WordStops(QStringView text, bool startsLine = true, bool endsLine = true);

    // Where Ctrl+Right goes from pos: past the word, or the run of signs,
    // at or after pos, and past the spaces after it; the line's end at
    // most.
    std::optional<qsizetype> next(qsizetype pos) const;
    // Where Ctrl+Left goes from pos: back over the spaces before pos, then
    // to the start of the word, or run of signs, before them; the line's
    // start at least.
    std::optional<qsizetype> previous(qsizetype pos) const;
    // What a double-click on the character at pos selects: its word, or its
    // run of spaces or of signs; at the line's end, the one before it.
    std::optional<std::pair<qsizetype, qsizetype>> wordAt(qsizetype pos) const;
    // The word at pos as assistive technologies count words (AT-SPI's
    // "word start" unit): from the start of the word at or before pos to
    // the start of the next word, the spaces and signs between them
    // included; before the line's first word, from the line's start; after
    // its last, to its end.
    std::optional<std::pair<qsizetype, qsizetype>> accessibleWordAt(qsizetype pos) const;

    qsizetype length() const { return size; }

private:
    enum class Kind { Word, Space, Sign };
    struct Run {
        qsizetype start;
        qsizetype end;
        Kind kind;
    };
    // The run holding the character at pos (pos < size).
    const Run &runAt(qsizetype pos) const;
    // Whether a position is far enough from a cut end of the stretch for
    // what is beyond it not to matter.
    bool settled(qsizetype pos) const;

    std::vector<Run> runs;
    qsizetype size;
    bool startsLine;
    bool endsLine;
};
