#pragma once

#include <QByteArrayView>
#include <QString>

struct FindOptions {
    bool Down = true;       // towards the end of the text
    bool MatchCase = false; // letters must match in case
    bool WholeWord = false; // neighbours must not be ASCII letters or digits
};

// The next occurrence of what in text, from the selection, in the direction
// the options give, one character at a time, so that overlapping
// occurrences are all found in turn. text is the pane's buffer where it lies
// (UTF-8, line breaks CR LF), searched without a copy; selStart and the
// result are byte positions in it, selLength counts UTF-16 units as the
// program does. Returns the position of the occurrence, or -1 when the
// search runs off the end of the text (there is no wrap-around). One pass
// at most, no allocation.
//
// An occurrence that begins at the selection start counts as already found
// unless it is exactly selected (ASCII letters compared without regard to
// case, whatever the options say); the search then starts one character
// further on.
qsizetype findNext(QByteArrayView text, qsizetype selStart, qsizetype selLength,
                   const QString &what, const FindOptions &options);
