#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct MainState;

// What a capture needs of the text pane, which holds its text as UTF-8
// with CR LF line breaks: positions here count its bytes.
class CapturePane
{
public:
    virtual ~CapturePane() = default;
    virtual qsizetype byteLength() const = 0;
    virtual void insertAtEnd(const QByteArray &utf8) = 0;
    virtual void insertAtStart(const QByteArray &utf8) = 0;
    // Selects a capture, from start to end; the caret stands at the end of
    // the selection and is scrolled into view. It does not become the
    // primary selection (X11): the program it was copied in keeps that.
    virtual void selectCapture(qsizetype start, qsizetype end) = 0;
    // Scrolls the text from start into view, from the left edge when its
    // line up to start fits in the pane.
    virtual void showFromByte(qsizetype start) = 0;
    // Inserts at the start or the end without taking the caret, the
    // selection or the view from the text they stand at.
    virtual void insertAside(const QByteArray &utf8, bool atStart) = 0;
};

// What one text taken from the clipboard adds to the pane: the text joined
// to earlier text by the separator, at the end, or at the start when
// InsertAtStart is 1.
struct CaptureInsertion {
    QByteArray bytes;     // what goes in, joint included
    bool atStart = false; // at the pane's start, else at its end
    // The joint's bytes: after the text at the start, before it at the end.
    qsizetype jointSize = 0;
};

// Decides what a copied text adds to a pane of paneBytes bytes, and notes
// it as the last capture: nothing for a repeat of the last capture, nor
// while capture is off. copied: UTF-8 with CR LF line breaks (copyForPane);
// digest: its digest when one was made with it (else 0). Where both it and
// the last capture have one, they tell a repeat without the bytes being
// compared: a large repeat costs nothing here.
std::optional<CaptureInsertion> planCapture(MainState &state, qsizetype paneBytes,
                                            const QByteArray &copied, std::size_t digest = 0);

// Shows a capture that went in at byte position at: the copied text
// selected (with its joint, at the end) and its beginning in view.
void showCapture(CapturePane &pane, const CaptureInsertion &insertion, qsizetype at);

// Puts a planned capture into the pane and shows it; but while the user is
// at work in the pane (besideUser), aside, so that their next key goes
// where they were.
void placeCapture(CapturePane &pane, const CaptureInsertion &insertion, bool besideUser);

// Adds one text taken from the clipboard to the pane: planCapture, then
// placeCapture. Returns what was inserted, or nothing when the pane did
// not change.
std::optional<CaptureInsertion> insertCapture(MainState &state, CapturePane &pane,
                                              const QByteArray &copied, bool besideUser = false);

// The separator that the separator file gives: CR LF, its first line, CR LF.
// With no readable file, or an empty first line, one blank line (CR LF CR LF).
QString separatorFromFile(const QString &path);

// The text that files dropped on the window put on the clipboard: their names
// without folders, one per line (CR LF between, none after the last). A line
// end inside a name is shown as '?'.
QString droppedFileList(const QStringList &paths);

// What a screen reader is told of a capture: "Capturé : " and its first
// words (at most kHeadlineWords, or kHeadlineLength characters, "…" where
// cut), its spaces and line breaks each told as one space. Reads only the
// capture's first bytes.
constexpr int kHeadlineWords = 8;
constexpr int kHeadlineLength = 60;
QString captureHeadline(QByteArrayView copied);
