#pragma once

#include <QString>

struct FindOptions {
    bool Down = true;       // towards the end of the text
    bool MatchCase = false; // letters must match in case
    bool WholeWord = false; // neighbours must not be ASCII letters or digits
};

// The next occurrence of what in text, from the selection (start, length),
// in the direction the options give, one character at a time, so that
// overlapping occurrences are all found in turn. text is the pane's text
// (line breaks CR LF) and positions are offsets into it. Returns the
// position of the occurrence, or -1 when the search runs off the end of the
// text (there is no wrap-around). One pass at most, no allocation.
//
// An occurrence that begins at the selection start counts as already found
// unless it is exactly selected (ASCII letters compared without regard to
// case, whatever the options say); the search then starts one position
// further on.
qsizetype findNext(const QString &text, qsizetype selStart, qsizetype selLength,
                   const QString &what, const FindOptions &options);
