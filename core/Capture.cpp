/*
 * Turns a copied text into an insertion for the capture pane, places it there and shows it, and
 * builds the texts around captures: the separator taken from a file, the list of dropped file
 * names, and the headline a screen reader hears. planCapture decides what goes in and notes it in
 * MainState's last-capture fields, which the next planCapture reads to skip repeats. placeCapture
 * then inserts it and hands it to showCapture; insertCapture runs both in that order.
 */
#include "core/Capture.h"

#include "core/ClipboardCapture.h"
#include "core/MainState.h"
#include "core/TextEncoding.h"
#include "core/TextFile.h"

#include <QFileInfo>

namespace
{
bool repeatsLastCapture(const MainState &state, const QByteArray &copied, std::size_t digest)
{
    // Sizes are compared first, so a capture of another size is told apart without hashing or
    // comparing bytes.
    if (copied.size() != state.LastCapturedSize)
        return false;
    if (state.LastCapturedDigest != 0)
        return (digest != 0 ? digest : ClipboardCapture::textDigest(copied)) ==
               state.LastCapturedDigest;
    return copied == state.LastCaptured;
}
} // namespace

std::optional<CaptureInsertion> planCapture(MainState &state, qsizetype paneBytes,
                                            const QByteArray &copied, std::size_t digest)
{
    if (repeatsLastCapture(state, copied, digest) || state.CaptureOff)
        return std::nullopt;
    // Only one record of the capture is kept: its digest when one came with it, else its bytes for
    // a byte-by-byte comparison.
    state.LastCaptured = digest != 0 ? QByteArray() : copied;
    state.LastCapturedSize = copied.size();
    state.LastCapturedDigest = digest;
    CaptureInsertion insertion;
    // An empty pane gets no separator, so its first capture has no blank lines before or after it.
    const QByteArray joint = paneBytes > 0 ? state.Separator.toUtf8() : QByteArray();
    insertion.atStart = state.InsertAtStart == 1;
    // Example: separator "\r\n\r\n" and copied "abc" at the end give "\r\n\r\nabc" with jointSize
    // 4.
    insertion.bytes = insertion.atStart ? copied + joint : joint + copied;
    insertion.jointSize = joint.size();
    return insertion;
}

void showCapture(CapturePane &pane, const CaptureInsertion &insertion, qsizetype at)
{
    if (insertion.atStart) {
        // At the start the joint follows the text and is left out of the selection: at 0, 7 bytes,
        // joint 4 selects bytes 0 to 3.
        pane.selectCapture(at, at + insertion.bytes.size() - insertion.jointSize);
        pane.showFromByte(at);
    } else {
        // At the end, with the pane at 10 bytes, this selects 10 to 17 and shows the view from 14,
        // where the text begins after its joint.
        pane.selectCapture(at, at + insertion.bytes.size());
        pane.showFromByte(at + insertion.jointSize);
    }
}

void placeCapture(CapturePane &pane, const CaptureInsertion &insertion, bool besideUser)
{
    if (besideUser) {
        pane.insertAside(insertion.bytes, insertion.atStart);
        return;
    }
    // The position is read before inserting, since inserting at the end makes byteLength grow.
    const qsizetype at = insertion.atStart ? 0 : pane.byteLength();
    if (insertion.atStart)
        pane.insertAtStart(insertion.bytes);
    else
        pane.insertAtEnd(insertion.bytes);
    showCapture(pane, insertion, at);
}

std::optional<CaptureInsertion> insertCapture(MainState &state, CapturePane &pane,
                                              const QByteArray &copied, bool besideUser)
{
    std::optional<CaptureInsertion> insertion = planCapture(state, pane.byteLength(), copied);
    if (insertion)
        placeCapture(pane, *insertion, besideUser);
    return insertion;
}

QString separatorFromFile(const QString &path)
{
    const LoadedText file = readTextFile(path);
    if (file.status != LoadedText::Loaded)
        return QStringLiteral("\r\n\r\n");
    // An empty first line gives CR LF CR LF, the same as the fallback.
    return "\r\n" + firstLine(file.text) + "\r\n";
}

QString droppedFileList(const QStringList &paths)
{
    QStringList names;
    names.reserve(paths.size());
    for (const QString &path : paths) {
        // Linux allows line ends in names: each name keeps to its one line.
        QString name = QFileInfo(path).fileName();
        names.append(name.replace(u'\r', u'?').replace(u'\n', u'?'));
    }
    return names.join(QStringLiteral("\r\n"));
}

QString captureHeadline(QByteArrayView copied)
{
    // Four bytes at most for each character wanted: the first words are
    // in them; a character cut at the end is left out.
    constexpr qsizetype read = 4 * 256;
    QString text = QString::fromUtf8(copied.first(std::min(copied.size(), read)));
    while (text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    QString headline;
    qsizetype taken = 0;
    for (; taken < words.size() && taken < kHeadlineWords; ++taken) {
        const QString &word = words[taken];
        // The check is skipped while the headline is empty, so the first word is always taken.
        // Example: a 55-character headline and a 5-word-character word need 61 characters, which
        // is more than 60, so the loop stops.
        if (!headline.isEmpty() && headline.size() + 1 + word.size() > kHeadlineLength)
            break;
        // A first word longer than all the room: its start.
        headline += (headline.isEmpty() ? word.left(kHeadlineLength) : u' ' + word);
    }
    // The ellipsis marks words left out, a first word cut short, or bytes past the 1024 that were
    // read.
    const bool cut = taken < words.size() ||
                     (!words.isEmpty() && words[0].size() > kHeadlineLength) ||
                     copied.size() > read;
    return QStringLiteral("Capturé : ") + headline + (cut ? QStringLiteral("…") : QString());
}
