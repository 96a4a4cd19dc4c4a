#include "core/CaptureFileLoader.h"

#include <QFile>

#include <cstring>
#include <new>

namespace
{
// Pieces waiting to be taken at most: enough to keep both threads busy.
constexpr std::size_t kWaitingPieces = 2;

bool isContinuationByte(char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Where the bytes read so far are cut, so that the piece before holds whole
// lines, or else whole characters and no CR without its LF. 0: no such place.
qsizetype cutPlace(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    if (const void *lf = memrchr(data, '\n', std::size_t(bytes.size())))
        return static_cast<const char *>(lf) - data + 1;
    for (qsizetype at = bytes.size() - 1; at > 0; --at) {
        if (!isContinuationByte(data[at]) && data[at - 1] != '\r')
            return at;
    }
    return 0;
}

// The same for text: not inside a surrogate pair, not between CR and LF.
qsizetype cutPlace(const QString &text, qsizetype from, qsizetype length)
{
    qsizetype at = from + length;
    if (at >= text.size())
        return text.size();
    while (at > from + 1 && (text[at].isLowSurrogate() || text[at - 1] == u'\r'))
        --at;
    return at;
}
} // namespace

CaptureFileLoader::CaptureFileLoader(const QString &path, qsizetype pieceBytes, QObject *parent)
    : QObject(parent), path(path), pieceBytes(qMax(qsizetype(4), pieceBytes))
{
}

CaptureFileLoader::~CaptureFileLoader()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

void CaptureFileLoader::start()
{
    thread = std::thread([this] { run(); });
}

std::optional<CaptureFileLoader::Event> CaptureFileLoader::take()
{
    std::unique_lock lock(mutex);
    if (events.empty())
        return std::nullopt;
    Event event = std::move(events.front());
    events.pop_front();
    lock.unlock();
    changed.notify_all();
    return event;
}

CaptureFileLoader::Event CaptureFileLoader::wait()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !events.empty(); });
    Event event = std::move(events.front());
    events.pop_front();
    lock.unlock();
    changed.notify_all();
    return event;
}

void CaptureFileLoader::giveBack(QByteArray &&bytes)
{
    const std::lock_guard lock(mutex);
    // Only a buffer no one else holds is written into again.
    if (bytes.isDetached() && spare.size() <= kWaitingPieces)
        spare.push_back(std::move(bytes));
}

QByteArray CaptureFileLoader::spareBuffer()
{
    const std::lock_guard lock(mutex);
    if (spare.empty())
        return {};
    QByteArray bytes = std::move(spare.back());
    spare.pop_back();
    bytes.truncate(0);
    return bytes;
}

bool CaptureFileLoader::handOver(Event event)
{
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || events.size() < kWaitingPieces; });
        if (stopping)
            return false;
        events.push_back(std::move(event));
    }
    changed.notify_all();
    emit ready();
    return true;
}

void CaptureFileLoader::run()
{
    Event end;
    try {
        bool decodingNeeded = false;
        end = readAsWritten(decodingNeeded);
        if (decodingNeeded && handOver({Event::Restart}))
            end = readDecoded();
    } catch (const std::bad_alloc &) {
        end = {Event::Finished, {}, LoadedText::TooLarge};
    }
    handOver(std::move(end));
}

CaptureFileLoader::Event CaptureFileLoader::readAsWritten(bool &decodingNeeded)
{
    QFile file(path);
    if (!file.exists())
        return {Event::Finished, {}, LoadedText::Missing, true};
    if (!file.open(QIODevice::ReadOnly))
        return {Event::Finished, {}, LoadedText::Unreadable};
    QByteArray bytes; // the bytes read and not handed over yet
    bool fileStart = true;
    for (;;) {
        const qsizetype kept = bytes.size();
        bytes.resize(kept + pieceBytes);
        const qint64 read = file.read(bytes.data() + kept, pieceBytes);
        if (read < 0)
            return {Event::Finished, {}, LoadedText::Unreadable};
        bytes.truncate(kept + read);
        const bool atEnd = read == 0;
        const qsizetype cut = atEnd ? bytes.size() : cutPlace(bytes);
        if (cut > 0) {
            const QByteArrayView piece(bytes.constData(), cut);
            if (!(fileStart ? isAsWritten(piece) : isAsWrittenPiece(piece))) {
                decodingNeeded = true;
                return {};
            }
            fileStart = false;
            // What follows the cut starts the next piece.
            QByteArray rest = spareBuffer();
            rest.append(QByteArrayView(bytes).sliced(cut));
            bytes.truncate(cut);
            if (!handOver({Event::Piece, std::move(bytes)}))
                return {};
            bytes = std::move(rest);
        }
        if (atEnd)
            return {Event::Finished, {}, LoadedText::Loaded, true};
    }
}

CaptureFileLoader::Event CaptureFileLoader::readDecoded()
{
    const LoadedText file = readTextFile(path);
    if (file.status != LoadedText::Loaded)
        return {Event::Finished, {}, file.status};
    // A UTF-8 piece takes up to three bytes a unit.
    const qsizetype units = qMax(qsizetype(2), pieceBytes / 3);
    for (qsizetype at = 0; at < file.text.size();) {
        const qsizetype cut = cutPlace(file.text, at, units);
        if (!handOver({Event::Piece, QStringView(file.text).sliced(at, cut - at).toUtf8()}))
            return {};
        at = cut;
    }
    return {Event::Finished, {}, LoadedText::Loaded, file.asWritten};
}
