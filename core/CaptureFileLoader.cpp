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
    QByteArray bytes;
    bool fileStart = true;
    for (;;) {
        const QByteArray read = file.read(pieceBytes);
        if (file.error() != QFileDevice::NoError)
            return {Event::Finished, {}, LoadedText::Unreadable};
        const bool atEnd = read.isEmpty();
        bytes += read;
        const qsizetype cut = atEnd ? bytes.size() : cutPlace(bytes);
        if (cut > 0) {
            const QByteArrayView piece(bytes.constData(), cut);
            if (!(fileStart ? isAsWritten(piece) : isAsWrittenPiece(piece))) {
                decodingNeeded = true;
                return {};
            }
            fileStart = false;
            if (!handOver({Event::Piece, bytes.left(cut)}))
                return {};
            bytes.remove(0, cut);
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
