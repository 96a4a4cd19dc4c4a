// Text files: decoding, line ends, safe writing, owner-only creation.

#include "core/TextEncoding.h"
#include "core/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// True only when the owner can both read and write and no group or other read or write bit is set;
// execute bits are not looked at.
static bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    const QFileDevice::Permissions p = QFile::permissions(path);
    return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
}

class TestTextFiles : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin the line-end rules: each lone LF or lone CR becomes CR LF, an existing CR LF
    // stays one break, and LF then CR is two breaks, so "a\n\rb" gives two CR LF pairs.
    void crLf_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no break") << "abc"
                                  << "abc";
        QTest::newRow("lone LF") << "a\nb"
                                 << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb"
                                 << "a\r\nb";
        QTest::newRow("CR LF kept") << "a\r\nb"
                                    << "a\r\nb";
        QTest::newRow("LF CR is two breaks") << "a\n\rb"
                                             << "a\r\n\r\nb";
        // The first CR has no LF after it and becomes its own break, and the CR LF that follows is
        // a second one.
        QTest::newRow("CR CR LF") << "a\r\r\nb"
                                  << "a\r\n\r\nb";
        QTest::newRow("trailing CR") << "a\r"
                                     << "a\r\n";
        QTest::newRow("only LFs") << "\n\n"
                                  << "\r\n\r\n";
        QTest::newRow("mixed") << "1\r\n2\n3\r4"
                               << "1\r\n2\r\n3\r\n4";
    }
    void crLf()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(toCrLf(input), expected);
    }

    // The rows expect UTF-8 to be read as such, a leading byte order mark to be dropped, and bytes
    // that are not valid UTF-8 to be read as windows-1252 one at a time.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("abc") << "abc";
        QTest::newRow("utf-8") << QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC") << u"été €"_qs;
        QTest::newRow("utf-8 bom dropped") << QByteArray("\xEF\xBB\xBFok") << "ok";
        QTest::newRow("windows-1252") << QByteArray("\xE9t\xE9 \x80 \x95 \x9C") << u"été € • œ"_qs;
        // Bytes that windows-1252 leaves undefined are expected back as the control character with
        // the same value.
        QTest::newRow("1252 undefined bytes") << QByteArray("\x81\x8D") << u"\u0081\u008D"_qs;
        // A single invalid byte must not switch the whole text away from UTF-8: the valid
        // sequences around it still decode as UTF-8.
        QTest::newRow("one stray byte spoils nothing else")
            << QByteArray("\xC3\xA9 \xE9 \xE2\x82\xAC") << u"é é €"_qs;
        // The byte order mark is dropped even though the bytes after it are not pure UTF-8.
        QTest::newRow("a byte order mark before a stray byte")
            << QByteArray("\xEF\xBB\xBF\xC3\xA9\xE9") << u"éé"_qs;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(decodeText(bytes), expected);
    }

    // Unlike decodeText, decodeMixed is expected to keep U+FEFF, even as the very first character.
    void mixed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("abc") << "abc";
        QTest::newRow("0x95 alone") << QByteArray("a\x95"
                                                  "b")
                                    << u"a•b"_qs;
        QTest::newRow("utf-8 and windows-1252 side by side")
            << QByteArray("\xC3\xA9 \xE9 \xE2\x80\xA2 \xF0\x9F\x98\x80") << u"é é • 😀"_qs;
        QTest::newRow("U+FEFF kept inside") << QByteArray("a\xEF\xBB\xBF"
                                                          "b")
                                            << u"a\uFEFFb"_qs;
        QTest::newRow("U+FEFF kept at the start") << QByteArray("\xEF\xBB\xBF") << u"\uFEFF"_qs;
    }
    void mixed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeMixed(bytes), text);
        // The round trip checks that whatever encodeMixed produces decodes back to the same text.
        QCOMPARE(decodeMixed(encodeMixed(text)), text);
    }

    // The rows expect either CR LF or a lone LF to end the first line, and text that starts with a
    // break to give an empty line.
    void firstLineOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no break") << "-----"
                                  << "-----";
        QTest::newRow("CR LF") << "-----\r\nrest"
                               << "-----";
        QTest::newRow("LF") << "ab\ncd"
                            << "ab";
        QTest::newRow("empty first line") << "\r\nsecond"
                                          << "";
    }
    void firstLineOfText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(firstLine(text), expected);
    }

    void readsAndNormalises()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.txt");
        // Before anything is written the path does not exist, and that must be reported as Missing
        // rather than as a read failure.
        QCOMPARE(readTextFile(path).status, LoadedText::Missing);

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one\ntwo\r\n\xE9");
        file.close();
        const LoadedText loaded = readTextFile(path);
        QCOMPARE(loaded.status, LoadedText::Loaded);
        // The LF, the CR LF and the lone 8-bit byte all come back as text with CR LF breaks.
        QCOMPARE(loaded.text, u"one\r\ntwo\r\né"_qs);
    }

    void unreadableFileIsNotMissing()
    {
        // Something that exists but cannot be read as a file, even by root.
        QTemporaryDir dir;
        // A directory at the path must be reported as Unreadable, not Missing.
        QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
        QCOMPARE(readTextFile(dir.filePath("taken.txt")).status, LoadedText::Unreadable);
    }

    void writesUtf8AndOwnerOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.txt");
        QVERIFY(writeTextFile(path, u"é\r\nx"_qs));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes must be exactly the UTF-8 of the text, with no byte order mark in front.
        QCOMPARE(file.readAll(), QByteArray("\xC3\xA9\r\nx"));
        QVERIFY(ownerOnly(path));

        // Rewriting keeps the permissions the user may have given the file.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadUser |
                                        QFileDevice::WriteUser | QFileDevice::ReadOther);
        // After the rewrite, the ReadOther bit that was set beforehand must still be there.
        QVERIFY(writeTextFile(path, "y"));
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOther);
    }

    // A new path gives an empty, owner-only file; a second call on a path that exists still
    // succeeds and leaves its contents alone.
    void createPrivateFileKeepsExisting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.txt");
        QVERIFY(createPrivateFile(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(ownerOnly(path));
        QVERIFY(writeTextFile(path, "kept"));
        QVERIFY(createPrivateFile(path));
        QCOMPARE(readTextFile(path).text, QString("kept"));
    }

    // Both a missing parent folder and a directory at the path must make writeTextFile return
    // false.
    void writeFailureIsReported()
    {
        QTemporaryDir dir;
        QVERIFY(!writeTextFile(dir.filePath("no/such/folder/x.txt"), "x"));
        QVERIFY(QDir(dir.path()).mkdir("taken.txt"));
        QVERIFY(!writeTextFile(dir.filePath("taken.txt"), "x"));
    }

    // The check of the bytes the program writes (UTF-8 without a byte order
    // mark, CR LF only) agrees with the decoding reader: such bytes are
    // exactly the text read, any other file is rewritten at the first save.
    void asWrittenCheck_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asWritten");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("one line") << QByteArray("un") << true;
        QTest::newRow("CR LF") << QByteArray("un\r\ndeux\r\n") << true;
        QTest::newRow("accents, NUL, noncharacter")
            << QByteArray("\xC3\xA9t\xC3\xA9\0\xEF\xB7\x90\r\n", 11) << true;
        QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80\r\n") << true;
        QTest::newRow("an LF alone") << QByteArray("un\ndeux") << false;
        QTest::newRow("a CR alone") << QByteArray("un\rdeux") << false;
        QTest::newRow("a CR at the end") << QByteArray("un\r") << false;
        QTest::newRow("LF CR") << QByteArray("un\n\rdeux") << false;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFun") << false;
        QTest::newRow("8-bit byte") << QByteArray("caf\xE9") << false;
        // Bytes that encode a surrogate, and a sequence cut off before its end, are not valid
        // UTF-8, so they cannot count as written.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("cut sequence") << QByteArray("\xC3") << false;
    }
    // isAsWritten and the asWritten flag from readTextFile must agree on every row, and every row
    // must still load, even when its bytes are invalid.
    void asWrittenCheck()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asWritten);
        QCOMPARE(isAsWritten(bytes), asWritten);
        QTemporaryDir dir;
        const QString path = dir.filePath("Grab_All.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const LoadedText decoded = readTextFile(path);
        QCOMPARE(decoded.status, LoadedText::Loaded);
        QCOMPARE(decoded.asWritten, asWritten);
        // Only for such files does re-encoding the text give back the file's bytes exactly.
        if (asWritten)
            QCOMPARE(decoded.text.toUtf8(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestTextFiles)
#include "tst_textfiles.moc"
