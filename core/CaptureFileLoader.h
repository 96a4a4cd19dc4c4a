#pragma once

#include "core/TextFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Reads a capture file on a thread of its own and hands its content over in
// pieces of UTF-8 text with CR LF line ends, for a pane that fills while the
// program goes on. A file as the program writes it is handed over as its
// bytes, checked piece by piece; one that needs decoding (another encoding,
// other line ends, a byte order mark) is read again through the decoder,
// after a Restart that takes back what was handed over. Each piece ends at
// the end of a character, never between a CR and its LF, and at a line
// break wherever the piece holds one. Only a few pieces wait at a time, so
// the file is never held twice in memory.
class QFile;

// Where a loader's pieces go on its own thread, in place of Piece events:
// a document filled off the window's thread.
class PieceSink
{
public:
    virtual ~PieceSink() = default;
    // Takes the next piece; false when there is no room for it.
    virtual bool add(QByteArrayView piece) = 0;
};

class CaptureFileLoader : public QObject
{
    Q_OBJECT

public:
    struct Event {
        enum Kind {
            Piece,    // bytes: the next piece of the text
            Restart,  // the pieces handed over so far are void
            Finished, // status and asWritten tell how the load ended
        };
        Kind kind = Finished;
        QByteArray bytes{};
        LoadedText::Status status = LoadedText::Loaded;
        // The file's bytes are exactly the text handed over.
        bool asWritten = false;
    };

    static constexpr qsizetype kPieceBytes = 4 << 20;

    explicit CaptureFileLoader(const QString &path, qsizetype pieceBytes = kPieceBytes,
                               QObject *parent = nullptr);
    // Stops reading and waits for the thread.
    ~CaptureFileLoader() override;

    // Starts reading; ready() tells when events are there to take. With a
    // sink, the pieces go into it on the loader's thread instead of coming
    // as events; after a Restart, reading waits for resume.
    void start(PieceSink *sink = nullptr);
    // Reading goes on into sink (empty) after a Restart.
    void resume(PieceSink *sink);
    // The bytes handed over so far (the file's, or decoded ones after a
    // Restart): how far the load is.
    qint64 handedOver() const { return handed; }
    // The next event, if one has come.
    std::optional<Event> take();
    // The next event, waiting for it.
    Event wait();
    // A piece's bytes once taken in, for the next pieces to be read into:
    // memory is not asked for again and again.
    void giveBack(QByteArray &&bytes);

signals:
    void ready();

private:
    void run();
    bool handOver(Event event);
    bool handOverPiece(QByteArray &&piece);
    bool restart();
    QByteArray spareBuffer();
    Event readAsWritten(bool &decodingNeeded);
    Event readDecoded();
    enum class Read { Whole, Stopped, Failed };
    // Where the bytes read so far are cut into a piece and the rest; 0: not
    // yet.
    using CutPlace = qsizetype (*)(const QByteArray &bytes);
    // Reads the file from its start in pieces, handing each to step until
    // it answers false.
    Read readPieces(QFile &file, CutPlace cutPlace, const std::function<bool(QByteArray &&)> &step);

    const QString path;
    const qsizetype pieceBytes;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Event> events;
    std::vector<QByteArray> spare;
    std::atomic<bool> stopping = false;
    PieceSink *sink = nullptr;
    bool resumed = false;
    std::atomic<qint64> handed = 0;
    std::thread thread;
};

// Where bytes that go into the pane a piece at a time are cut, so that the
// piece before holds whole lines, or else whole characters and no CR
// without its LF. 0: no such place.
qsizetype pieceCut(const QByteArray &bytes);
