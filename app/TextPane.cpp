#include "TextPane.h"

#include "OwnClipboard.h"
#include "TextEncoding.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace
{

// The document separates blocks with U+2029; the pane's text uses CR LF.
// Both conversions run in one pass (QString::replace grows its result piece
// by piece, which costs seconds on a pane of many megabytes).
QString fromDoc(const QString &raw)
{
    const qsizetype breaks = raw.count(QChar::ParagraphSeparator);
    if (breaks == 0)
        return raw;
    QString text(raw.size() + breaks, Qt::Uninitialized);
    QChar *out = text.data();
    const QStringView in(raw);
    qsizetype from = 0;
    for (qsizetype at; (at = in.indexOf(QChar::ParagraphSeparator, from)) >= 0; from = at + 1) {
        std::copy(in.data() + from, in.data() + at, out);
        out += at - from;
        *out++ = u'\r';
        *out++ = u'\n';
    }
    std::copy(in.data() + from, in.data() + in.size(), out);
    return text;
}

QString toDoc(const QString &crlf)
{
    if (!crlf.contains(u'\r'))
        return crlf;
    QString text(crlf.size(), Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *in = crlf.constData();
    const qsizetype n = crlf.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!(in[i] == u'\r' && i + 1 < n && in[i + 1] == u'\n'))
            *out++ = in[i];
    }
    text.truncate(out - text.constData());
    return text;
}

// The theme's counterpart of each system colour, by its index.
QPalette::ColorRole systemColorRole(int index)
{
    switch (index) {
    case 5: // window
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 7:  // menu text
    case 19: // inactive caption text
        return QPalette::WindowText;
    case 9:  // caption text
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 2:  // active caption
    case 13: // highlight
    case 27: // active caption gradient
    case 29: // menu highlight
        return QPalette::Highlight;
    case 15: // button face
        return QPalette::Button;
    case 18: // button text
        return QPalette::ButtonText;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 20: // button highlight
        return QPalette::Light;
    case 22: // 3-D light
        return QPalette::Midlight;
    case 0:  // scroll bar
    case 3:  // inactive caption
    case 12: // application workspace
    case 16: // button shadow
    case 28: // inactive caption gradient
        return QPalette::Mid;
    case 6:  // window frame
    case 21: // 3-D dark shadow
        return QPalette::Shadow;
    case 23: // tool tip text
        return QPalette::ToolTipText;
    case 24: // tool tip background
        return QPalette::ToolTipBase;
    case 26: // hot-tracked item
        return QPalette::Link;
    default: // desktop, menu, borders, menu bar
        return QPalette::Window;
    }
}

QColor resolveColor(qint32 value, const QPalette &theme)
{
    if (ColorValue::isSystem(value))
        return theme.color(systemColorRole(ColorValue::systemIndex(value)));
    return QColor(ColorValue::toRgb(value));
}

} // namespace

TextPane::TextPane(QWidget *parent) : QPlainTextEdit(parent) {}

void TextPane::setFontColor(qint32 value)
{
    textColorValue = value;
    applyColors();
}

void TextPane::setBackColor(qint32 value)
{
    backColorValue = value;
    applyColors();
}

void TextPane::applyColors()
{
    const QPalette theme = QApplication::palette(this);
    QPalette colors = palette();
    colors.setColor(QPalette::Text, resolveColor(textColorValue, theme));
    colors.setColor(QPalette::Base, resolveColor(backColorValue, theme));
    applyingColors = true;
    setPalette(colors);
    applyingColors = false;
}

void TextPane::changeEvent(QEvent *event)
{
    // The desktop's theme changed: system colours take its new values.
    if (event->type() == QEvent::ApplicationPaletteChange && !applyingColors)
        applyColors();
    QPlainTextEdit::changeEvent(event);
}

QString TextPane::text() const
{
    return fromDoc(document()->toRawText());
}

void TextPane::setText(const QString &text)
{
    setPlainText(toDoc(text));
}

bool TextPane::isEmpty() const
{
    return document()->isEmpty();
}

qsizetype TextPane::textLength() const
{
    const QTextDocument *doc = document();
    return qsizetype(doc->characterCount() - 1) + (doc->blockCount() - 1);
}

qsizetype TextPane::selStart() const
{
    return toOffset(textCursor().selectionStart());
}

qsizetype TextPane::selLength() const
{
    const QTextCursor c = textCursor();
    return toOffset(c.selectionEnd()) - toOffset(c.selectionStart());
}

QString TextPane::selText() const
{
    return fromDoc(textCursor().selectedText());
}

void TextPane::setSelStart(qsizetype start)
{
    select(start, 0);
}

void TextPane::setSelLength(qsizetype length)
{
    select(selStart(), length);
}

void TextPane::select(qsizetype start, qsizetype length)
{
    QTextCursor c = textCursor();
    c.setPosition(toDocPos(start));
    c.setPosition(toDocPos(start + length), QTextCursor::KeepAnchor);
    setTextCursor(c);
    ensureCursorVisible();
}

void TextPane::insertAtEnd(const QString &text)
{
    insertWithoutUndo(text, QTextCursor::End);
}

void TextPane::insertAtStart(const QString &text)
{
    insertWithoutUndo(text, QTextCursor::Start);
}

void TextPane::insertWithoutUndo(const QString &text, QTextCursor::MoveOperation where)
{
    // A capture is not an edit to undo, and the undo history would keep a
    // copy of every capture for the whole run. As when the whole text is
    // set, the history starts again afterwards.
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.movePosition(where);
    c.insertText(toDoc(text));
    doc->setUndoRedoEnabled(true);
}

QStringList TextPane::lines() const
{
    QStringList result;
    const QTextDocument *doc = document();
    const bool wrapped = lineWrapMode() != NoWrap;
    auto *layout = qobject_cast<QPlainTextDocumentLayout *>(doc->documentLayout());
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString blockText = b.text();
        if (wrapped && layout) {
            layout->ensureBlockLayout(b);
            const QTextLayout *lines = b.layout();
            if (lines && lines->lineCount() > 1) {
                for (int i = 0; i < lines->lineCount(); ++i) {
                    const QTextLine line = lines->lineAt(i);
                    result.append(
                        blockText.mid(line.textStart(), qMin(line.textLength(), kMaxLineLength)));
                }
                continue;
            }
        }
        result.append(blockText.left(kMaxLineLength));
    }
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

int TextPane::toDocPos(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    const QTextDocument *doc = document();
    // Block k starts at offset position(k) + k: each earlier break counts two.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + qsizetype(mid) <= offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    const qsizetype inBlock = offset - (b.position() + qsizetype(lo));
    return b.position() + int(qMin(inBlock, qsizetype(b.length() - 1)));
}

qsizetype TextPane::toOffset(int pos) const
{
    return pos + qsizetype(document()->findBlock(pos).blockNumber());
}

QString TextPane::selectionForClipboard() const
{
    // Taken raw: the document's plain-text export would turn no-break
    // spaces into spaces. Other programs expect LF line ends.
    QString text = textCursor().selectedText();
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

QMimeData *TextPane::createMimeDataFromSelection() const
{
    return newOwnMimeData(selectionForClipboard());
}

void TextPane::insertFromMimeData(const QMimeData *source)
{
    // Pasted or dropped text: every line end becomes one line break.
    if (!source || !source->hasText())
        return;
    QTextCursor c = textCursor();
    c.insertText(toDoc(toCrLf(source->text())));
    setTextCursor(c);
    ensureCursorVisible();
}

bool TextPane::event(QEvent *event)
{
    // The short cuts of the window's enabled commands come before the
    // pane's own keys: Ctrl+C runs the window's copy command, and so on.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *action : window()->actions()) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QPlainTextEdit::event(event);
}

void TextPane::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    emit mouseMoved(event->buttons(), event->modifiers());
}

void TextPane::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    emit mouseReleased();
}
