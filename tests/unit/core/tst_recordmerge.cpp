// The capture file changed by another program, merged with the pane.

#include "core/RecordMerge.h"

#include <QtTest>

// Registers Kind with the meta-type system so it can be a column of the data table.
Q_DECLARE_METATYPE(RecordMerge::Kind)

class TestRecordMerge : public QObject
{
    Q_OBJECT

private slots:
    // For each row, Unchanged means the pane stays as it is, Additions means atStart and atEnd
    // wrap the pane, and Whole means whole replaces it, as merges() checks; fileBehind is set in
    // the rows where the file lacks something the result holds.
    void merges_data()
    {
        using Kind = RecordMerge::Kind;
        QTest::addColumn<QByteArray>("ancestor"); // as the program last read or wrote it
        QTest::addColumn<QByteArray>("pane");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("result"); // the pane's text after the merge
        QTest::addColumn<bool>("bothChanged");
        QTest::addColumn<bool>("fileBehind");

        const QByteArray two = "un\r\n\r\ndeux";
        // The file is as last read, so the pane's edit stands and the file is behind the pane.
        QTest::newRow("the pane edited, the file not")
            << two << QByteArray("un\r\n\r\n2") << two << Kind::Unchanged
            << QByteArray("un\r\n\r\n2") << false << true;
        QTest::newRow("both changed alike")
            << two << QByteArray("un") << QByteArray("un") << Kind::Unchanged << QByteArray("un")
            << false << false;
        // Lines the file gained at an end, with the pane unedited, come back as Additions: here
        // the result is the pane with \r\n\r\ntrois after it.
        QTest::newRow("appended to (>>), the pane unedited")
            << two << two << two + "\r\n\r\ntrois" << Kind::Additions << two + "\r\n\r\ntrois"
            << false << false;
        QTest::newRow("added at the start, the pane unedited")
            << two << two << "z\xC3\xA9ro\r\n\r\n" + two << Kind::Additions
            << "z\xC3\xA9ro\r\n\r\n" + two << false << false;
        QTest::newRow("added at both ends")
            << two << two << "avant\r\n\r\n" + two + "\r\n\r\napr\xC3\xA8s" << Kind::Additions
            << "avant\r\n\r\n" + two + "\r\n\r\napr\xC3\xA8s" << false << false;
        // Another computer's capture came while this one captured too.
        QTest::newRow("a capture on each side")
            << two << two + "\r\n\r\nA1" << two + "\r\n\r\nB1" << Kind::Additions
            << two + "\r\n\r\nA1\r\n\r\nB1" << false << true;
        // Both added after a line that ends with no line end: not glued.
        QTest::newRow("both added after the same unended line")
            << QByteArray("un\r\n\r\n") << QByteArray("un\r\n\r\nB1") << QByteArray("un\r\n\r\nA1")
            << Kind::Whole << QByteArray("un\r\n\r\nB1\r\nA1") << true << true;
        // The file's addition extends a line the pane replaced, so the two cannot be set side by
        // side as additions: the whole text is rebuilt with the pane's line before the file's.
        QTest::newRow("an addition that runs into a line the pane changed")
            << QByteArray("x") << QByteArray("y\r\n") << QByteArray("xz\r\n") << Kind::Whole
            << QByteArray("y\r\nxz\r\n") << true << true;
        // An edit inside the pane does not stop the file's appended line from coming as an
        // addition, with LF line ends kept as they are.
        QTest::newRow("the pane edited inside, the file appended to")
            << QByteArray("l1\nl2\nl3") << QByteArray("l1\nL2\nl3") << QByteArray("l1\nl2\nl3\nl4")
            << Kind::Additions << QByteArray("l1\nL2\nl3\nl4") << false << true;
        // Changes on different lines are combined into one whole text without counting as both
        // changed.
        QTest::newRow("different lines changed")
            << QByteArray("l1\r\nl2\r\nl3\r\nl4\r\n") << QByteArray("L1\r\nl2\r\nl3\r\nl4\r\n")
            << QByteArray("l1\r\nl2\r\nl3\r\nL4\r\n") << Kind::Whole
            << QByteArray("L1\r\nl2\r\nl3\r\nL4\r\n") << false << true;
        // When both sides change the same line both versions are kept, the pane's first, and
        // bothChanged is set.
        QTest::newRow("the same line changed on both sides: both kept")
            << QByteArray("l1\r\nl2\r\nl3\r\n") << QByteArray("l1\r\npane\r\nl3\r\n")
            << QByteArray("l1\r\nfile\r\nl3\r\n") << Kind::Whole
            << QByteArray("l1\r\npane\r\nfile\r\nl3\r\n") << true << true;
        // A CR LF is put between the two versions of a last line that has no line end, so they are
        // not glued together.
        QTest::newRow("the last line, with no line end, changed on both sides")
            << QByteArray("l1\r\nl2") << QByteArray("l1\r\npane") << QByteArray("l1\r\nfile")
            << Kind::Whole << QByteArray("l1\r\npane\r\nfile") << true << true;
        // With the pane unedited, the file's rewrite is taken whole.
        QTest::newRow("rewritten by an editor, the pane unedited")
            << two << two << QByteArray("un\r\n\r\nDEUX\r\n") << Kind::Whole
            << QByteArray("un\r\n\r\nDEUX\r\n") << false << false;
        QTest::newRow("emptied by another program, the pane unedited")
            << two << two << QByteArray() << Kind::Whole << QByteArray() << false << false;
        // An empty ancestor makes each text a change of the other: the pane's lines come first,
        // then the file's.
        QTest::newRow("nothing read before, both written")
            << QByteArray() << QByteArray("pane\r\n") << QByteArray("file\r\n") << Kind::Whole
            << QByteArray("pane\r\nfile\r\n") << true << true;
    }

    // What two versions of the file share, in whole lines, stands for
    // their lost ancestor; merged with it, both versions' lines are kept.
    void conflictCopies_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QByteArray>("ancestor");
        QTest::addColumn<QByteArray>("merged");
        QTest::newRow("a capture on each computer")
            << QByteArray("un\r\n\r\nB1") << QByteArray("un\r\n\r\nA1") << QByteArray("un\r\n\r\n")
            << QByteArray("un\r\n\r\nB1\r\nA1");
        // Only the lines both versions end with are shared, so each side's first capture is kept,
        // the copy's before the file's.
        QTest::newRow("captures at the start, the same end")
            << QByteArray("B1\r\n\r\nfin\r\n") << QByteArray("A1\r\n\r\nfin\r\n")
            << QByteArray("\r\nfin\r\n") << QByteArray("A1\r\nB1\r\n\r\nfin\r\n");
        QTest::newRow("different lines in the middle")
            << QByteArray("a\nb\nB\nz\n") << QByteArray("a\nA\nz\n") << QByteArray("a\nz\n")
            << QByteArray("a\nb\nB\nA\nz\n");
        // AB and B are compared as whole lines, so B is not found inside AB.
        QTest::newRow("a line that differs in its middle is not shared")
            << QByteArray("x\nAB\n") << QByteArray("x\nB\n") << QByteArray("x\n")
            << QByteArray("x\nAB\nB\n");
        QTest::newRow("the copy holds nothing more")
            << QByteArray("un\r\ndeux") << QByteArray("un\r\ndeux") << QByteArray("un\r\ndeux")
            << QByteArray("un\r\ndeux");
        // With nothing shared the ancestor is empty and the two are joined by a lone LF.
        QTest::newRow("nothing shared")
            << QByteArray("B1") << QByteArray("A1") << QByteArray() << QByteArray("B1\nA1");
    }
    void conflictCopies()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, copy);
        QFETCH(QByteArray, ancestor);
        QFETCH(QByteArray, merged);
        QCOMPARE(sharedAncestor(file, copy), ancestor);
        // mergeRecord gets the file in the pane's place and the copy in the file's.
        const RecordMerge merge = mergeRecord(ancestor, file, copy);
        // The result is built from the merge the same way merges() checks each kind.
        const QByteArray result = merge.kind == RecordMerge::Kind::Whole ? merge.whole
                                  : merge.kind == RecordMerge::Kind::Additions
                                      ? merge.atStart + file + merge.atEnd
                                      : file;
        QCOMPARE(result, merged);
    }

    // A conflict copy merged capture by capture: what the pane lacks joins
    // it with the separator, at the end or at the start.
    void conflictCopiesByCapture_data()
    {
        QTest::addColumn<QByteArray>("pane");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QByteArray>("joint");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QByteArray>("merged");
        const QByteArray blank = "\r\n\r\n";
        // Captures are the pieces between joints; the copy's A1 is missing from the pane and joins
        // it after a joint at the end.
        QTest::newRow("a capture on each computer")
            << QByteArray("un\r\n\r\nB1") << QByteArray("un\r\n\r\nA1") << blank << false
            << QByteArray("un\r\n\r\nB1\r\n\r\nA1");
        // With atStart the missing captures go before the pane in the copy's order, each followed
        // by a joint.
        QTest::newRow("at the start")
            << QByteArray("B1\r\n\r\nun") << QByteArray("A1\r\n\r\nA2\r\n\r\nun") << blank << true
            << QByteArray("A1\r\n\r\nA2\r\n\r\nB1\r\n\r\nun");
        QTest::newRow("the copy holds nothing more")
            << QByteArray("un\r\n\r\ndeux") << QByteArray("deux") << blank << false
            << QByteArray("un\r\n\r\ndeux");
        // Captures are counted, not just matched: x is in the copy twice and in the pane once, so
        // one more x is added.
        QTest::newRow("a capture repeated: as many times as the copy has it more")
            << QByteArray("x\r\n\r\nun") << QByteArray("x\r\n\r\nun\r\n\r\nx") << blank << false
            << QByteArray("x\r\n\r\nun\r\n\r\nx");
        // A joint other than the blank line is used to split the copy, so A1 and its second line
        // stay one capture.
        QTest::newRow("the user's separator")
            << QByteArray("un") << QByteArray("un\r\n---\r\nA1\r\nsur deux lignes")
            << QByteArray("\r\n---\r\n") << false
            << QByteArray("un\r\n---\r\nA1\r\nsur deux lignes");
        // Into an empty pane the copy's captures go with no joint before them.
        QTest::newRow("an empty pane")
            << QByteArray() << QByteArray("A1") << blank << false << QByteArray("A1");
    }
    void conflictCopiesByCapture()
    {
        QFETCH(QByteArray, pane);
        QFETCH(QByteArray, copy);
        QFETCH(QByteArray, joint);
        QFETCH(bool, atStart);
        QFETCH(QByteArray, merged);
        QCOMPARE(mergeCaptures(pane, copy, joint, atStart), merged);
    }

    // Only a name made of the file's base name, the conflict marker with more after it, and the
    // file's own extension counts as a copy.
    void conflictCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isCopy");
        QTest::newRow("Syncthing's")
            << "Grab_All.sync-conflict-20261213-233500-ABCDEFG.txt" << true;
        QTest::newRow("the file itself") << "Grab_All.txt" << false;
        QTest::newRow("another file's")
            << "Notes.sync-conflict-20261213-233500-ABCDEFG.txt" << false;
        QTest::newRow("another extension")
            << "Grab_All.sync-conflict-20261213-233500-ABCDEFG.tmp" << false;
        QTest::newRow("a part only") << "Grab_All.sync-conflict-.txt" << false;
    }
    void conflictCopyNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isCopy);
        QCOMPARE(isConflictCopy(name, "Grab_All.txt"), isCopy);
    }

    void merges()
    {
        QFETCH(QByteArray, ancestor);
        QFETCH(QByteArray, pane);
        QFETCH(QByteArray, file);
        QFETCH(RecordMerge::Kind, kind);
        QFETCH(QByteArray, result);
        QFETCH(bool, bothChanged);
        QFETCH(bool, fileBehind);
        const RecordMerge merge = mergeRecord(ancestor, pane, file);
        QCOMPARE(merge.kind, kind);
        switch (merge.kind) {
        case RecordMerge::Kind::Unchanged:
            QCOMPARE(pane, result);
            break;
        case RecordMerge::Kind::Additions:
            QCOMPARE(merge.atStart + pane + merge.atEnd, result);
            break;
        case RecordMerge::Kind::Whole:
            QCOMPARE(merge.whole, result);
            break;
        }
        QCOMPARE(merge.bothChanged, bothChanged);
        QCOMPARE(merge.fileBehind, fileBehind);
    }
};

QTEST_GUILESS_MAIN(TestRecordMerge)
#include "tst_recordmerge.moc"
