#pragma once

#include "core/Capture.h"
#include "core/CaptureFileLoader.h"
#include "core/CaptureFileStore.h"
#include "core/FontSpec.h"
#include "core/TextSearch.h"
#include "core/Utf16Index.h"

#include <ScintillaEditBase.h>

#include <QClipboard>

namespace Scintilla
{
class ILoader;
}
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The text pane on Scintilla, an editing component made for big documents:
// the text is kept as UTF-8 with CR LF line ends, and captures are inserted
// where they go without touching the rest. An index of its own, made as the
// text is read and kept up to date by each change, finds the offsets in
// UTF-16 units that assistive technologies are told of (a line break
// counting two) reading at most a stretch of the text. It looks
// and acts like a plain text box: no margins, styling or folding, and only a
// plain text box's keys. A line that holds right-to-left text (Arabic,
// Hebrew) is laid out by Qt's text layout, left to right with the runs of
// the bidirectional algorithm, for its drawing, caret, clicks and
// selection. Whatever the pane puts on the clipboard is marked as its own.
class TextPane : public ScintillaEditBase, public CapturePane, public PaneText
{
    Q_OBJECT

public:
    // Longest text read from one entry of the line list.
    static constexpr int kMaxLineLength = 4096;
    // Documents up to this size have 4-byte positions, whose line index is
    // lighter and faster; bigger ones the large-text form. What is left
    // below 2 GiB is room for the pane to grow by any one change before it
    // moves into a large-text document.
    static inline qsizetype SmallDocumentBytes = (qsizetype(3) << 29) - 1;

    explicit TextPane(QWidget *parent = nullptr);
    // Waits for a rebuild under way.
    ~TextPane() override;

    // The whole text, line breaks CR LF.
    QString text() const;
    // Replaces the whole text (line breaks CR LF) as a load: no undo step.
    void setText(const QString &text);
    // The same with the text's bytes (UTF-8, line breaks CR LF); whether
    // they all went in.
    bool setBytes(const QByteArray &bytes);
    // A document filled off the window's thread (UTF-8, line breaks CR
    // LF): made on the window's thread, filled from one other thread at a
    // time, then taken in by the pane.
    class Document;
    std::unique_ptr<Document> newDocument(qsizetype expectedSize);
    // A load: the pane empties and is read-only until it takes the
    // document filled meanwhile (none: it stays empty).
    void beginLoad();
    void endLoad(std::unique_ptr<Document> document);
    bool isEmpty() const;
    bool hasSelection() const;
    qsizetype textLength() const;
    qsizetype byteLength() const override;
    void appendBytes(qsizetype from, qsizetype to, QByteArray &into) const override;
    // The whole text's bytes.
    QByteArray bytes() const;

    qsizetype selStart() const;
    qsizetype selLength() const;
    QString selText() const;
    void setSelStart(qsizetype start);   // caret there, nothing selected
    void setSelLength(qsizetype length); // from the selection start, cut at the end
    void select(qsizetype start, qsizetype length);
    void selectBytes(qsizetype start, qsizetype end);
    void selectCapture(qsizetype start, qsizetype end) override;
    void showFromByte(qsizetype start) override;
    void insertAside(const QByteArray &utf8, bool atStart) override;
    // A position in the text that went before from..to stays, one after it
    // moves with it, one inside it goes to from; at the start, the text
    // already there counts as after.
    void replaceAside(qsizetype from, qsizetype to, const QByteArray &bytes) override;

    // Empties the pane as an edit the user can undo.
    void clear();

    // The position units UTF-16 units after pos, counted along the text.
    qsizetype bytePosAfter(qsizetype pos, qsizetype units) const;
    // The caret at pos, nothing selected.
    void setCaret(qsizetype pos) { selectBytes(pos, pos); }
    qsizetype caret() const;
    // Where Ctrl+Right (forward) or Ctrl+Left goes from pos, by the words of
    // its line; from a line's end to the next line's start, from a line's
    // start to the previous line's end.
    qsizetype wordStop(qsizetype pos, bool forward) const;
    // What a double-click on the character at pos selects (see WordStops).
    std::pair<qsizetype, qsizetype> wordAt(qsizetype pos) const;
    // The word at pos as assistive technologies count them, in its line; a
    // line's last word runs to the next line's start (its line break too).
    std::pair<qsizetype, qsizetype> accessibleWordAt(qsizetype pos) const;
    // Where the selection starts and ends, in bytes.
    qsizetype selStartByte() const;
    qsizetype selEndByte() const;

    // The pane's text moved into a new document away from the window's
    // thread (in the large-text form when the text needs it); the pane is
    // read-only meanwhile, and the undo history starts again. Finishing
    // waits for it. The document is made for the text and more bytes.
    void rebuild(qsizetype more = 0);
    void finishRebuild();
    bool isRebuilding() const { return rebuilding != nullptr; }
    bool isLargeDocument() const;

    // Room for that many more bytes, reserved at once: the component grows a
    // full buffer by copying the whole text into a larger one.
    void reserve(qsizetype more);

    // Captures: inserted with no undo step (the history starts again), also
    // into a pane that is read-only to the user.
    void insertAtEnd(const QByteArray &utf8) override;
    void insertAtStart(const QByteArray &utf8) override;

    // One entry per line of text, or per displayed line while wrapping;
    // no entry for a last empty line; each at most kMaxLineLength long.
    // Read line by line from the buffer.
    QStringList lines() const;

    // Words wrap at the pane's width ("Retour à la ligne").
    bool wrapped() const;
    void setWrapped(bool wrap);

    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    bool isUndoAvailable() const;
    // The editing commands, as their keys run them.
    void undo();
    void redo();
    void cut();
    void copy();
    // Pasted text: every line end becomes CR LF.
    void paste();
    void selectAll();

    // Where the character at a position is drawn, in the viewport's
    // coordinates: the screen's stretch its glyphs cover, which for text
    // written right to left runs the other way from its position.
    QRect characterRect(qsizetype position) const;

    // The pane's font, for its text.
    void setFont(const QFont &font);

    // The text and background colours as colour values (ColorValue); a
    // system colour follows the desktop's theme.
    qint32 fontColor() const { return textColorValue; }
    void setFontColor(qint32 value);
    qint32 backColor() const { return backColorValue; }
    void setBackColor(qint32 value);

    // The pane's font and colours, as the settings file stores them, and
    // back. fontSpec takes the font from font, the colours from the pane; a
    // weight between regular and bold becomes one of the two, as the
    // settings file keeps only those.
    FontSpec fontSpec(const QFont &font) const;
    FontSpec fontSpec() const { return fontSpec(font()); }
    void setFontSpec(const FontSpec &fontSpec);

    // The next occurrence of what from the selection (see findNext),
    // searched in the buffer where it lies: its position, or -1.
    qsizetype find(const QString &what, const FindOptions &options) const;

    // The selection as the pane puts it on the clipboard (LF line ends).
    QString selectionForClipboard() const;

    // Conversions between CR LF offsets (UTF-16 units) and positions in the
    // buffer (bytes). An offset inside a CR LF or a character, or past the
    // end, falls on the nearest position before it.
    qsizetype toBytePos(qsizetype offset) const;
    qsizetype toOffset(qsizetype bytePos) const;
    // The same, except that an offset between a CR and its LF is the
    // position between them.
    qsizetype bytePosAt(qsizetype offset) const;

signals:
    // The text is about to change from position on: typed, pasted, cut,
    // captured, loaded.
    void changing(qsizetype position);
    // An edit was undone or redone with the keyboard.
    void undoneOrRedone();
    // The mouse moved over the pane, or a button was released on it.
    void mouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void mouseReleased();
    // A rebuild ended.
    void rebuilt();
    // The selection or the caret moved.
    void selectionChanged();

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool loading = false; // between beginLoad and endLoad
    friend class TextPaneAccessible;

    struct Rebuild;
    std::unique_ptr<Rebuild> rebuilding;
    void takeRebuilt();
    // The text's offsets in UTF-16 units.
    Utf16Index offsets;
    Utf16Index::Reader reader() const;

    // Takes a document filled off the window's thread, with its offsets.
    void adopt(Document &document);
    void adoptDocument();
    // Calls step(start, bytes, length) for the bytes from from to to, in
    // one or two spans, until it answers false.
    template <typename Step> void spans(qsizetype from, qsizetype to, Step step) const;
    qsizetype unitsBetween(qsizetype from, qsizetype to) const;
    // The position units UTF-16 units after pos, or before the character
    // they end inside; the end at most.
    qsizetype unitsOn(qsizetype pos, qsizetype units) const;
    qsizetype outOfCrLf(qsizetype pos) const;
    // What ask(stops, unit) answers of the word stops around pos, in bytes:
    // asked of a stretch of pos's line (unit: pos in its UTF-16 units),
    // wider each time it has no answer. ask answers a range of units (a
    // move: an empty one).
    template <typename Ask> std::pair<qsizetype, qsizetype> askWords(qsizetype pos, Ask ask) const;
    // Ctrl+Left, Ctrl+Right, with Shift or not; Ctrl+Backspace, Ctrl+Delete.
    void moveByWord(bool forward, bool extend);
    void deleteWord(bool forward);
    // PageDown, PageUp, with Shift or not.
    void moveByPage(bool down, bool extend);

    sptr_t sci(unsigned int message, uptr_t wParam = 0, sptr_t lParam = 0) const;
    void replaceWithoutUndo(qsizetype from, qsizetype to, const QByteArray &bytes);
    // Text the user puts in place of the selection, as one edit to undo.
    void replaceSelection(const QByteArray &bytes);
    void pasteFrom(QClipboard::Mode mode);
    // Room in the document for that many more bytes: past what 4-byte
    // positions hold, the pane moves into a large-text document first.
    void makeRoomFor(qsizetype more);
    // Where the row on which position is drawn starts and ends (a line, or
    // a row of a wrapped one), and the first position after from drawn on
    // that row of its line or below (its first row drawn at y0, each height
    // high).
    std::pair<qsizetype, qsizetype> rowOf(qsizetype position) const;
    qsizetype firstOnRow(qsizetype from, qsizetype end, long y0, long height, long row) const;
    void markCopyAsOwn(QMimeData *data) const;
    QString range(qsizetype from, qsizetype to) const;
    void noteChangeForAccessibility(qsizetype position, bool inserting, qsizetype length);
    void announceChanges();
    void announceCaret();
    void applyColors();
    void keepPlainTextKeys();
    // The component command bound to a key, or 0.
    static int commandOf(QKeyCombination key);

    qint32 textColorValue = ColorValue::WindowText;
    qint32 backColorValue = ColorValue::Window;
    bool applyingColors = false;

    // Edits told to assistive technologies once done, and the caret and
    // selection they were last told of.
    struct PendingChange {
        bool inserting;
        qsizetype position;
        qsizetype length;
        qsizetype offset;
        QString removed;
    };
    std::vector<PendingChange> pendingChanges;
    qsizetype announcedCaret = -1;
    std::pair<qsizetype, qsizetype> announcedSelection{-1, -1};
};

class TextPane::Document : public PieceSink
{
public:
    // While set, documents take no text: the tests see a load or a rebuild
    // under way for as long as they need.
    static inline std::atomic<bool> Held = false;

    ~Document() override;
    // From any one thread at a time, until the pane takes it.
    bool add(QByteArrayView piece) override;
    // It takes no more text, from now on: a load given up.
    void abandon() { abandoned = true; }

private:
    friend class TextPane;
    // Made on the thread that fills it, with room for that many bytes.
    Document(qsizetype room, long options);
    bool made();
    // The component's document, for an editor to take (none: no memory).
    void *take();
    Scintilla::ILoader *loader = nullptr; // the component's
    std::unique_ptr<ScintillaEditBase> maker;
    qsizetype room = 0;
    long options = 0;
    std::atomic<bool> abandoned = false;
    Utf16Index offsets; // made as it fills
};
