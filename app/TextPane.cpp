#include "app/TextPane.h"

#include "app/TextPaneAccessible.h"

#include "core/ClipboardMarks.h"
#include "core/PaneColors.h"
#include "core/TextEncoding.h"
#include "core/WordStops.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMimeData>
#include <QRawFont>
#include <QTextLayout>
#include <QTimer>

#include <ILoader.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

using Scintilla::ILoader;

namespace
{

long documentOptions(qsizetype size)
{
    return SC_DOCUMENTOPTION_STYLES_NONE |
           (size > TextPane::SmallDocumentBytes ? SC_DOCUMENTOPTION_TEXT_LARGE : 0);
}

// A colour as the component takes it: 0xBBGGRR, and 0xAABBGGRR where it
// has an alpha.
sptr_t bgr(const QColor &colour)
{
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}
sptr_t bgra(const QColor &colour)
{
    return bgr(colour) | sptr_t(colour.alpha()) << 24;
}

// The keys of a plain text box, and the component's commands they run.
struct KeyCommand {
    QKeyCombination key;
    int command;
};
const std::vector<KeyCommand> &plainTextKeys()
{
    using Qt::Key;
    const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    const auto key = [](Key key, Qt::KeyboardModifiers modifiers = {}) {
        return QKeyCombination(modifiers, key);
    };
    static const std::vector<KeyCommand> keys = {
        {key(Qt::Key_Left), SCI_CHARLEFT},
        {key(Qt::Key_Left, shift), SCI_CHARLEFTEXTEND},
        {key(Qt::Key_Right), SCI_CHARRIGHT},
        {key(Qt::Key_Right, shift), SCI_CHARRIGHTEXTEND},
        {key(Qt::Key_Left, ctrl), SCI_WORDLEFT},
        {key(Qt::Key_Left, ctrl | shift), SCI_WORDLEFTEXTEND},
        {key(Qt::Key_Right, ctrl), SCI_WORDRIGHT},
        {key(Qt::Key_Right, ctrl | shift), SCI_WORDRIGHTEXTEND},
        {key(Qt::Key_Up), SCI_LINEUP},
        {key(Qt::Key_Up, shift), SCI_LINEUPEXTEND},
        {key(Qt::Key_Down), SCI_LINEDOWN},
        {key(Qt::Key_Down, shift), SCI_LINEDOWNEXTEND},
        {key(Qt::Key_Up, ctrl), SCI_LINESCROLLUP},
        {key(Qt::Key_Down, ctrl), SCI_LINESCROLLDOWN},
        {key(Qt::Key_Up, ctrl | shift), SCI_PARAUPEXTEND},
        {key(Qt::Key_Down, ctrl | shift), SCI_PARADOWNEXTEND},
        {key(Qt::Key_Home), SCI_HOMEWRAP},
        {key(Qt::Key_Home, shift), SCI_HOMEWRAPEXTEND},
        {key(Qt::Key_End), SCI_LINEENDWRAP},
        {key(Qt::Key_End, shift), SCI_LINEENDWRAPEXTEND},
        {key(Qt::Key_Home, ctrl), SCI_DOCUMENTSTART},
        {key(Qt::Key_Home, ctrl | shift), SCI_DOCUMENTSTARTEXTEND},
        {key(Qt::Key_End, ctrl), SCI_DOCUMENTEND},
        {key(Qt::Key_End, ctrl | shift), SCI_DOCUMENTENDEXTEND},
        {key(Qt::Key_PageUp), SCI_PAGEUP},
        {key(Qt::Key_PageUp, shift), SCI_PAGEUPEXTEND},
        {key(Qt::Key_PageDown), SCI_PAGEDOWN},
        {key(Qt::Key_PageDown, shift), SCI_PAGEDOWNEXTEND},
        {key(Qt::Key_PageUp, ctrl), SCI_SCROLLTOSTART},
        {key(Qt::Key_PageDown, ctrl), SCI_SCROLLTOEND},
        {key(Qt::Key_Backspace), SCI_DELETEBACK},
        {key(Qt::Key_Backspace, shift), SCI_DELETEBACK},
        {key(Qt::Key_Backspace, ctrl), SCI_DELWORDLEFT},
        {key(Qt::Key_Delete), SCI_CLEAR},
        {key(Qt::Key_Delete, ctrl), SCI_DELWORDRIGHT},
        {key(Qt::Key_Return), SCI_NEWLINE},
        {key(Qt::Key_Enter), SCI_NEWLINE},
        {key(Qt::Key_Z, ctrl), SCI_UNDO},
        {key(Qt::Key_Y, ctrl), SCI_REDO},
        {key(Qt::Key_Z, ctrl | shift), SCI_REDO},
        {key(Qt::Key_A, ctrl), SCI_SELECTALL},
        {key(Qt::Key_C, ctrl), SCI_COPY},
        {key(Qt::Key_Insert, ctrl), SCI_COPY},
        {key(Qt::Key_X, ctrl), SCI_CUT},
        {key(Qt::Key_Delete, shift), SCI_CUT},
        {key(Qt::Key_V, ctrl), SCI_PASTE},
        {key(Qt::Key_Insert, shift), SCI_PASTE},
        {key(Qt::Key_Escape), SCI_CANCEL},
    };
    return keys;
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

TextPane::Document::Document(qsizetype room, long options)
    : maker(std::make_unique<ScintillaEditBase>()), room(room), options(options)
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
            loader = reinterpret_cast<ILoader *>(maker->send(SCI_CREATELOADER, room, options));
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
    if (abandoned || !made() || loader->AddData(piece.data(), piece.size()) != 0)
        return false;
    offsets.append(piece);
    return true;
}

void *TextPane::Document::take()
{
    return made() ? loader->ConvertToDocument() : nullptr;
}

TextPane::TextPane(QWidget *parent) : ScintillaEditBase(parent)
{
    TextPaneAccessible::install();

    // A document without styling bytes (half the memory of a styled one).
    const sptr_t document = sci(SCI_CREATEDOCUMENT, 0, documentOptions(0));
    sci(SCI_SETDOCPOINTER, 0, document);
    sci(SCI_RELEASEDOCUMENT, 0, document);
    adoptDocument();
    // The notices that the text is about to change, and that text went in.
    sci(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE | SC_MOD_INSERTTEXT);
    // No styles to give: the text is marked styled as soon as asked, so that
    // nothing is asked again.
    connect(this, &ScintillaEditBase::styleNeeded, this, [this] {
        const sptr_t styled = sci(SCI_GETENDSTYLED);
        sci(SCI_STARTSTYLING, styled);
        sci(SCI_SETSTYLING, sci(SCI_GETLENGTH) - styled, 0);
    });
    connect(this, &ScintillaEditBase::notify, this, [this](Scintilla::NotificationData *notice) {
        if (int(notice->nmhdr.code) == SCN_UPDATEUI) {
            announceCaret();
            if (int(notice->updated) & SC_UPDATE_SELECTION)
                emit selectionChanged();
            return;
        }
        const int type = int(notice->modificationType);
        if (int(notice->nmhdr.code) != SCN_MODIFIED)
            return;
        const qsizetype position = notice->position;
        const qsizetype length = notice->length;
        if (type & SC_MOD_INSERTTEXT) {
            offsets.inserted(position, length, reader());
            return;
        }
        if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
            return;
        noteChangeForAccessibility(position, type & SC_MOD_BEFOREINSERT, length);
        emit changing(position);
        if (type & SC_MOD_BEFOREDELETE)
            offsets.removing(position, length, reader());
        // A pane outgrowing 4-byte positions moves into a large-text
        // document, once the change is made.
        if ((type & SC_MOD_BEFOREINSERT) && !isLargeDocument() &&
            byteLength() + length > SmallDocumentBytes)
            QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    // What the pane puts on the clipboard or drags away.
    connect(this, &ScintillaEditBase::aboutToCopy, this, &TextPane::markCopyAsOwn);

    // A plain text box: no margins, caret line, folding, indentation help,
    // brace marks or menu of its own.
    for (int margin = 0; margin < 5; ++margin)
        sci(SCI_SETMARGINWIDTHN, margin, 0);
    // The text keeps off the edges as in a plain text box.
    sci(SCI_SETMARGINLEFT, 0, 4);
    sci(SCI_SETMARGINRIGHT, 0, 4);
    sci(SCI_USEPOPUP, SC_POPUP_NEVER);
    // Nor a rectangular selection: no modifier held while dragging makes
    // one (the component's is Alt).
    sci(SCI_SETRECTANGULARSELECTIONMODIFIER, SCMOD_NORM);
    sci(SCI_SETSCROLLWIDTH, 1);
    sci(SCI_SETSCROLLWIDTHTRACKING, 1);
    // Lines are laid out by Qt's text layout, left to right with the runs
    // of the bidirectional algorithm: Arabic and Hebrew read as written.
    // The selection is drawn under the text, which keeps its colour.
    sci(SCI_SETBIDIRECTIONAL, SC_BIDIRECTIONAL_L2R);
    sci(SCI_SETSELECTIONLAYER, SC_LAYER_UNDER_TEXT);
    // The lines on show keep their layout until they change, rather than
    // being laid out again at each drawing.
    sci(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
    keepPlainTextKeys();
    applyColors();
}

TextPane::~TextPane()
{
    if (rebuilding)
        rebuilding->thread.join();
}

sptr_t TextPane::sci(unsigned int message, uptr_t wParam, sptr_t lParam) const
{
    return send(message, wParam, lParam);
}

void TextPane::keepPlainTextKeys()
{
    // Scintilla's own key map is a programmer's editor's (Ctrl+D duplicates
    // a line, Ctrl+L cuts one, Ctrl+U lowers the case...): the pane answers
    // only to the keys of a plain text box, and runs their commands itself.
    sci(SCI_CLEARALLCMDKEYS);
}

int TextPane::commandOf(QKeyCombination key)
{
    // A key of the keypad acts as the same key elsewhere.
    const QKeyCombination plain(key.keyboardModifiers() & ~Qt::KeypadModifier, key.key());
    for (const KeyCommand &entry : plainTextKeys()) {
        if (entry.key == plain)
            return entry.command;
    }
    return 0;
}

void TextPane::setFont(const QFont &font)
{
    QWidget::setFont(font);
    // One style for the whole text (applyColors gives it to every style).
    const QFontInfo shown(font);
    sci(SCI_STYLESETFONT, STYLE_DEFAULT,
        reinterpret_cast<sptr_t>(font.family().toUtf8().constData()));
    sci(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
        qRound((font.pointSizeF() > 0 ? font.pointSizeF() : shown.pointSizeF()) *
               SC_FONT_SIZE_MULTIPLIER));
    sci(SCI_STYLESETWEIGHT, STYLE_DEFAULT, font.weight());
    sci(SCI_STYLESETITALIC, STYLE_DEFAULT, font.italic());
    sci(SCI_STYLESETUNDERLINE, STYLE_DEFAULT, font.underline());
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
    sci(SCI_STYLESETFORE, STYLE_DEFAULT, bgr(text));
    sci(SCI_STYLESETBACK, STYLE_DEFAULT, bgr(back));
    sci(SCI_STYLECLEARALL);
    sci(SCI_SETCARETFORE, bgr(text));
    // The selection in the theme's colours, whether the pane has the focus
    // or not.
    const QColor highlight = theme.color(QPalette::Highlight);
    const QColor highlightedText = theme.color(QPalette::HighlightedText);
    for (const int element : {SC_ELEMENT_SELECTION_BACK, SC_ELEMENT_SELECTION_INACTIVE_BACK,
                              SC_ELEMENT_SELECTION_SECONDARY_BACK})
        sci(SCI_SETELEMENTCOLOUR, element, bgra(highlight));
    for (const int element : {SC_ELEMENT_SELECTION_TEXT, SC_ELEMENT_SELECTION_INACTIVE_TEXT,
                              SC_ELEMENT_SELECTION_SECONDARY_TEXT})
        sci(SCI_SETELEMENTCOLOUR, element, bgra(highlightedText));
}

void TextPane::changeEvent(QEvent *event)
{
    // The desktop's theme changed: system colours take its new values.
    if (event->type() == QEvent::ApplicationPaletteChange && !applyingColors)
        applyColors();
    ScintillaEditBase::changeEvent(event);
}

bool TextPane::wrapped() const
{
    return sci(SCI_GETWRAPMODE) != SC_WRAP_NONE;
}

void TextPane::setWrapped(bool wrap)
{
    sci(SCI_SETWRAPMODE, wrap ? SC_WRAP_WORD : SC_WRAP_NONE);
    // No horizontal scroll bar while wrapping: nothing goes past the edge.
    sci(SCI_SETHSCROLLBAR, !wrap);
}

bool TextPane::isReadOnly() const
{
    return sci(SCI_GETREADONLY);
}

void TextPane::setReadOnly(bool readOnly)
{
    sci(SCI_SETREADONLY, readOnly);
}

bool TextPane::isUndoAvailable() const
{
    return sci(SCI_CANUNDO);
}

void TextPane::undo()
{
    sci(SCI_UNDO);
}

void TextPane::redo()
{
    sci(SCI_REDO);
}

void TextPane::cut()
{
    sci(SCI_CUT);
}

void TextPane::copy()
{
    sci(SCI_COPY);
}

void TextPane::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void TextPane::selectAll()
{
    sci(SCI_SELECTALL);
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
    // The document and its room (a buffer zeroed whole) are made on the
    // thread that fills it.
    return std::unique_ptr<Document>(
        new Document(roomFor(expectedSize), documentOptions(expectedSize)));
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
    if (document)
        adopt(*document);
    if (loading) {
        loading = false;
        if (const long length = sci(SCI_GETLENGTH))
            noteChangeForAccessibility(0, true, length);
    }
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_EMPTYUNDOBUFFER);
    setReadOnly(false);
    sci(SCI_GOTOPOS, 0);
}

void TextPane::adopt(Document &document)
{
    sci(SCI_SETDOCPOINTER, 0, reinterpret_cast<sptr_t>(document.take()));
    offsets = std::move(document.offsets);
    adoptDocument();
}

void TextPane::adoptDocument()
{
    // What the component keeps per document.
    sci(SCI_SETCODEPAGE, SC_CP_UTF8);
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
    if (rebuilding)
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
        adopt(*job->document);
        setReadOnly(job->wasReadOnly);
        sci(SCI_SETSELECTION, caret, anchor);
        sci(SCI_SETFIRSTVISIBLELINE, firstShown);
        sci(SCI_SETXOFFSET, xOffset);
    }
    emit rebuilt();
}

bool TextPane::isEmpty() const
{
    return sci(SCI_GETLENGTH) == 0;
}

bool TextPane::hasSelection() const
{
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

Utf16Index::Reader TextPane::reader() const
{
    return [this](qsizetype from, qsizetype to, const Utf16Index::Step &step) {
        spans(from, to, [&step](qsizetype, const uchar *bytes, qsizetype length) {
            return step(QByteArrayView(bytes, length));
        });
    };
}

// The conversions count as the rest of the program does: each byte that
// starts a character is one unit, a four-byte character two (the component
// itself counts the bytes of a noncharacter, U+FDD0, U+FFFE..., one by one).
qsizetype TextPane::unitsBetween(qsizetype from, qsizetype to) const
{
    return Utf16Index::unitsBetween(from, to, reader());
}

qsizetype TextPane::toOffset(qsizetype bytePos) const
{
    return offsets.offsetOf(bytePos, reader());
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
    return offsets.positionOf(offset, reader());
}

qsizetype TextPane::unitsOn(qsizetype pos, qsizetype units) const
{
    return Utf16Index::advance(pos, sci(SCI_GETLENGTH), units, reader());
}

qsizetype TextPane::bytePosAfter(qsizetype pos, qsizetype units) const
{
    return outOfCrLf(unitsOn(pos, units));
}

qsizetype TextPane::caret() const
{
    return sci(SCI_GETCURRENTPOS);
}

template <typename Ask>
std::pair<qsizetype, qsizetype> TextPane::askWords(qsizetype pos, Ask ask) const
{
    const long line = sci(SCI_LINEFROMPOSITION, pos);
    const qsizetype lineStart = sci(SCI_POSITIONFROMLINE, line);
    const qsizetype lineEnd = sci(SCI_GETLINEENDPOSITION, line);
    pos = std::clamp(pos, lineStart, lineEnd);
    const auto charStart = [this](qsizetype at) {
        while ((sci(SCI_GETCHARAT, at) & 0xC0) == 0x80)
            --at;
        return at;
    };
    // A few hundred bytes either side hold the words around pos but in a
    // line of long words.
    for (qsizetype reach = 256;; reach *= 2) {
        const qsizetype from = pos - lineStart <= reach ? lineStart : charStart(pos - reach);
        const qsizetype to = lineEnd - pos <= reach ? lineEnd : charStart(pos + reach);
        const WordStops stops(range(from, to), from == lineStart, to == lineEnd);
        if (const std::optional<std::pair<qsizetype, qsizetype>> units =
                ask(stops, unitsBetween(from, pos))) {
            const qsizetype start = unitsOn(from, units->first);
            return {start, unitsOn(start, units->second - units->first)};
        }
    }
}

qsizetype TextPane::wordStop(qsizetype pos, bool forward) const
{
    const long line = sci(SCI_LINEFROMPOSITION, pos);
    if (forward && pos >= sci(SCI_GETLINEENDPOSITION, line))
        return line + 1 < sci(SCI_GETLINECOUNT) ? sci(SCI_POSITIONFROMLINE, line + 1) : pos;
    if (!forward && pos <= sci(SCI_POSITIONFROMLINE, line))
        return line > 0 ? sci(SCI_GETLINEENDPOSITION, line - 1) : 0;
    return askWords(pos,
                    [forward](const WordStops &stops, qsizetype unit) {
                        const std::optional<qsizetype> to =
                            forward ? stops.next(unit) : stops.previous(unit);
                        return to ? std::optional(std::pair(*to, *to)) : std::nullopt;
                    })
        .first;
}

std::pair<qsizetype, qsizetype> TextPane::wordAt(qsizetype pos) const
{
    return askWords(pos, [](const WordStops &stops, qsizetype unit) { return stops.wordAt(unit); });
}

std::pair<qsizetype, qsizetype> TextPane::accessibleWordAt(qsizetype pos) const
{
    auto word = askWords(
        pos, [](const WordStops &stops, qsizetype unit) { return stops.accessibleWordAt(unit); });
    const long line = sci(SCI_LINEFROMPOSITION, pos);
    if (word.second == sci(SCI_GETLINEENDPOSITION, line))
        word.second = sci(SCI_POSITIONFROMLINE, line + 1);
    return word;
}

void TextPane::moveByWord(bool forward, bool extend)
{
    const qsizetype to = wordStop(caret(), forward);
    if (extend)
        sci(SCI_SETSEL, sci(SCI_GETANCHOR), to);
    else
        sci(SCI_GOTOPOS, to);
    sci(SCI_CHOOSECARETX);
}

void TextPane::moveByPage(bool down, bool extend)
{
    // The rows on show but one, the caret staying where it is on the
    // screen; with fewer left, to the first or last row at the same column,
    // as a text box does.
    const long page = std::max(long(sci(SCI_LINESONSCREEN)) - 1, 1L);
    const qsizetype caret = this->caret();
    const long line = sci(SCI_LINEFROMPOSITION, caret);
    const long row = sci(SCI_VISIBLEFROMDOCLINE, line) +
                     (sci(SCI_POINTYFROMPOSITION, 0, caret) -
                      sci(SCI_POINTYFROMPOSITION, 0, sci(SCI_POSITIONFROMLINE, line))) /
                         std::max(sci(SCI_TEXTHEIGHT, line), sptr_t(1));
    const long lastLine = sci(SCI_GETLINECOUNT) - 1;
    const long rows = sci(SCI_VISIBLEFROMDOCLINE, lastLine) + sci(SCI_WRAPCOUNT, lastLine);
    const long left = down ? rows - 1 - row : row;
    if (left >= page) {
        sci(down ? (extend ? SCI_PAGEDOWNEXTEND : SCI_PAGEDOWN)
                 : (extend ? SCI_PAGEUPEXTEND : SCI_PAGEUP));
        return;
    }
    const int step = down ? (extend ? SCI_LINEDOWNEXTEND : SCI_LINEDOWN)
                          : (extend ? SCI_LINEUPEXTEND : SCI_LINEUP);
    for (long n = 0; n < left; ++n)
        sci(step);
}

void TextPane::deleteWord(bool forward)
{
    // A selection goes, as with Backspace or Delete; else what the word
    // move would pass over.
    if (isReadOnly())
        return;
    if (!hasSelection()) {
        const qsizetype from = caret();
        sci(SCI_SETSEL, from, wordStop(from, forward));
    }
    replaceSelection({});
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
    return toOffset(selEndByte()) - toOffset(selStartByte());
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
    // The caret at the end of the selection, scrolled into view; the
    // column the up and down keys keep is its.
    sci(SCI_SETSEL, start, end);
    sci(SCI_CHOOSECARETX);
}

void TextPane::selectCapture(qsizetype start, qsizetype end)
{
    // Not the primary selection, as the user's own selections are: the
    // program the text was copied in keeps it (and its selection on show),
    // and a large capture is not copied once more for it.
    setClaimsPrimary(false);
    selectBytes(start, end);
    setClaimsPrimary(true);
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
    replaceWithoutUndo(sci(SCI_GETLENGTH), sci(SCI_GETLENGTH), utf8);
}

void TextPane::insertAtStart(const QByteArray &utf8)
{
    replaceWithoutUndo(0, 0, utf8);
}

void TextPane::insertAside(const QByteArray &utf8, bool atStart)
{
    // At the end, a caret at the end stays before the capture.
    const qsizetype at = atStart ? 0 : byteLength();
    replaceAside(at, at, utf8);
}

void TextPane::replaceAside(qsizetype from, qsizetype to, const QByteArray &bytes)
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
    const long fromLine = sci(SCI_LINEFROMPOSITION, from);
    const long toLine = sci(SCI_LINEFROMPOSITION, to);
    replaceWithoutUndo(from, to, bytes);
    // What the user was at moved by what changed before it.
    const long moved = sci(SCI_GETLENGTH) - length;
    const long linesMoved = sci(SCI_GETLINECOUNT) - lines;
    const auto kept = [&](long position) {
        if (position < from)
            return position;
        if (position >= to && (position > from || from == 0))
            return position + moved;
        return long(from);
    };
    sci(SCI_SETSELECTION, kept(caret), kept(anchor));
    // The view stays on its line; on the change's first line where that
    // line was in it.
    long top = topLine, rows = rowsAbove;
    if (topLine > toLine || (topLine == toLine && to == 0)) {
        top += linesMoved;
    } else if (topLine > fromLine) {
        top = fromLine;
        rows = 0;
    }
    sci(SCI_SETFIRSTVISIBLELINE, sci(SCI_VISIBLEFROMDOCLINE, top) + rows);
    sci(SCI_SETXOFFSET, xOffset);
}

void TextPane::replaceWithoutUndo(qsizetype from, qsizetype to, const QByteArray &bytes)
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
    sci(SCI_SETTARGETRANGE, from, to);
    sci(SCI_REPLACETARGET, bytes.size(), reinterpret_cast<long>(bytes.constData()));
    sci(SCI_SETREADONLY, readOnly);
    sci(SCI_SETUNDOCOLLECTION, 1);
    sci(SCI_EMPTYUNDOBUFFER);
}

qsizetype TextPane::firstOnRow(qsizetype from, qsizetype end, long y0, long height, long row) const
{
    // The first position after from drawn on that row of its line or
    // below, found by halving.
    qsizetype lo = from + 1, hi = end;
    while (lo < hi) {
        const qsizetype mid = sci(SCI_POSITIONBEFORE, lo + (hi - lo) / 2 + 1);
        if (mid <= from) {
            lo = sci(SCI_POSITIONAFTER, mid);
            continue;
        }
        if ((sci(SCI_POINTYFROMPOSITION, 0, mid) - y0) / height >= row)
            hi = mid;
        else
            lo = sci(SCI_POSITIONAFTER, mid);
    }
    return lo;
}

std::pair<qsizetype, qsizetype> TextPane::rowOf(qsizetype position) const
{
    const long line = sci(SCI_LINEFROMPOSITION, position);
    qsizetype start = sci(SCI_POSITIONFROMLINE, line);
    qsizetype end = sci(SCI_GETLINEENDPOSITION, line);
    const long rows = wrapped() ? sci(SCI_WRAPCOUNT, line) : 1;
    if (rows < 2)
        return {start, end};
    const long y0 = sci(SCI_POINTYFROMPOSITION, 0, start);
    const long height = sci(SCI_TEXTHEIGHT, line);
    const long row = (sci(SCI_POINTYFROMPOSITION, 0, position) - y0) / height;
    const qsizetype next = row + 1 < rows ? firstOnRow(start, end, y0, height, row + 1) : end;
    if (row > 0)
        start = firstOnRow(start, end, y0, height, row);
    return {start, next};
}

QStringList TextPane::lines() const
{
    QStringList result;
    const long count = sci(SCI_GETLINECOUNT);
    const bool wrap = wrapped();
    for (long line = 0; line < count; ++line) {
        const qsizetype start = sci(SCI_POSITIONFROMLINE, line);
        const qsizetype end = sci(SCI_GETLINEENDPOSITION, line);
        const long rows = wrap ? sci(SCI_WRAPCOUNT, line) : 1;
        // Each row of a wrapped line begins where the text moves one row
        // down.
        qsizetype from = start;
        const long y0 = rows > 1 ? sci(SCI_POINTYFROMPOSITION, 0, start) : 0;
        const long height = sci(SCI_TEXTHEIGHT, line);
        for (long row = 1; row < rows; ++row) {
            const qsizetype next = firstOnRow(from, end, y0, height, row);
            result.append(range(from, next).left(kMaxLineLength));
            from = next;
        }
        result.append(range(from, end).left(kMaxLineLength));
    }
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

QRect TextPane::characterRect(qsizetype position) const
{
    const long line = sci(SCI_LINEFROMPOSITION, position);
    const int top = int(sci(SCI_POINTYFROMPOSITION, 0, position));
    const int height = int(sci(SCI_TEXTHEIGHT, line));
    const int x = int(sci(SCI_POINTXFROMPOSITION, 0, position));
    const auto [rowStart, rowEnd] = rowOf(position);
    const qsizetype after = sci(SCI_POSITIONAFTER, position);
    // Past the row's last character (a line end, the text's end): a
    // character's width from the caret.
    const QRect caretWide(x, top, QFontMetrics(font()).averageCharWidth(), height);
    if (position >= rowEnd || after > rowEnd)
        return caretWide;
    bool rightToLeftBytes = false;
    spans(rowStart, rowEnd, [&rightToLeftBytes](qsizetype, const uchar *bytes, qsizetype length) {
        rightToLeftBytes = rightToLeftBytes || std::any_of(bytes, bytes + length,
                                                           [](uchar byte) { return byte >= 0xD6; });
        return !rightToLeftBytes;
    });
    // Nothing from U+0590 on: every character is drawn where the next one
    // begins, but for the last of a wrapped row, whose next one begins the
    // next row.
    if (!rightToLeftBytes) {
        const int xAfter = int(sci(SCI_POINTXFROMPOSITION, 0, after));
        return xAfter > x ? QRect(x, top, xAfter - x, height) : caretWide;
    }
    // Otherwise as the pane lays the row out: Qt's text layout, left to
    // right with the runs of the bidirectional algorithm. The glyphs of the
    // character are where the row's are, shifted to where its first
    // position is drawn.
    QTextLayout layout(range(rowStart, rowEnd), font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setTabStopDistance(sci(SCI_GETTABWIDTH) *
                              QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    row.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    const qreal origin = sci(SCI_POINTXFROMPOSITION, 0, rowStart) - row.cursorToX(0);
    const int from = int(unitsBetween(rowStart, position));
    const int units = int(unitsBetween(position, after));
    qreal left = std::numeric_limits<qreal>::max(), right = std::numeric_limits<qreal>::lowest();
    for (const QGlyphRun &run : row.glyphRuns(from, units)) {
        const QList<QPointF> places = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype glyph = 0; glyph < places.size(); ++glyph) {
            left = qMin(left, places[glyph].x());
            right = qMax(right,
                         places[glyph].x() + (glyph < advances.size() ? advances[glyph].x() : 0));
        }
    }
    if (left > right)
        return QRect(x, top, 1, height);
    return QRect(int(std::floor(origin + left)), top, qMax(1, int(std::ceil(right - left))),
                 height);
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

void TextPane::markCopyAsOwn(QMimeData *data) const
{
    // What is copied or dragged, with the LF line ends other programs
    // expect.
    data->setText(withLfLineEnds(data->text()));
    markAsOwn(data);
}

void TextPane::makeRoomFor(qsizetype more)
{
    if (!isLargeDocument() && byteLength() + more > SmallDocumentBytes) {
        rebuild(more);
        finishRebuild();
    }
}

void TextPane::replaceSelection(const QByteArray &bytes)
{
    if (isReadOnly())
        return;
    makeRoomFor(bytes.size());
    // One edit, the caret after it, in view; a NUL in the text is kept.
    sci(SCI_BEGINUNDOACTION);
    sci(SCI_TARGETFROMSELECTION);
    sci(SCI_REPLACETARGET, bytes.size(), reinterpret_cast<sptr_t>(bytes.constData()));
    sci(SCI_ENDUNDOACTION);
    sci(SCI_GOTOPOS, sci(SCI_GETTARGETEND));
}

void TextPane::pasteFrom(QClipboard::Mode mode)
{
    const QMimeData *source = QApplication::clipboard()->mimeData(mode);
    if (source && source->hasText())
        replaceSelection(toCrLf(source->text()).toUtf8());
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
    // Tab types a tab, over a selection as any character does (a text box
    // indents nothing); Insert switches to no overwriting mode (it has
    // none, nor any command here).
    if (event->keyCombination() == QKeyCombination(Qt::Key_Tab)) {
        replaceSelection("\t");
        event->accept();
        return;
    }
    const int command = commandOf(event->keyCombination());
    if (command == SCI_PASTE) {
        paste();
    } else if (command == SCI_WORDLEFT || command == SCI_WORDLEFTEXTEND ||
               command == SCI_WORDRIGHT || command == SCI_WORDRIGHTEXTEND) {
        // Words as Unicode's rules find them, not as the component does.
        moveByWord(command == SCI_WORDRIGHT || command == SCI_WORDRIGHTEXTEND,
                   command == SCI_WORDLEFTEXTEND || command == SCI_WORDRIGHTEXTEND);
    } else if (command == SCI_PAGEUP || command == SCI_PAGEUPEXTEND || command == SCI_PAGEDOWN ||
               command == SCI_PAGEDOWNEXTEND) {
        moveByPage(command == SCI_PAGEDOWN || command == SCI_PAGEDOWNEXTEND,
                   command == SCI_PAGEUPEXTEND || command == SCI_PAGEDOWNEXTEND);
    } else if (command == SCI_DELWORDLEFT || command == SCI_DELWORDRIGHT) {
        deleteWord(command == SCI_DELWORDRIGHT);
    } else if (command) {
        // Told only when there was something to undo or redo.
        const bool changes = !isReadOnly() && ((command == SCI_UNDO && sci(SCI_CANUNDO)) ||
                                               (command == SCI_REDO && sci(SCI_CANREDO)));
        sci(command);
        if (changes)
            emit undoneOrRedone();
    } else {
        // Ctrl with a key the pane does not answer to types nothing (AltGr,
        // which some desktops report as Ctrl+Alt, types as usual).
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
            event->ignore();
            return;
        }
        ScintillaEditBase::keyPressEvent(event);
        return;
    }
    event->accept();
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
        // The pane's own keys are its own to answer.
        if (commandOf(key->keyCombination())) {
            event->accept();
            return true;
        }
    }
    return ScintillaEditBase::event(event);
}

void TextPane::mousePressEvent(QMouseEvent *event)
{
    // The middle button pastes the text selected elsewhere where it is
    // pressed, as any text is pasted.
    if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
        const QPoint at = event->position().toPoint();
        sci(SCI_GOTOPOS, sci(SCI_POSITIONFROMPOINT, at.x(), at.y()));
        pasteFrom(QClipboard::Selection);
        return;
    }
    ScintillaEditBase::mousePressEvent(event);
}

void TextPane::wheelEvent(QWheelEvent *event)
{
    // The wheel scrolls, with Ctrl held too, as in an editable text box:
    // the text is never zoomed (its size is the font's).
    QAbstractScrollArea::wheelEvent(event);
}

void TextPane::mouseMoveEvent(QMouseEvent *event)
{
    ScintillaEditBase::mouseMoveEvent(event);
    emit mouseMoved(event->buttons(), event->modifiers());
}

void TextPane::mouseReleaseEvent(QMouseEvent *event)
{
    ScintillaEditBase::mouseReleaseEvent(event);
    emit mouseReleased();
}

void TextPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The component selects the word its own way, then the pane the word
    // as its keys count words.
    ScintillaEditBase::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || sci(SCI_GETSELECTIONEMPTY))
        return;
    const QPoint at = event->position().toPoint();
    const auto [from, to] = wordAt(sci(SCI_CHARPOSITIONFROMPOINT, at.x(), at.y()));
    sci(SCI_SETSEL, from, to);
}

void TextPane::dropEvent(QDropEvent *event)
{
    // Dropped text: its line ends are made CR LF by the component.
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    makeRoomFor(event->mimeData()->text().size() * 3);
    ScintillaEditBase::dropEvent(event);
}
