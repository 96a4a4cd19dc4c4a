#include "app/TextPane.h"

#include "app/TextPaneAccessible.h"

#include "core/ClipboardMarks.h"
#include "core/PaneColors.h"
#include "core/TextEncoding.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <Qsci/qscicommandset.h>
#include <atomic>
#include <thread>

namespace
{

constexpr int kUtf16Index = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16;

} // namespace

// The component's loader, which fills a document away from the window's
// thread, as the component declares it (its header is not installed):
// these three methods, in this order, and its name, which the document's
// type information carries.
class ILoader
{
public:
    virtual int Release() = 0;
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;
};

namespace
{

long documentOptions(qsizetype size)
{
    return QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE |
           (size > TextPane::SmallDocumentBytes ? QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE
                                                : 0);
}

// Room for a text of that size with some to spare for the captures to
// come, reserved at once: the component grows a full buffer by copying the
// whole text into a larger one, also when the room left just equals what
// goes in.
qsizetype roomFor(qsizetype size)
{
    return size + size / 16 + (1 << 20);
}

// Edits longer than this are told to assistive technologies without
// their text: loading the file or "Nouveau" is not read out.
constexpr qsizetype kAnnouncedLength = 64 * 1024;

// What the pane puts on the clipboard: other programs expect LF line ends.
QString withLfLineEnds(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

// The pane's text, read where it lies on another thread into a new
// document: the pane is read-only meanwhile, and nothing else changes it.
struct TextPane::Rebuild {
    std::unique_ptr<Document> document;
    QByteArrayView text; // the buffer's gap at its end, so that no reading moves it
    std::thread thread;
    std::atomic<bool> done = false;
    bool whole = false;
    bool wasReadOnly = false;
};

TextPane::Document::Document(ILoader *loader) : loader(loader) {}

TextPane::Document::Document(qsizetype room, long options)
    : maker(std::make_unique<QsciScintillaBase>()), room(room), options(options)
{
}

TextPane::Document::~Document()
{
    if (loader)
        loader->Release();
}

bool TextPane::Document::made()
{
    // Made by an editor of its own, never shown, that nothing else uses
    // meanwhile: making one touches only the document and the maker's
    // folding state.
    if (!loader) {
        try {
            loader = reinterpret_cast<ILoader *>(
                maker->SendScintilla(SCI_CREATELOADER, static_cast<unsigned long>(room), options));
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    return loader != nullptr;
}

bool TextPane::Document::add(QByteArrayView piece)
{
    while (Held && !abandoned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !abandoned && made() && loader->AddData(piece.data(), piece.size()) == 0;
}

void *TextPane::Document::take()
{
    return made() ? loader->ConvertToDocument() : nullptr;
}

TextPane::TextPane(QWidget *parent) : QsciScintilla(parent)
{
    TextPaneAccessible::install();

    // A document without styling bytes (half the memory of a styled one).
    const long document = sci(SCI_CREATEDOCUMENT, 0, documentOptions(0));
    sci(SCI_SETDOCPOINTER, 0, document);
    sci(SCI_RELEASEDOCUMENT, 0, document);
    adoptDocument();
    followAssistiveTechnology();
    connect(TextPaneAccessible::listeners(), &AccessibilityListeners::changed, this,
            &TextPane::followAssistiveTechnology);
    // Only the notices that the text is about to change: the component's
    // accessibility layer counts every character up to each insertion or
    // deletion it is told of.
    sci(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    // No styles to give: the text is marked styled as soon as asked, so that
    // nothing is asked again.
    // (The position the notice carries is cut to 32 bits: the whole rest
    // of the text is marked, which costs nothing without styling bytes.)
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this] {
        const long styled = sci(SCI_GETENDSTYLED);
        sci(SCI_STARTSTYLING, styled);
        sci(SCI_SETSTYLING, sci(SCI_GETLENGTH) - styled, 0);
    });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int cutPosition, int type, const char *, int length) {
                if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
                    return;
                // The notice cuts the position to 32 bits: whole below 4 GiB,
                // past that taken as the start.
                const long size = sci(SCI_GETLENGTH);
                const qsizetype position =
                    size < (qsizetype(1) << 32) ? qsizetype(quint32(cutPosition)) : 0;
                noteChangeForAccessibility(position, type & SC_MOD_BEFOREINSERT, length);
                emit changing(position);
                // A pane outgrowing 4-byte positions moves into a large-text
                // document, once the change is made.
                if ((type & SC_MOD_BEFOREINSERT) && !isLargeDocument() &&
                    size + length > SmallDocumentBytes)
                    QTimer::singleShot(0, this, [this] { rebuild(); });
            });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &TextPane::announceCaret);

    // A plain text box: no margins, caret line, folding, indentation help,
    // brace marks or menu of its own.
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    // The text keeps off the edges as in a plain text box.
    sci(SCI_SETMARGINLEFT, 0, 4);
    sci(SCI_SETMARGINRIGHT, 0, 4);
    setCaretLineVisible(false);
    setAutoIndent(false);
    setBraceMatching(NoBraceMatch);
    setFolding(NoFoldStyle);
    sci(SCI_USEPOPUP, SC_POPUP_NEVER);
    sci(SCI_SETSCROLLWIDTH, 1);
    sci(SCI_SETSCROLLWIDTHTRACKING, 1);
    keepPlainTextKeys();
    applyColors();
}

TextPane::~TextPane()
{
    if (rebuilding)
        rebuilding->thread.join();
}

long TextPane::sci(unsigned int message, unsigned long wParam, long lParam) const
{
    return SendScintilla(message, wParam, lParam);
}

void TextPane::keepPlainTextKeys()
{
    // Scintilla's own key map is a programmer's editor's (Ctrl+D duplicates
    // a line, Ctrl+L cuts one, Ctrl+U lowers the case...): it is cut down to
    // the keys of a plain text box.
    using C = QsciCommand;
    const int ctrl = Qt::CTRL, shift = Qt::SHIFT;
    const QList<std::tuple<C::Command, int, int>> wanted = {
        {C::CharLeft, Qt::Key_Left, 0},
        {C::CharLeftExtend, shift | Qt::Key_Left, 0},
        {C::CharRight, Qt::Key_Right, 0},
        {C::CharRightExtend, shift | Qt::Key_Right, 0},
        {C::WordLeft, ctrl | Qt::Key_Left, 0},
        {C::WordLeftExtend, ctrl | shift | Qt::Key_Left, 0},
        {C::WordRight, ctrl | Qt::Key_Right, 0},
        {C::WordRightExtend, ctrl | shift | Qt::Key_Right, 0},
        {C::LineUp, Qt::Key_Up, 0},
        {C::LineUpExtend, shift | Qt::Key_Up, 0},
        {C::LineDown, Qt::Key_Down, 0},
        {C::LineDownExtend, shift | Qt::Key_Down, 0},
        {C::LineScrollUp, ctrl | Qt::Key_Up, 0},
        {C::LineScrollDown, ctrl | Qt::Key_Down, 0},
        {C::ParaUpExtend, ctrl | shift | Qt::Key_Up, 0},
        {C::ParaDownExtend, ctrl | shift | Qt::Key_Down, 0},
        {C::HomeWrap, Qt::Key_Home, 0},
        {C::HomeWrapExtend, shift | Qt::Key_Home, 0},
        {C::LineEndWrap, Qt::Key_End, 0},
        {C::LineEndWrapExtend, shift | Qt::Key_End, 0},
        {C::DocumentStart, ctrl | Qt::Key_Home, 0},
        {C::DocumentStartExtend, ctrl | shift | Qt::Key_Home, 0},
        {C::DocumentEnd, ctrl | Qt::Key_End, 0},
        {C::DocumentEndExtend, ctrl | shift | Qt::Key_End, 0},
        {C::PageUp, Qt::Key_PageUp, 0},
        {C::PageUpExtend, shift | Qt::Key_PageUp, 0},
        {C::PageDown, Qt::Key_PageDown, 0},
        {C::PageDownExtend, shift | Qt::Key_PageDown, 0},
        {C::ScrollToStart, ctrl | Qt::Key_PageUp, 0},
        {C::ScrollToEnd, ctrl | Qt::Key_PageDown, 0},
        {C::DeleteBack, Qt::Key_Backspace, shift | Qt::Key_Backspace},
        {C::DeleteWordLeft, ctrl | Qt::Key_Backspace, 0},
        {C::Delete, Qt::Key_Delete, 0},
        {C::DeleteWordRight, ctrl | Qt::Key_Delete, 0},
        {C::Newline, Qt::Key_Return, Qt::Key_Enter},
        {C::Tab, Qt::Key_Tab, 0},
        {C::EditToggleOvertype, Qt::Key_Insert, 0},
        {C::Undo, ctrl | Qt::Key_Z, 0},
        {C::Redo, ctrl | Qt::Key_Y, ctrl | shift | Qt::Key_Z},
        {C::SelectAll, ctrl | Qt::Key_A, 0},
        {C::SelectionCopy, ctrl | Qt::Key_C, ctrl | Qt::Key_Insert},
        {C::SelectionCut, ctrl | Qt::Key_X, shift | Qt::Key_Delete},
        {C::Paste, ctrl | Qt::Key_V, shift | Qt::Key_Insert},
        {C::Cancel, Qt::Key_Escape, 0},
    };
    QsciCommandSet *commands = standardCommands();
    commands->clearKeys();
    commands->clearAlternateKeys();
    for (const auto &[command, key, alternate] : wanted) {
        if (QsciCommand *entry = commands->find(command)) {
            entry->setKey(key);
            entry->setAlternateKey(alternate);
        }
    }
}

void TextPane::setFont(const QFont &font)
{
    QWidget::setFont(font);
    QsciScintilla::setFont(font);
    applyColors();
}

FontSpec TextPane::fontSpec(const QFont &font) const
{
    FontSpec fontSpec;
    fontSpec.Name = font.family();
    fontSpec.Size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    fontSpec.Bold = font.weight() >= QFont::Bold;
    fontSpec.Italic = font.italic();
    fontSpec.Underline = font.underline();
    fontSpec.StrikeOut = font.strikeOut();
    fontSpec.Color = fontColor();
    fontSpec.Background = backColor();
    return fontSpec;
}

void TextPane::setFontSpec(const FontSpec &fontSpec)
{
    QFont font(fontSpec.Name);
    if (fontSpec.Size > 0)
        font.setPointSize(fontSpec.Size);
    font.setBold(fontSpec.Bold);
    font.setItalic(fontSpec.Italic);
    font.setUnderline(fontSpec.Underline);
    font.setStrikeOut(fontSpec.StrikeOut);
    setFont(font);
    setFontColor(fontSpec.Color);
    setBackColor(fontSpec.Background);
}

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
    const QColor text = resolveColor(textColorValue, theme);
    const QColor back = resolveColor(backColorValue, theme);
    // The palette keeps them too: the program reads them from there.
    QPalette colors = palette();
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Base, back);
    applyingColors = true;
    setPalette(colors);
    applyingColors = false;
    setColor(text);
    setPaper(back);
    setCaretForegroundColor(text);
    setSelectionBackgroundColor(theme.color(QPalette::Highlight));
    setSelectionForegroundColor(theme.color(QPalette::HighlightedText));
}

void TextPane::changeEvent(QEvent *event)
{
    // The desktop's theme changed: system colours take its new values.
    if (event->type() == QEvent::ApplicationPaletteChange && !applyingColors)
        applyColors();
    QsciScintilla::changeEvent(event);
}

void TextPane::setWrapped(bool wrap)
{
    setWrapMode(wrap ? WrapWord : WrapNone);
    // No horizontal scroll bar while wrapping: nothing goes past the edge.
    sci(SCI_SETHSCROLLBAR, !wrap);
}

QString TextPane::range(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return {};
    const auto *bytes = reinterpret_cast<const char *>(sci(SCI_GETRANGEPOINTER, from, to - from));
    return textFromUtf8(QByteArrayView(bytes, to - from));
}

QString TextPane::text() const
{
    return range(0, sci(SCI_GETLENGTH));
}

void TextPane::setText(const QString &text)
{
    setBytes(text.toUtf8());
}

bool TextPane::setBytes(const QByteArray &bytes)
{
    beginLoad();
    std::unique_ptr<Document> document = newDocument(bytes.size());
    const bool whole = document && document->add(bytes);
    endLoad(whole ? std::move(document) : nullptr);
    return whole;
}

std::unique_ptr<TextPane::Document> TextPane::newDocument(qsizetype expectedSize)
{
    const long options = documentOptions(expectedSize);
    // Without the line index, the document and its room (a buffer zeroed
    // whole) are made on the thread that fills it.
    if (!TextPaneAccessible::announcing())
        return std::unique_ptr<Document>(new Document(roomFor(expectedSize), options));
    // With it, made here, empty: the code page and the index are set while
    // an editor of the pane's own, never shown, holds the document (making
    // one resets the folding state of the editor that makes it); its room
    // grows as it fills.
    if (!documentMaker)
        documentMaker = std::make_unique<QsciScintillaBase>();
    QsciScintillaBase &maker = *documentMaker;
    auto *loader = reinterpret_cast<ILoader *>(maker.SendScintilla(SCI_CREATELOADER, 0UL, options));
    if (!loader)
        return nullptr;
    std::unique_ptr<Document> document(new Document(loader));
    maker.SendScintilla(SCI_SETDOCPOINTER, 0UL, loader->ConvertToDocument());
    maker.SendScintilla(SCI_SETCODEPAGE, SC_CP_UTF8);
    maker.SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, kUtf16Index);
    maker.SendScintilla(SCI_SETDOCPOINTER, 0UL, static_cast<void *>(nullptr));
    return document;
}

void TextPane::beginLoad()
{
    setReadOnly(false);
    sci(SCI_CLEARALL);
    loading = true;
    setReadOnly(true);
}

void TextPane::endLoad(std::unique_ptr<Document> document)
{
    if (document) {
        SendScintilla(SCI_SETDOCPOINTER, 0UL, document->take());
        // The pane holds it now.
        document.reset();
        adoptDocument();
    }
    if (loading) {
        loading = false;
        if (const long length = sci(SCI_GETLENGTH))
            noteChangeForAccessibility(0, true, length);
    }
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_EMPTYUNDOBUFFER);
    setReadOnly(false);
    sci(SCI_GOTOPOS, 0);
    // A screen reader that started during the load.
    followAssistiveTechnology();
}

void TextPane::adoptDocument()
{
    // What the component keeps per document (the line index is made with
    // it, or by followAssistiveTechnology).
    setUtf8(true);
    sci(SCI_SETEOLMODE, SC_EOL_CRLF);
}

bool TextPane::isLargeDocument() const
{
    return sci(SCI_GETDOCUMENTOPTIONS) & SC_DOCUMENTOPTION_TEXT_LARGE;
}

// -------- A new document for the pane's own text

void TextPane::rebuild(qsizetype more)
{
    if (rebuilding || loading)
        return;
    const qsizetype length = sci(SCI_GETLENGTH);
    std::unique_ptr<Document> document = newDocument(length + more);
    if (!document)
        return;
    rebuilding = std::make_unique<Rebuild>();
    Rebuild &job = *rebuilding;
    job.document = std::move(document);
    job.wasReadOnly = isReadOnly();
    job.text = QByteArrayView(reinterpret_cast<const char *>(sci(SCI_GETCHARACTERPOINTER)), length);
    setReadOnly(true);
    job.thread = std::thread([this, &job] {
        constexpr qsizetype kPiece = 4 << 20;
        job.whole = true;
        for (qsizetype at = 0; job.whole && at < job.text.size(); at += kPiece)
            job.whole = job.document->add(job.text.sliced(at, qMin(kPiece, job.text.size() - at)));
        job.done = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (rebuilding && rebuilding->done)
                    takeRebuilt();
            },
            Qt::QueuedConnection);
    });
}

void TextPane::finishRebuild()
{
    // One may follow another, when a screen reader started or ended.
    while (rebuilding)
        takeRebuilt();
}

void TextPane::takeRebuilt()
{
    const std::unique_ptr<Rebuild> job = std::move(rebuilding);
    job->thread.join();
    setReadOnly(job->wasReadOnly);
    if (job->whole) {
        // The same text: the selection and the view stay as they were.
        const long anchor = sci(SCI_GETANCHOR);
        const long caret = sci(SCI_GETCURRENTPOS);
        const long firstShown = sci(SCI_GETFIRSTVISIBLELINE);
        const long xOffset = sci(SCI_GETXOFFSET);
        SendScintilla(SCI_SETDOCPOINTER, 0UL, job->document->take());
        adoptDocument();
        setReadOnly(job->wasReadOnly);
        sci(SCI_SETSELECTION, caret, anchor);
        sci(SCI_SETFIRSTVISIBLELINE, firstShown);
        sci(SCI_SETXOFFSET, xOffset);
        // A screen reader that started or ended meanwhile (a rebuild that
        // failed for want of memory is not tried again at once).
        followAssistiveTechnology();
    }
    if (!rebuilding)
        emit rebuilt();
}

bool TextPane::hasUtf16Index() const
{
    return sci(SCI_GETLINECHARACTERINDEX) & kUtf16Index;
}

void TextPane::followAssistiveTechnology()
{
    const bool wanted = TextPaneAccessible::announcing();
    if (rebuilding || wanted == hasUtf16Index())
        return;
    if (!wanted)
        sci(SCI_RELEASELINECHARACTERINDEX, kUtf16Index);
    // Built along with a new document away from the window's thread for a
    // big text: a screen reader's user waits no longer than others.
    else if (sci(SCI_GETLENGTH) > IndexInPlaceBytes)
        rebuild();
    else
        sci(SCI_ALLOCATELINECHARACTERINDEX, kUtf16Index);
}

bool TextPane::isEmpty() const
{
    return sci(SCI_GETLENGTH) == 0;
}

bool TextPane::hasSelection() const
{
    // Asked of the document: the component's own answer follows a change
    // only once the change has been drawn.
    return !sci(SCI_GETSELECTIONEMPTY);
}

qsizetype TextPane::textLength() const
{
    return toOffset(sci(SCI_GETLENGTH));
}

qsizetype TextPane::byteLength() const
{
    return sci(SCI_GETLENGTH);
}

template <typename Step> void TextPane::spans(qsizetype from, qsizetype to, Step step) const
{
    // Read on either side of the buffer's gap, which stays where it is.
    const qsizetype gap = sci(SCI_GETGAPPOSITION);
    for (const auto &[begin, end] :
         {std::pair{from, qMin(to, gap)}, std::pair{qMax(from, gap), to}}) {
        if (begin < end &&
            !step(begin,
                  reinterpret_cast<const uchar *>(sci(SCI_GETRANGEPOINTER, begin, end - begin)),
                  end - begin))
            return;
    }
}

void TextPane::appendBytes(qsizetype from, qsizetype to, QByteArray &into) const
{
    spans(from, to, [&into](qsizetype, const uchar *bytes, qsizetype length) {
        into.append(reinterpret_cast<const char *>(bytes), length);
        return true;
    });
}

QByteArray TextPane::bytes() const
{
    QByteArray all;
    appendBytes(0, byteLength(), all);
    return all;
}

// The conversions walk the bytes within a line, or from the start without
// the line index: the component counts the bytes of a noncharacter
// (U+FDD0, U+FFFE...) one by one within a line, while its line index, like
// the rest of the program, counts such a character once. Each lead byte
// starts a character; four-byte ones take two units.
qsizetype TextPane::unitsBetween(qsizetype from, qsizetype to) const
{
    qsizetype units = 0;
    spans(from, to, [&units](qsizetype, const uchar *bytes, qsizetype length) {
        for (qsizetype at = 0; at < length; ++at)
            units += ((bytes[at] & 0xC0) != 0x80) + (bytes[at] >= 0xF0);
        return true;
    });
    return units;
}

qsizetype TextPane::toOffset(qsizetype bytePos) const
{
    bytePos = qBound(qsizetype(0), bytePos, qsizetype(sci(SCI_GETLENGTH)));
    if (!hasUtf16Index())
        return unitsBetween(0, bytePos);
    const long line = sci(SCI_LINEFROMPOSITION, bytePos);
    const long lineStart = sci(SCI_POSITIONFROMLINE, line);
    return sci(SCI_INDEXPOSITIONFROMLINE, line, kUtf16Index) + unitsBetween(lineStart, bytePos);
}

qsizetype TextPane::toBytePos(qsizetype offset) const
{
    return outOfCrLf(bytePosAt(offset));
}

qsizetype TextPane::outOfCrLf(qsizetype pos) const
{
    // Between a CR and its LF: before the CR.
    if (pos > 0 && sci(SCI_GETCHARAT, pos - 1) == '\r' && sci(SCI_GETCHARAT, pos) == '\n')
        return pos - 1;
    return pos;
}

qsizetype TextPane::bytePosAt(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    if (!hasUtf16Index())
        return unitsOn(0, offset);
    const long line = sci(SCI_LINEFROMINDEXPOSITION, offset, kUtf16Index);
    return unitsOn(sci(SCI_POSITIONFROMLINE, line),
                   offset - sci(SCI_INDEXPOSITIONFROMLINE, line, kUtf16Index));
}

qsizetype TextPane::unitsOn(qsizetype pos, qsizetype units) const
{
    // Character by character while whole ones fit: an offset inside a
    // surrogate pair falls before it; past the end, at the end.
    qsizetype end = sci(SCI_GETLENGTH);
    spans(pos, end, [&units, &end](qsizetype start, const uchar *bytes, qsizetype length) {
        for (qsizetype at = 0; at < length; ++at) {
            if ((bytes[at] & 0xC0) == 0x80)
                continue;
            const int width = bytes[at] >= 0xF0 ? 2 : 1;
            if (units < width) {
                end = start + at;
                return false;
            }
            units -= width;
        }
        return true;
    });
    return end;
}

qsizetype TextPane::bytePosAfter(qsizetype pos, qsizetype units) const
{
    return outOfCrLf(unitsOn(pos, units));
}

qsizetype TextPane::caret() const
{
    return sci(SCI_GETCURRENTPOS);
}

qsizetype TextPane::selStartByte() const
{
    return sci(SCI_GETSELECTIONSTART);
}

qsizetype TextPane::selEndByte() const
{
    return sci(SCI_GETSELECTIONEND);
}

qsizetype TextPane::selStart() const
{
    return toOffset(sci(SCI_GETSELECTIONSTART));
}

qsizetype TextPane::selLength() const
{
    return unitsBetween(selStartByte(), selEndByte());
}

QString TextPane::selText() const
{
    return range(sci(SCI_GETSELECTIONSTART), sci(SCI_GETSELECTIONEND));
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
    selectBytes(toBytePos(start), toBytePos(start + length));
}

void TextPane::selectBytes(qsizetype start, qsizetype end)
{
    // The caret at the end of the selection, scrolled into view.
    sci(SCI_SETSEL, start, end);
}

void TextPane::showFromByte(qsizetype pos)
{
    sci(SCI_SCROLLRANGE, sci(SCI_GETCURRENTPOS), pos);
    // How far into its line start is drawn, and where the line's first
    // character stands when the view is not scrolled sideways.
    const long lineStart = sci(SCI_POSITIONFROMLINE, sci(SCI_LINEFROMPOSITION, pos));
    const long lineLeft = sci(SCI_POINTXFROMPOSITION, 0, lineStart);
    const long into = sci(SCI_POINTXFROMPOSITION, 0, pos) - lineLeft;
    if (lineLeft + sci(SCI_GETXOFFSET) + into < viewport()->width())
        sci(SCI_SETXOFFSET, 0);
}

// -------- What assistive technologies are told

void TextPane::noteChangeForAccessibility(qsizetype position, bool inserting, qsizetype length)
{
    // The edit before this one is done: told now, in order.
    announceChanges();
    // A load is told as one change once it is all in (endLoad).
    if (!TextPaneAccessible::announcing() || loading)
        return;
    PendingChange change{inserting, position, length, toOffset(position), {}};
    // What goes is read while it is there; what comes, once it is.
    if (!inserting && length <= kAnnouncedLength)
        change.removed = range(position, position + length);
    if (pendingChanges.empty())
        QTimer::singleShot(0, this, &TextPane::announceChanges);
    pendingChanges.push_back(std::move(change));
}

void TextPane::announceChanges()
{
    std::vector<PendingChange> changes;
    changes.swap(pendingChanges);
    for (const PendingChange &change : changes) {
        const int offset = TextPaneAccessible::toInterfaceOffset(change.offset);
        if (change.inserting) {
            const QString text = change.length <= kAnnouncedLength
                                     ? range(change.position, change.position + change.length)
                                     : QString();
            QAccessibleTextInsertEvent event(this, offset, text);
            TextPaneAccessible::announce(&event);
        } else {
            QAccessibleTextRemoveEvent event(this, offset, change.removed);
            TextPaneAccessible::announce(&event);
        }
    }
}

void TextPane::announceCaret()
{
    announceChanges();
    if (!TextPaneAccessible::announcing())
        return;
    const qsizetype caret = toOffset(sci(SCI_GETCURRENTPOS));
    const qsizetype start = toOffset(sci(SCI_GETSELECTIONSTART));
    const qsizetype end = toOffset(sci(SCI_GETSELECTIONEND));
    const auto clamped = &TextPaneAccessible::toInterfaceOffset;
    if (start != announcedSelection.first || end != announcedSelection.second) {
        announcedSelection = {start, end};
        QAccessibleTextSelectionEvent event(this, clamped(start), clamped(end));
        event.setCursorPosition(clamped(caret));
        TextPaneAccessible::announce(&event);
    }
    if (caret != announcedCaret) {
        announcedCaret = caret;
        QAccessibleTextCursorEvent event(this, clamped(caret));
        TextPaneAccessible::announce(&event);
    }
}

void TextPane::clear()
{
    // The component's own clear forgets the undo history as well.
    sci(SCI_CLEARALL);
}

void TextPane::reserve(qsizetype more)
{
    sci(SCI_ALLOCATE, sci(SCI_GETLENGTH) + more + (1 << 20));
}

void TextPane::insertAtEnd(const QByteArray &utf8)
{
    insertWithoutUndo(sci(SCI_GETLENGTH), utf8);
}

void TextPane::insertAtStart(const QByteArray &utf8)
{
    insertWithoutUndo(0, utf8);
}

void TextPane::insertAside(const QByteArray &utf8, bool atStart)
{
    const long anchor = sci(SCI_GETANCHOR);
    const long caret = sci(SCI_GETCURRENTPOS);
    const long xOffset = sci(SCI_GETXOFFSET);
    // The first line shown, as a line of the text and how many of its
    // wrapped rows are above the view.
    const long firstShown = sci(SCI_GETFIRSTVISIBLELINE);
    const long topLine = sci(SCI_DOCLINEFROMVISIBLE, firstShown);
    const long rowsAbove = firstShown - sci(SCI_VISIBLEFROMDOCLINE, topLine);
    const long length = sci(SCI_GETLENGTH);
    const long lines = sci(SCI_GETLINECOUNT);
    insertWithoutUndo(atStart ? 0 : length, utf8);
    // What the user was at moved by what went in before it.
    const long moved = atStart ? sci(SCI_GETLENGTH) - length : 0;
    const long linesMoved = atStart ? sci(SCI_GETLINECOUNT) - lines : 0;
    sci(SCI_SETSELECTION, caret + moved, anchor + moved);
    sci(SCI_SETFIRSTVISIBLELINE, sci(SCI_VISIBLEFROMDOCLINE, topLine + linesMoved) + rowsAbove);
    sci(SCI_SETXOFFSET, xOffset);
}

void TextPane::insertWithoutUndo(qsizetype bytePos, const QByteArray &bytes)
{
    // A capture is not an edit to undo, and the undo history would keep a
    // copy of every capture for the whole run; edits made before it cannot
    // be undone across it either, so the history starts again.
    // Replacing an empty target takes a length: a NUL in the text is kept.
    // The text is not changed under a rebuild's feet.
    finishRebuild();
    const long readOnly = sci(SCI_GETREADONLY);
    sci(SCI_SETREADONLY, 0);
    sci(SCI_SETUNDOCOLLECTION, 0);
    sci(SCI_SETTARGETRANGE, bytePos, bytePos);
    sci(SCI_REPLACETARGET, bytes.size(), reinterpret_cast<long>(bytes.constData()));
    sci(SCI_SETREADONLY, readOnly);
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_EMPTYUNDOBUFFER);
}

QStringList TextPane::lines() const
{
    QStringList result;
    const long count = sci(SCI_GETLINECOUNT);
    const bool wrap = wrapped();
    for (long line = 0; line < count; ++line) {
        const long start = sci(SCI_POSITIONFROMLINE, line);
        const long end = sci(SCI_GETLINEENDPOSITION, line);
        long pieces = wrap ? sci(SCI_WRAPCOUNT, line) : 1;
        // Each displayed piece of a wrapped line begins where the text
        // moves one display line down.
        long from = start;
        const long y0 = pieces > 1 ? sci(SCI_POINTYFROMPOSITION, 0, start) : 0;
        const long height = sci(SCI_TEXTHEIGHT, line);
        for (long piece = 1; piece < pieces; ++piece) {
            long lo = from + 1, hi = end;
            while (lo < hi) {
                const long mid = sci(SCI_POSITIONBEFORE, lo + (hi - lo) / 2 + 1);
                if (mid <= from) {
                    lo = sci(SCI_POSITIONAFTER, mid);
                    continue;
                }
                if ((sci(SCI_POINTYFROMPOSITION, 0, mid) - y0) / height >= piece)
                    hi = mid;
                else
                    lo = sci(SCI_POSITIONAFTER, mid);
            }
            result.append(range(from, lo).left(kMaxLineLength));
            from = lo;
        }
        result.append(range(from, end).left(kMaxLineLength));
    }
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

qsizetype TextPane::find(const QString &what, const FindOptions &options) const
{
    const long length = sci(SCI_GETLENGTH);
    const auto *buffer = reinterpret_cast<const char *>(sci(SCI_GETCHARACTERPOINTER));
    return ::findNext(QByteArrayView(buffer, length), sci(SCI_GETSELECTIONSTART), selLength(), what,
                      options);
}

QString TextPane::selectionForClipboard() const
{
    return withLfLineEnds(selText());
}

QMimeData *TextPane::toMimeData(const QByteArray &text, bool) const
{
    return newOwnMimeData(withLfLineEnds(textFromUtf8(text)));
}

bool TextPane::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

QByteArray TextPane::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    // Pasted or dropped text: every line end becomes CR LF.
    rectangular = false;
    QByteArray bytes = source && source->hasText() ? toCrLf(source->text()).toUtf8() : QByteArray();
    // Past what 4-byte positions can hold, the pane moves into a large-text
    // document first (the component asks for the text before it is put in).
    if (!isLargeDocument() && byteLength() + bytes.size() > SmallDocumentBytes) {
        auto *pane = const_cast<TextPane *>(this);
        pane->rebuild(bytes.size());
        pane->finishRebuild();
    }
    return bytes;
}

void TextPane::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 opens the pane's menu at the caret, as the Menu key does.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const long caret = sci(SCI_GETCURRENTPOS);
        const long line = sci(SCI_LINEFROMPOSITION, caret);
        emit customContextMenuRequested(
            QPoint(int(sci(SCI_POINTXFROMPOSITION, 0, caret)),
                   int(sci(SCI_POINTYFROMPOSITION, 0, caret) + sci(SCI_TEXTHEIGHT, line))));
        return;
    }
    // Ctrl with a key the pane does not answer to types nothing (AltGr,
    // which some desktops report as Ctrl+Alt, types as usual).
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QsciCommand *command = standardCommands()->boundTo(event->keyCombination().toCombined());
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier) && !command) {
        event->ignore();
        return;
    }
    // Told only when there was something to undo or redo.
    const bool undo = command && command->command() == QsciCommand::Undo;
    const bool redo = command && command->command() == QsciCommand::Redo;
    const bool changes =
        !isReadOnly() && ((undo && sci(SCI_CANUNDO)) || (redo && sci(SCI_CANREDO)));
    QsciScintilla::keyPressEvent(event);
    if (changes)
        emit undoneOrRedone();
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
    return QsciScintilla::event(event);
}

void TextPane::mouseMoveEvent(QMouseEvent *event)
{
    QsciScintilla::mouseMoveEvent(event);
    emit mouseMoved(event->buttons(), event->modifiers());
}

void TextPane::mouseReleaseEvent(QMouseEvent *event)
{
    QsciScintilla::mouseReleaseEvent(event);
    emit mouseReleased();
}
