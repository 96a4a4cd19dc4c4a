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
    // Selects from start to end; the caret stands at the end of the
    // selection and is scrolled into view.
    virtual void selectBytes(qsizetype start, qsizetype end) = 0;
    // Scrolls the text from start into view, from the left edge when its
    // line up to start fits in the pane.
    virtual void showFromByte(qsizetype start) = 0;
    // Inserts at the start or the end without taking the caret, the
    // selection or the view from the text they stand at.
    virtual void insertAside(const QByteArray &utf8, bool atStart) = 0;
};

// Adds one text taken from the clipboard to the pane: at the end, or at the
// start when InsertAtStart is 1, joined to earlier text by the separator,
// and selects it with the text's beginning in view; but while the user is
// at work in the pane (besideUser), aside, so that their next key goes where
// they were. A repeat of the last capture is dropped, and so is everything
// while capture is off. Returns exactly what was inserted (the text with its
// joint), or nothing when the pane did not change.
// copied: UTF-8 with CR LF line breaks (copyForPane).
std::optional<QByteArray> insertCapture(MainState &state, CapturePane &pane,
                                        const QByteArray &copied, bool besideUser = false);

// The separator that the separator file gives: CR LF, its first line, CR LF.
// With no readable file, or an empty first line, one blank line (CR LF CR LF).
QString separatorFromFile(const QString &path);

// The text that files dropped on the window put on the clipboard: their names
// without folders, one per line (CR LF between, none after the last). A line
// end inside a name is shown as '?'.
QString droppedFileList(const QStringList &paths);
