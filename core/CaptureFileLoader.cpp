#include "core/CaptureFileLoader.h"

#include "core/TextEncoding.h"

#include <QFile>

#include <cstring>
#include <new>

namespace
{
// Pieces waiting to be taken at most: enough to keep both threads busy.
constexpr std::size_t kWaitingPieces = 2;

// Where bytes to be decoded are cut: after a line break (a cut there
// splits no character), and so that the break is whole on one side: after
// the last LF, or else after the last CR that is not their last byte (no LF
// follows it). 0: no such place.
qsizetype lineCutPlace(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    if (const void *lf = memrchr(data, '\n', std::size_t(bytes.size())))
        return static_cast<const char *>(lf) - data + 1;
    if (bytes.size() > 1) {
        if (const void *cr = memrchr(data, '\r', std::size_t(bytes.size() - 1)))
            return static_cast<const char *>(cr) - data + 1;
    }
    return 0;
}
} // namespace

qsizetype pieceCut(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    if (const void *lf = memrchr(data, '\n', std::size_t(bytes.size())))
        return static_cast<const char *>(lf) - data + 1;
    for (qsizetype at = bytes.size() - 1; at > 0; --at) {
        if (!isUtf8Continuation(data[at]) && data[at - 1] != '\r')
            return at;
    }
    return 0;
}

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

void CaptureFileLoader::start(PieceSink *pieceSink)
{
    sink = pieceSink;
    thread = std::thread([this] { run(); });
}

void CaptureFileLoader::resume(PieceSink *pieceSink)
{
    {
        const std::lock_guard lock(mutex);
        sink = pieceSink;
        resumed = true;
    }
    changed.notify_all();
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

bool CaptureFileLoader::handOverPiece(QByteArray &&piece)
{
    handed += piece.size();
    if (!sink)
        return handOver({Event::Piece, std::move(piece)});
    if (!sink->add(piece))
        throw std::bad_alloc();
    giveBack(std::move(piece));
    return true;
}

bool CaptureFileLoader::restart()
{
    if (!handOver({Event::Restart}))
        return false;
    handed = 0;
    if (!sink)
        return true;
    // The sink is emptied, or another one given, on the other side.
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping || resumed; });
    return !stopping;
}

void CaptureFileLoader::run()
{
    Event end;
    try {
        bool decodingNeeded = false;
        end = readAsWritten(decodingNeeded);
        if (decodingNeeded && restart())
            end = readDecoded();
    } catch (const std::bad_alloc &) {
        end = {Event::Finished, {}, LoadedText::TooLarge};
    }
    handOver(std::move(end));
}

CaptureFileLoader::Read
CaptureFileLoader::readPieces(QFile &file, CutPlace cutPlace,
                              const std::function<bool(QByteArray &&)> &step)
{
    if (!file.seek(0))
        return Read::Failed;
    QByteArray bytes; // read and not handed over yet
    for (;;) {
        const qsizetype kept = bytes.size();
        bytes.resize(kept + pieceBytes);
        const qint64 read = file.read(bytes.data() + kept, pieceBytes);
        if (read < 0)
            return Read::Failed;
        bytes.truncate(kept + read);
        const bool atEnd = read == 0;
        const qsizetype cut = atEnd ? bytes.size() : cutPlace(bytes);
        if (cut > 0) {
            // What follows the cut starts the next piece.
            QByteArray rest = spareBuffer();
            rest.append(QByteArrayView(bytes).sliced(cut));
            bytes.truncate(cut);
            if (!step(std::move(bytes)))
                return Read::Stopped;
            bytes = std::move(rest);
        }
        if (atEnd)
            return Read::Whole;
    }
}

CaptureFileLoader::Event CaptureFileLoader::readAsWritten(bool &decodingNeeded)
{
    const Event unreadable{Event::Finished, {}, LoadedText::Unreadable};
    QFile file(path);
    if (!file.exists())
        return {Event::Finished, {}, LoadedText::Missing};
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    bool fileStart = true;
    const Read read = readPieces(file, pieceCut, [&](QByteArray &&piece) {
        if (!(fileStart ? isAsWritten(piece) : isAsWrittenPiece(piece))) {
            decodingNeeded = true;
            return false;
        }
        fileStart = false;
        return handOverPiece(std::move(piece));
    });
    if (read == Read::Failed)
        return unreadable;
    return {Event::Finished, {}, LoadedText::Loaded, true};
}

CaptureFileLoader::Event CaptureFileLoader::readDecoded()
{
    const Event unreadable{Event::Finished, {}, LoadedText::Unreadable};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable;
    // Valid UTF-8 as a whole, or else read sequence by sequence: known
    // before any piece is decoded. A piece cut at a line break splits no
    // sequence.
    bool utf8 = true;
    if (readPieces(file, lineCutPlace, [&](QByteArray &&piece) {
            utf8 = QByteArrayView(piece).isValidUtf8();
            giveBack(std::move(piece));
            return utf8;
        }) == Read::Failed)
        return unreadable;
    bool fileStart = true;
    const Read read = readPieces(file, lineCutPlace, [&](QByteArray &&piece) {
        // A byte order mark starts no text.
        QByteArrayView bytes(piece);
        if (fileStart && bytes.startsWith(QByteArrayView(kByteOrderMark)))
            bytes = bytes.sliced(qstrlen(kByteOrderMark));
        fileStart = false;
        const QString text = toCrLf(utf8 ? textFromUtf8(bytes) : decodeMixed(bytes.toByteArray()));
        giveBack(std::move(piece));
        return text.isEmpty() || handOverPiece(text.toUtf8());
    });
    if (read == Read::Failed)
        return unreadable;
    return {Event::Finished, {}, LoadedText::Loaded, false};
}
