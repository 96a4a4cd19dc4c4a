#pragma once

#include <QByteArray>
#include <QString>

// The capture file changed by another program (a script's >>, an editor,
// another computer's captures brought by a sync tool) while the pane holds
// the program's side of it: the two are merged, never chosen between.
//
// The ancestor is the text the program last read from the file or wrote to
// it; the pane and the file as they stand now are the two sides. What the
// file gained before or after the ancestor goes to the pane at that place,
// whatever the pane's own changes. Otherwise the sides are merged line by
// line, and where both changed the same lines both versions are kept, the
// pane's first (the union rule: nothing is dropped, a line may stand
// twice).
struct RecordMerge {
    enum class Kind {
        Unchanged, // the pane stays as it is
        Additions, // atStart and atEnd go around the pane's text
        Whole,     // the pane's text becomes whole
    };
    Kind kind = Kind::Unchanged;
    QByteArray atStart, atEnd;
    QByteArray whole;
    // The same lines were changed on both sides, and both are in the
    // result.
    bool bothChanged = false;
    // The file lacks some of the result: it is to be written again.
    bool fileBehind = false;
};

RecordMerge mergeRecord(const QByteArray &ancestor, const QByteArray &pane, const QByteArray &file);

// Two versions of the file whose common ancestor nobody kept (a sync tool's
// conflict copy beside the file): what they share, their common start and
// their common end, in whole lines, stands for it.
QByteArray sharedAncestor(const QByteArray &one, const QByteArray &other);

// A sync tool's conflict copy of the capture file merged into the pane. Both
// are lists of captures joined by joint (the separator): the copy's
// captures that the pane lacks (as many times as the copy has them more)
// are added, in the copy's order, at the end of the pane's text, or at its
// start when captures go there. Nothing of either is dropped. Returns the
// pane's text unchanged when the copy brings nothing.
QByteArray mergeCaptures(const QByteArray &pane, const QByteArray &copy, const QByteArray &joint,
                         bool atStart);

// Whether a file of the capture file's folder is a sync tool's conflict
// copy of it: Syncthing's "<name>.sync-conflict-<date>-<time>-<device><ext>".
bool isConflictCopy(const QString &copyName, const QString &fileName);
