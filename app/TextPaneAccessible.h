#pragma once

#include <QAccessibleWidget>
#include <functional>

class TextPane;

// What assistive technologies (a screen reader) know of the pane: an
// editable text of many lines named "Texte capturé", read, searched by
// character, word and line, selected and edited through offsets in UTF-16
// units with a line break counting two (CR LF), as the rest of the program
// counts. Every answer goes through the pane's index of offsets: nothing
// walks the whole text, and the whole text is never handed over as the
// value.
class TextPaneAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit TextPaneAccessible(TextPane *pane);

    // Makes the pane described by this interface (the editing component
    // has none of its own).
    static void install();

    // Whether the pane tells of its changes: while an assistive technology
    // listens, or a listener of the program's own (its tests: the toolkit
    // passes nothing on where no assistive technology can listen).
    static bool announcing();
    static void announce(QAccessibleEvent *event);
    static void setListener(std::function<void(QAccessibleEvent *)> listener);

    // An offset of the pane as the interface counts (an int: past 2^31
    // units, the last one it can name).
    static int toInterfaceOffset(qsizetype offset);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    // Text
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // Editable text
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    TextPane *pane() const;
    // The buffer position of an offset (-1: the end), or -1 when out of
    // range; and back.
    qsizetype positionOf(int offset) const;
    int offsetOf(qsizetype position) const;
    // The piece of this kind around position, as buffer positions; false
    // when there is none.
    bool piece(qsizetype position, QAccessible::TextBoundaryType type, qsizetype *start,
               qsizetype *end) const;
    QString answer(qsizetype start, qsizetype end, int *startOffset, int *endOffset) const;
    // The piece at the offset (step 0), or the one before (-1) or after
    // (1) it.
    QString pieceText(int offset, QAccessible::TextBoundaryType boundaryType, int step,
                      int *startOffset, int *endOffset) const;
};
