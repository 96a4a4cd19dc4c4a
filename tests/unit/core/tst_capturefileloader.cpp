// The capture file read in pieces on a thread of its own.

#include "core/CaptureFileLoader.h"
#include "core/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// What one loader run handed over: the pieces kept since the last Restart, how many restarts came,
// and the Finished event that closed the run.
struct Load {
    QList<QByteArray> pieces; // since the last restart
    int restarts = 0;
    CaptureFileLoader::Event end;
};

// Starts a loader and blocks on wait() until Finished, so the result is final. A Restart drops
// every piece gathered so far, so joining the pieces gives only what followed the last restart.
Load loadAll(const QString &path, qsizetype pieceBytes)
{
    CaptureFileLoader loader(path, pieceBytes);
    loader.start();
    Load load;
    for (;;) {
        CaptureFileLoader::Event event = loader.wait();
        switch (event.kind) {
        case CaptureFileLoader::Event::Piece:
            load.pieces.append(event.bytes);
            break;
        case CaptureFileLoader::Event::Restart:
            ++load.restarts;
            load.pieces.clear();
            break;
        case CaptureFileLoader::Event::Finished:
            load.end = event;
            return load;
        }
    }
}

// The name is fixed, so each call in one folder replaces the earlier file. An empty path comes
// back if the file cannot be opened or is not written in full.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("Grab_All.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}
} // namespace

class TestCaptureFileLoader : public QObject
{
    Q_OBJECT

private slots:
    // Each row is already in the written form: CR LF line ends only, valid UTF-8 and no byte order
    // mark at the start. The loader should pass such files through as they are, with no restart.
    void pieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("lines") << QByteArray("one\r\ntwo\r\n\r\nthree");
        QTest::newRow("last line ended") << QByteArray("one\r\ntwo\r\n");
        QTest::newRow("accents and a character outside the BMP")
            << u"été\r\nça \U0001F600 là\r\nœuvre\r\n\U0001F600\U0001F600"_qs.toUtf8();
        QTest::newRow("one long line") << u"àéîõü"_qs.repeated(40).toUtf8();
        // Only U+FEFF as the very first character counts as a byte order mark; later ones stay in
        // the text.
        QTest::newRow("U+FEFF after the start is text") << u"a\r\n\uFEFFb\r\n\uFEFF"_qs.toUtf8();
        QTest::newRow("line breaks only") << QByteArray("\r\n").repeated(30);
    }

    void pieces()
    {
        // Whatever the piece size, a file as the program writes it comes as
        // its bytes, cut at whole characters and never inside a CR LF.
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        // The small sizes force cuts close to multi-byte characters and CR LF pairs, so the loader
        // has to move its cut points; 1 << 20 takes each file in one piece.
        for (const qsizetype pieceBytes : {4, 5, 7, 16, 1 << 20}) {
            const Load load = loadAll(path, pieceBytes);
            QCOMPARE(load.restarts, 0);
            QCOMPARE(load.end.status, LoadedText::Loaded);
            QVERIFY(load.end.asWritten);
            QCOMPARE(load.pieces.join(), bytes);
            // The empty file gives no pieces, so this loop checks nothing and the joined bytes are
            // empty.
            for (const QByteArray &piece : load.pieces) {
                QVERIFY(!piece.isEmpty());
                QVERIFY2(piece.isValidUtf8(), piece.toHex().constData());
                QVERIFY(!piece.endsWith('\r'));
                QVERIFY(!piece.startsWith('\n'));
            }
        }
    }

    // Each row leaves the written form, some only after twenty good lines. By then pieces may
    // already have been handed over.
    void decoded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFone\r\ntwo");
        QTest::newRow("LF alone late in the file")
            << QByteArray("one\r\ntwo\r\n").repeated(20) + "three\nfour";
        QTest::newRow("CR alone") << QByteArray("one\rtwo\r\n");
        QTest::newRow("CR at the end") << QByteArray("one\r\ntwo\r");
        QTest::newRow("8-bit bytes after good lines")
            << QByteArray("one\r\n").repeated(20) + "caf\xE9\r\nna\xEFve";
        QTest::newRow("a character cut short at the end") << QByteArray("one\r\n\xC3");
        QTest::newRow("LF CR, CR CR LF, and U+FEFF starting lines")
            << QByteArray("a\n\rb\r\r\nc\n\xEF\xBB\xBF"
                          "d\r\xEF\xBB\xBF"
                          "e")
                   .repeated(5);
        QTest::newRow("8-bit bytes beside UTF-8, no line break")
            << QByteArray("\xC3\xA9t\xE9 \xE2\x82\xAC \x95").repeated(10);
        QTest::newRow("only a byte order mark") << QByteArray("\xEF\xBB\xBF");
    }

    void decoded()
    {
        // Any other file comes through the decoder, as a whole read gives
        // it, after what was handed over before is taken back.
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        const LoadedText whole = readTextFile(path);
        for (const qsizetype pieceBytes : {4, 7, 1 << 20}) {
            const Load load = loadAll(path, pieceBytes);
            // Exactly one Restart is expected even at the one-piece size, so a decoded file always
            // restarts once.
            QCOMPARE(load.restarts, 1);
            QCOMPARE(load.end.status, LoadedText::Loaded);
            QCOMPARE(load.end.asWritten, whole.asWritten);
            // The pieces after the restart must equal what a whole read of the same file decodes.
            QCOMPARE(QString::fromUtf8(load.pieces.join()), whole.text);
            for (const QByteArray &piece : load.pieces)
                QVERIFY(!piece.endsWith('\r'));
        }
    }

    void missingAndUnreadable()
    {
        QTemporaryDir dir;
        QCOMPARE(loadAll(dir.filePath("none.txt"), 16).end.status, LoadedText::Missing);
        // Something that exists but cannot be read as a file, even by root.
        QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
        const Load load = loadAll(dir.filePath("taken.txt"), 16);
        QCOMPARE(load.end.status, LoadedText::Unreadable);
        QVERIFY(load.pieces.isEmpty());
    }

    void endedWhileReading()
    {
        // A loader dropped halfway (the program ends) stops its thread
        // rather than waiting for its pieces to be taken.
        QTemporaryDir dir;
        // 10000 lines of 6 bytes make 60000 bytes, so at 64 bytes a piece most pieces are still
        // unread when the loader goes.
        const QString path = writeFile(dir, QByteArray("line\r\n").repeated(10000));
        auto loader = std::make_unique<CaptureFileLoader>(path, 64);
        loader->start();
        // Taking one piece first shows the thread is running before the loader is destroyed.
        QCOMPARE(loader->wait().kind, CaptureFileLoader::Event::Piece);
        // The test passes if destroying the loader returns while pieces are still waiting.
        loader.reset();
    }

    void readyIsSignalled()
    {
        // The window's thread learns of pieces from its event loop.
        QTemporaryDir dir;
        const QString path = writeFile(dir, QByteArray("line\r\n").repeated(100));
        CaptureFileLoader loader(path, 64);
        QByteArray all;
        bool finished = false;
        // One ready signal may stand for several events, so the slot drains take() until it
        // returns nothing. The bytes of every event are added, Finished included.
        connect(&loader, &CaptureFileLoader::ready, this, [&] {
            while (const auto event = loader.take()) {
                all += event->bytes;
                finished = event->kind == CaptureFileLoader::Event::Finished;
            }
        });
        loader.start();
        // QTRY_VERIFY runs the event loop, which delivers the ready signals sent from the loader's
        // thread.
        QTRY_VERIFY(finished);
        QCOMPARE(all, QByteArray("line\r\n").repeated(100));
    }
};

// QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop is enough for the signal test.
QTEST_GUILESS_MAIN(TestCaptureFileLoader)
#include "tst_capturefileloader.moc"
