/*
 * Exposes the TextPane to Qt's accessibility framework. A factory, installed once, hands each
 * TextPane a TextPaneAccessible, which answers queries about text, boundaries, selection, caret,
 * geometry and editing. Offsets arrive as ints: positionOf turns them into byte positions in the
 * buffer, and offsetOf turns positions back, both through the pane's UTF-16 index. piece finds the
 * character, word or line around a position, and pieceText steps from it to the neighbouring
 * piece. announce sends events to a listener the program has set, or else to the toolkit.
 */
#include "app/TextPaneAccessible.h"

#include "app/TextPane.h"
#include "core/TextEncoding.h"

#include <limits>
#include <tuple>

namespace
{

// A function-local static, so it exists on first use; an empty function means no listener is set.
std::function<void(QAccessibleEvent *)> &ownListener()
{
    static std::function<void(QAccessibleEvent *)> listener;
    return listener;
}

// Qt asks each installed factory for every object that needs an interface; returning null for
// anything but a TextPane leaves other objects to the other factories.
QAccessibleInterface *paneAccessible(const QString &, QObject *object)
{
    if (auto *pane = qobject_cast<TextPane *>(object))
        return new TextPaneAccessible(pane);
    return nullptr;
}

} // namespace

TextPaneAccessible::TextPaneAccessible(TextPane *pane)
    : QAccessibleWidget(pane, QAccessible::EditableText)
{
}

// Clamps to INT_MAX: an offset of 3,000,000,000 becomes 2,147,483,647.
int TextPaneAccessible::toInterfaceOffset(qsizetype offset)
{
    return int(qMin<qsizetype>(offset, std::numeric_limits<int>::max()));
}

void TextPaneAccessible::install()
{
    // The comma expression runs installFactory while the static is initialised, so only the first
    // call installs the factory.
    static const bool installed = (QAccessible::installFactory(paneAccessible), true);
    Q_UNUSED(installed);
}

bool TextPaneAccessible::announcing()
{
    return ownListener() || QAccessible::isActive();
}

void TextPaneAccessible::announce(QAccessibleEvent *event)
{
    // While a listener is set, events go to it alone and not to the toolkit.
    if (ownListener())
        ownListener()(event);
    else
        QAccessible::updateAccessibility(event);
}

void TextPaneAccessible::setListener(std::function<void(QAccessibleEvent *)> listener)
{
    ownListener() = std::move(listener);
}

TextPane *TextPaneAccessible::pane() const
{
    // widget() is the pane given to the constructor, so the cast holds.
    return static_cast<TextPane *>(widget());
}

void *TextPaneAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextPaneAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Editable, also for the moments the pane is read-only while a file
    // goes in or moves into a new document: the toolkit's AT-SPI bridge
    // sends no change of these states, and a screen reader would keep the
    // pane read-only for good once it heard so (what is typed meanwhile
    // goes nowhere, as the keys are refused).
    state.editable = true;
    state.readOnly = false;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString TextPaneAccessible::text(QAccessible::Text type) const
{
    switch (type) {
    case QAccessible::Name:
        return pane()->accessibleName().isEmpty() ? QStringLiteral("Texte capturé")
                                                  : pane()->accessibleName();
    case QAccessible::Value:
        // Read through the text interface, piece by piece.
        return {};
    default:
        return QAccessibleWidget::text(type);
    }
}

qsizetype TextPaneAccessible::positionOf(int offset) const
{
    // Offset -1 means the buffer's end in bytes. Other offsets are checked against characterCount,
    // and bytePosAt keeps a position between CR and LF: in "a\r\nb", offset 2 gives byte 2, and
    // offset 5 gives -1.
    const qsizetype length = pane()->sci(SCI_GETLENGTH);
    if (offset == -1)
        return length;
    if (offset < 0 || offset > characterCount())
        return -1;
    return pane()->bytePosAt(offset);
}

int TextPaneAccessible::offsetOf(qsizetype position) const
{
    return toInterfaceOffset(pane()->toOffset(position));
}

int TextPaneAccessible::characterCount() const
{
    return toInterfaceOffset(pane()->textLength());
}

QString TextPaneAccessible::text(int startOffset, int endOffset) const
{
    const qsizetype start = positionOf(startOffset);
    const qsizetype end = positionOf(endOffset);
    // Either offset out of range, or the two reversed, gives an empty text.
    if (start < 0 || end < start)
        return {};
    return pane()->range(start, end);
}

bool TextPaneAccessible::piece(qsizetype position, QAccessible::TextBoundaryType type,
                               qsizetype *start, qsizetype *end) const
{
    const TextPane *p = pane();
    const qsizetype length = p->sci(SCI_GETLENGTH);
    switch (type) {
    case QAccessible::CharBoundary:
        // SCI_POSITIONAFTER steps over a whole UTF-8 character, or over both bytes of a CR LF. In
        // "a\r\nb", from the CR at 1 it gives 3, which is cut back to 2; from the LF at 2 it gives
        // 3.
        if (position >= length)
            return false;
        *start = position;
        *end = p->sci(SCI_POSITIONAFTER, position);
        // A CR LF is one character to the component; here each is one.
        if (*end - *start == 2 && p->sci(SCI_GETCHARAT, position) == '\r')
            *end = position + 1;
        return true;
    case QAccessible::WordBoundary:
        // From a word's start to the next one's, as AT-SPI counts words.
        if (position >= length)
            return false;
        std::tie(*start, *end) = p->accessibleWordAt(position);
        // An empty word range is no piece.
        return *end > *start;
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary: {
        // A line with its line break; a paragraph of plain text is a line.
        const long line = p->sci(SCI_LINEFROMPOSITION, position);
        *start = p->sci(SCI_POSITIONFROMLINE, line);
        *end = p->sci(SCI_POSITIONFROMLINE, line + 1);
        return *end > *start || (*start == 0 && length == 0);
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = length;
        return true;
    }
    return false;
}

// Turns a byte range back into interface offsets, and reads its text.
QString TextPaneAccessible::answer(qsizetype start, qsizetype end, int *startOffset,
                                   int *endOffset) const
{
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    return pane()->range(start, end);
}

QString TextPaneAccessible::pieceText(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int step, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const qsizetype position = positionOf(offset);
    if (position < 0)
        return {};
    qsizetype start = position;
    qsizetype end = position;
    const bool found = piece(position, boundaryType, &start, &end);
    if (step > 0 && (!found || !piece(end, boundaryType, &start, &end)))
        return {};
    if (step < 0) {
        // The piece that ends where the one at the offset starts (the end
        // of the text starts nothing: the last piece).
        if (start == 0)
            return {};
        // Steps back one character. If it lands on a CR LF, it takes the LF alone. In "a\r\nb"
        // from start 3, POSITIONBEFORE gives 1 and previous becomes 2; a character boundary then
        // gives the LF, 2..3.
        qsizetype previous = pane()->sci(SCI_POSITIONBEFORE, start);
        if (start - previous == 2 && pane()->sci(SCI_GETCHARAT, previous) == '\r')
            previous = start - 1; // the LF of a CR LF
        if (!piece(previous, boundaryType, &start, &end))
            return {};
    }
    if (step == 0 && !found)
        return {};
    return answer(start, end, startOffset, endOffset);
}

QString TextPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    return pieceText(offset, boundaryType, 0, startOffset, endOffset);
}

QString TextPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return pieceText(offset, boundaryType, -1, startOffset, endOffset);
}

QString TextPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return pieceText(offset, boundaryType, 1, startOffset, endOffset);
}

void TextPaneAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only one selection, index 0, and only a non-empty one; otherwise both offsets are 0.
    if (selectionIndex != 0 || !pane()->hasSelection())
        return;
    *startOffset = offsetOf(pane()->sci(SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(pane()->sci(SCI_GETSELECTIONEND));
}

int TextPaneAccessible::selectionCount() const
{
    return pane()->hasSelection() ? 1 : 0;
}

void TextPaneAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TextPaneAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection to the caret, which stays where it is.
    if (selectionIndex == 0)
        pane()->sci(SCI_SETEMPTYSELECTION, pane()->sci(SCI_GETCURRENTPOS));
}

void TextPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const qsizetype start = positionOf(startOffset);
    const qsizetype end = positionOf(endOffset);
    // start becomes the anchor and end the caret, so a reversed pair selects backwards.
    if (selectionIndex == 0 && start >= 0 && end >= 0)
        pane()->sci(SCI_SETSEL, start, end);
}

int TextPaneAccessible::cursorPosition() const
{
    return offsetOf(pane()->sci(SCI_GETCURRENTPOS));
}

void TextPaneAccessible::setCursorPosition(int position)
{
    const qsizetype at = positionOf(position);
    // SCI_GOTOPOS moves the caret there with nothing selected, and scrolls it into view.
    if (at >= 0)
        pane()->sci(SCI_GOTOPOS, at);
}

QRect TextPaneAccessible::characterRect(int offset) const
{
    const qsizetype position = positionOf(offset);
    if (position < 0)
        return {};
    // The pane gives viewport coordinates; shifting them by the viewport's screen origin gives the
    // global ones the interface wants.
    return pane()->characterRect(position).translated(
        pane()->viewport()->mapToGlobal(QPoint(0, 0)));
}

int TextPaneAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint at = pane()->viewport()->mapFromGlobal(point);
    // The component answers -1 when the point is not close to a character, and that is passed on
    // as -1.
    const long position = pane()->sci(SCI_CHARPOSITIONFROMPOINTCLOSE, at.x(), at.y());
    return position < 0 ? -1 : offsetOf(position);
}

void TextPaneAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const qsizetype start = positionOf(startIndex);
    const qsizetype end = positionOf(endIndex);
    // SCI_SCROLLRANGE takes the secondary position first. Passing the start second makes it the
    // one kept visible when both cannot fit.
    if (start >= 0 && end >= 0)
        pane()->sci(SCI_SCROLLRANGE, end, start);
}

// Every offset reports one run covering the whole text, with no attributes.
QString TextPaneAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One look for the whole text.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void TextPaneAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextPaneAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void TextPaneAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const qsizetype start = positionOf(startOffset);
    const qsizetype end = positionOf(endOffset);
    // Refused while read-only, as during a load or rebuild, even though state() always reports the
    // pane as editable.
    if (pane()->isReadOnly() || start < 0 || end < start)
        return;
    // An edit as typed: undone with Ctrl+Z, line breaks made CR LF.
    const QByteArray bytes = toCrLf(text).toUtf8();
    TextPane *p = pane();
    // The target range lets the replacement go in without touching the selection. The explicit
    // byte count means the text need not end in a NUL.
    p->sci(SCI_SETTARGETRANGE, start, end);
    p->sci(SCI_REPLACETARGET, bytes.size(), reinterpret_cast<long>(bytes.constData()));
}
