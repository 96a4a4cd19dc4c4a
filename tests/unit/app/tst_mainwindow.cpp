// The main window: start-up, the capture road from the clipboard to the
// capture file, dropped files, menus and tool bar.

#include "app/CaptureAnnouncer.h"
#include "app/FlowToolBar.h"
#include "app/Grabnote1.h"
#include "app/TextPane.h"
#include "app/TextPaneAccessible.h"
#include "components/hkClipboardMonitor/ClipboardSource.h"
#include "components/hkClipboardMonitor/hkClipboardMonitor.h"
#include "core/ClipboardMarks.h"
#include "core/TextFile.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/FindDialog.h"
#include "tests/unit/TestFiles.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <QtTest>

namespace
{

// Another program's copy: plain text without the pane's mark.
void copyElsewhere(const QString &text)
{
    // The text carries no own-content mark, so the monitor takes it as another program's copy.
    // Most tests compare the pane and file right after this call without waiting, so they rely on
    // the capture being done when it returns.
    QGuiApplication::clipboard()->setText(text);
}

// Runs a step when a close event reaches the watched object, before the
// object itself handles it.
class BeforeClose : public QObject
{
public:
    // Keeps the step and runs it for every close event the filter sees, however many there are.
    explicit BeforeClose(std::function<void()> step) : step(std::move(step)) {}

protected:
    // Returning false lets the close go on to the watched object, so the step sees the state just
    // before the object handles the close.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            step();
        return false;
    }

private:
    std::function<void()> step;
};

// Counts the paint events the watched widget gets.
class PaintCount : public QObject
{
public:
    // Public so a test can reset it to zero before the stretch it wants to measure.
    int paints = 0;

protected:
    // Counts only and returns false, so each paint still reaches the widget and is drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Text goes into the pane in pieces of that many bytes (one of TForm1's
// piece sizes) until the guard returned goes.
auto inPiecesOf(qsizetype &pieceBytes, qsizetype bytes)
{
    // std::exchange stores the new size and hands back the old one, which the guard puts back when
    // it goes. For example, inPiecesOf(TForm1::LoadPieceBytes, 256) makes loads go in 256-byte
    // pieces for the rest of the scope. The size is held by reference, so the variable must
    // outlive the guard.
    return qScopeGuard([&pieceBytes, old = std::exchange(pieceBytes, bytes)] { pieceBytes = old; });
}

// The capture file's load, or a rebuild of the pane's document, stays under
// way until the guard returned goes.
auto loadHeld()
{
    // A static flag shared by every form. Several tests clear it by hand before the guard goes so
    // the load can end inside the test; clearing it again on exit does no harm.
    TextPane::Document::Held = true;
    return qScopeGuard([] { TextPane::Document::Held = false; });
}

// Turns a menu into comparable strings: "--" for a separator, the caption with " [shortcut]" when
// one is set, and " (check)" for checkable items, e.g. "Copier [Ctrl+C]".
QStringList captions(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions()) {
        QString entry = action->isSeparator() ? "--" : action->text();
        if (!action->shortcut().isEmpty())
            entry += " [" + action->shortcut().toString() + "]";
        if (action->isCheckable())
            entry += " (check)";
        list.append(entry);
    }
    return list;
}

} // namespace

// Each test builds its own TForm1 over one temporary folder that init() empties. So every form
// starts as a first run unless the test writes a settings, capture or separator file before
// constructing it.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QStringList errors; // what the error box showed
    QString captureFile() const { return dir.filePath("Grab_All.txt"); }
    QString settingsFile() const { return dir.filePath("Grabnote.ini"); }

    // The settings file's 32 lines, from a list of replacements by line
    // number (1-based) over a first run's file.
    QByteArray settingsWith(const QMap<int, QByteArray> &changes) const
    {
        QList<QByteArray> lines{"100",
                                "80",
                                "500",
                                "300",
                                captureFile().toUtf8(),
                                "1",
                                "0",
                                "0",
                                "0",
                                "MS Sans Serif\x95"
                                "8\x95\x95-2147483640\x95-2147483643\x95\x95",
                                "0",
                                "0",
                                "0"};
        for (int i = 0; i < 19; ++i)
            lines.append("1");
        for (auto it = changes.begin(); it != changes.end(); ++it)
            lines[it.key() - 1] = it.value();
        QByteArray bytes;
        for (const QByteArray &line : lines)
            bytes += line + "\r\n";
        return bytes;
    }

private slots:
    void initTestCase()
    {
        // Every message the error box would show goes into errors instead, so no modal box stops a
        // test. cleanup() then fails any test that leaves one unread.
        setErrorBoxForTests([this](const QString &text) { errors.append(text); });
    }

    void init()
    {
        // The temporary folder lives as long as this object, so it is emptied here rather than
        // made anew. Each test then starts with no settings, capture or separator file.
        QVERIFY(dir.isValid());
        for (const QString &name :
             QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFileInfo info(dir.filePath(name));
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
        // Clearing the clipboard keeps one test's last copy from reaching the next test's form.
        QGuiApplication::clipboard()->clear();
        errors.clear();
    }

    // Tests that expect a message check it and clear errors themselves, so anything left here was
    // unexpected.
    void cleanup() { QCOMPARE(errors, QStringList()); }

    void firstRunInAnEmptyFolder()
    {
        // Set before the form exists: the pane must still come up empty, so what is already on the
        // clipboard at start is not captured.
        copyElsewhere("on the clipboard before start");
        // The folder is passed with its trailing separator.
        TForm1 form(dir.path() + "/");
        QCOMPARE(form.windowTitle(), QString(" Grabnote"));
        // The default size when no settings file exists.
        QCOMPARE(form.size(), QSize(648, 400));
        QCOMPARE(form.CaptureFile(), captureFile());
        QVERIFY(form.Memo1->isEmpty());
        QVERIFY(form.ShowMainForm);
        QVERIFY(QFileInfo::exists(captureFile()));
        QCOMPARE(fileBytes(captureFile()), QByteArray());
        // The new capture file must have the group and other read bits cleared.
        QCOMPARE(QFile::permissions(captureFile()) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Auto-save on, shown by its check mark and its button.
        QVERIFY(form.Act(Command::EnregistrementAuto1)->isChecked());
        // Butt(11) mirrors auto-save and Butt(8) word wrap, as settingsSurviveARun confirms.
        QVERIFY(form.Butt(11)->isChecked());
        QVERIFY(!form.Butt(8)->isChecked());
        // Nothing to clear, select or print in an empty pane.
        QVERIFY(!form.Act(Command::Effacer1)->isEnabled());
        QVERIFY(!form.Butt(14)->isEnabled());
    }

    void captureRoadToTheFile()
    {
        TForm1 form(dir.path() + "/");
        // The repeated "beta" copy is captured once. Captures are joined by a blank line, LF
        // becomes CRLF, and é is written as the UTF-8 bytes C3 A9.
        copyElsewhere("alpha");
        copyElsewhere("beta\nline 2");
        copyElsewhere("beta\nline 2");
        copyElsewhere(u"gamma é"_qs);
        QCOMPARE(form.Memo1->text(), u"alpha\r\n\r\nbeta\r\nline 2\r\n\r\ngamma é"_qs);
        QCOMPARE(fileBytes(captureFile()),
                 QByteArray("alpha\r\n\r\nbeta\r\nline 2\r\n\r\ngamma \xC3\xA9"));
        // What stays selected is the last capture with the separator before it.
        QCOMPARE(form.Memo1->selText(), u"\r\n\r\ngamma é"_qs);
        QVERIFY(form.Act(Command::Effacer1)->isEnabled());
        QVERIFY(form.Butt(2)->isEnabled()); // the new text is selected
        QVERIFY(form.Butt(4)->isEnabled()); // the clipboard holds text
    }

    // What the clipboard's reader gives up on is said: a copy too large is
    // not captured; a clipboard that can no longer be heard turns capture
    // off, and switching it on again listens anew.
    void clipboardFaultsAreSaid()
    {
        TForm1 form(dir.path() + "/");
        // The source's signals are emitted by hand to stand for the reader giving up.
        ClipboardSource *source = form.Clpbrd->Source();
        emit source->tooLarge();
        // QTRY waits because the message may come through the event loop rather than during the
        // emit.
        QTRY_COMPARE(errors,
                     QStringList{"Une copie de plus de 256 Mo n'a pas été capturée : elle est "
                                 "trop grande."});
        // A copy that is too large is only reported; capture stays on.
        QCOMPARE(form.State.CaptureOff, 0);

        errors.clear();
        emit source->lost();
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith("La capture est arrêtée"));
        // Losing the clipboard switches capture off: the toggle action's tooltip now offers
        // "Activer" and the monitor is disabled.
        QCOMPARE(form.State.CaptureOff, 1);
        QCOMPARE(form.Act(Command::Desactiver1)->toolTip(), QString("Activer"));
        QVERIFY(!form.Clpbrd->Enabled());
        // Triggering the toggle enables the monitor again, and the next copy is captured into an
        // otherwise empty pane.
        form.Act(Command::Desactiver1)->trigger();
        QVERIFY(form.Clpbrd->Enabled());
        copyElsewhere("after");
        QCOMPARE(form.Memo1->text(), QString("after"));
        errors.clear();
    }

    // Each row is one reason for the clipboard's content to be passed over.
    void whatIsNotCaptured_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the pane's own copy") << "own";
        QTest::newRow("a picture") << "image";
        QTest::newRow("no formats at all") << "empty";
        QTest::newRow("capture switched off") << "off";
        QTest::newRow("secret for a password manager (KDE)") << "kde secret";
        QTest::newRow("concealed (macOS)") << "org.nspasteboard.ConcealedType";
        QTest::newRow("concealed type") << "application/x-nspasteboard-concealed-type";
        QTest::newRow("kept out of monitors (Windows)")
            << "ExcludeClipboardContentFromMonitorProcessing";
        QTest::newRow("viewer ignore") << "Clipboard Viewer Ignore";
        QTest::newRow("not for the history") << "history 0";
    }
    void whatIsNotCaptured()
    {
        QFETCH(QString, kind);
        TForm1 form(dir.path() + "/");
        copyElsewhere("first");
        // The flag is set directly instead of through the action, so only the capture check itself
        // is exercised.
        if (kind == "off")
            form.State.CaptureOff = 1;

        // setMimeData takes ownership of the object. The "own" row swaps it for one built by
        // newOwnMimeData, which carries the pane's mark.
        auto *data = new QMimeData;
        if (kind == "own") {
            delete data;
            data = newOwnMimeData("from the pane");
        } else if (kind == "image") {
            data->setImageData(QImage(4, 4, QImage::Format_RGB32));
        } else if (kind == "off") {
            data->setText("while off");
        } else if (kind == "kde secret") {
            data->setText("p@ssw0rd");
            data->setData("x-kde-passwordManagerHint", "secret");
        } else if (kind == "history 0") {
            data->setText("p@ssw0rd");
            // The history format set to four zero bytes; hintsThatAreNotSecret sends a 1 in the
            // first byte and the text is kept.
            data->setData("CanIncludeInClipboardHistory", QByteArray(4, '\0'));
        } else if (kind != "empty") {
            data->setText("p@ssw0rd");
            data->setData(kind, QByteArray("1"));
        }
        QGuiApplication::clipboard()->setMimeData(data);

        // Pane, last-captured text and file must all still hold only "first".
        QCOMPARE(form.Memo1->text(), QString("first"));
        QCOMPARE(form.State.LastCaptured, QString("first"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("first"));
    }

    void hintsThatAreNotSecret()
    {
        TForm1 form(dir.path() + "/");
        // The same two formats with other values: "public" and the 1 in the first byte do not
        // block, so both texts are captured and joined.
        auto *kde = new QMimeData;
        kde->setText("visible");
        kde->setData("x-kde-passwordManagerHint", "public");
        QGuiApplication::clipboard()->setMimeData(kde);
        auto *history = new QMimeData;
        history->setText("kept");
        history->setData("CanIncludeInClipboardHistory", QByteArray("\x01\0\0\0", 4));
        QGuiApplication::clipboard()->setMimeData(history);
        QCOMPARE(form.Memo1->text(), QString("visible\r\n\r\nkept"));
    }

    void copyInsideThePaneIsNotCaptured()
    {
        TForm1 form(dir.path() + "/");
        copyElsewhere("one line\ntwo");
        // A copy and a cut inside the pane carry its mark. The cut empties the pane, yet the last
        // capture stays the earlier text, with its LF turned into CRLF.
        form.Memo1->select(0, 3);
        form.Memo1->copy();
        form.Memo1->selectAll();
        form.Memo1->cut();
        QVERIFY(form.Memo1->isEmpty());
        QCOMPARE(form.State.LastCaptured, QString("one line\r\ntwo"));
    }

    // A file of UTF-8 with one byte of an 8-bit editor: every well-formed
    // sequence reads as UTF-8, the stray byte as Windows-1252, and the next
    // whole rewrite writes UTF-8 throughout.
    void oneStrayByteSpoilsNothing()
    {
        // Well-formed UTF-8 for the first line and a lone \xE9 after "caf", which the expected
        // text reads as é.
        writeBytes(captureFile(), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\r\ncaf\xE9\r\n");
        TForm1 form(dir.path() + "/");
        QCOMPARE(form.Memo1->text(), u"été €\r\ncafé\r\n"_qs);
        // Inserting at the start makes the next save a whole rewrite, and that rewrite turns the
        // stray byte into C3 A9.
        form.State.InsertAtStart = 1;
        copyElsewhere("new");
        QCOMPARE(fileBytes(captureFile()),
                 QByteArray("new\r\n\r\n\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\r\ncaf\xC3\xA9\r\n"));
    }

    void loadsTheCaptureFileAndAppendsToIt()
    {
        // LF line ends and an 8-bit é. On load the caret sits at the end with nothing selected.
        writeBytes(captureFile(), "old\nlines\xE9"); // LF ends, 8-bit text
        TForm1 form(dir.path() + "/");
        QCOMPARE(form.Memo1->text(), u"old\r\nlines\u00E9"_qs);
        QCOMPARE(form.Memo1->selStart(), form.Memo1->textLength());
        QCOMPARE(form.Memo1->selLength(), 0);

        copyElsewhere("new");
        // The first capture rewrites the whole file: the old text comes back with CRLF ends and é
        // as UTF-8, not left as loaded.
        QCOMPARE(fileBytes(captureFile()), QByteArray("old\r\nlines\xC3\xA9\r\n\r\nnew"));
    }

    // Characters that other editing widgets take for line breaks are kept
    // as they are: after every capture the file holds exactly the pane's
    // text, whatever the separator file holds, at the end or at the start.
    void theFileEqualsThePane_data()
    {
        QTest::addColumn<int>("insertAtStart");
        QTest::newRow("appended") << 0;
        QTest::newRow("at the start") << 1;
    }
    void theFileEqualsThePane()
    {
        QFETCH(int, insertAtStart);
        // The separator file is built from characters that other editors may take for line breaks,
        // so the separator itself cannot be counted as lines.
        writeBytes(dir.filePath("Grabnote.txt"), "\xE2\x80\xA9 \xEF\xB7\x90 \xEF\xB7\x91\r\n");
        TForm1 form(dir.path() + "/");
        form.State.InsertAtStart = std::uint8_t(insertAtStart);
        copyElsewhere("start");
        // Each copy carries one such character. After every capture the file's bytes must equal
        // the pane's text as UTF-8, in both insert modes.
        for (const QString &copy : {u"a\uFDD0b"_qs, u"c\u2029d"_qs, u"e\uFDD1f\r\ng"_qs}) {
            copyElsewhere(copy);
            QVERIFY(form.Memo1->text().contains(copy));
            QCOMPARE(fileBytes(captureFile()), form.Memo1->text().toUtf8());
        }
        // The paste caret counts the same way: after the pasted text.
        QGuiApplication::clipboard()->setText(u"x\u2029y\uFDD0"_qs); // captured too
        form.Memo1->select(0, 0);
        // Pasting at offset 0 must leave the caret at 4, after the four UTF-16 units pasted, even
        // though two of them could pass for line breaks.
        form.Coller1Click();
        QCOMPARE(form.Memo1->selStart(), 4);
        QCOMPARE(form.Memo1->text().left(4), u"x\u2029y\uFDD0"_qs);
    }

    void separatorFileIsUsed()
    {
        // The captures are joined by a line end and then the file's content: "a", "\r\n",
        // "-----\r\n", "b".
        writeBytes(dir.filePath("Grabnote.txt"), "-----\r\n");
        TForm1 form(dir.path() + "/");
        copyElsewhere("a");
        copyElsewhere("b");
        QCOMPARE(fileBytes(captureFile()), QByteArray("a\r\n-----\r\nb"));
    }

    void droppedFilesAreCapturedAsTheirNames()
    {
        TForm1 form(dir.path() + "/");
        QMimeData data;
        // Only the file names must come through, without their folders.
        data.setUrls({QUrl::fromLocalFile("/home/u/a.txt"), QUrl::fromLocalFile("/tmp/b.pdf"),
                      QUrl::fromLocalFile("/srv/c")});
        QWidget *target = form.Memo1->viewport();
        // The drag enter must be accepted, or the viewport would get no drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());

        // The names, joined by CRLF, go onto the clipboard and from there into the pane and the
        // file, once.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("a.txt\r\nb.pdf\r\nc"));
        QCOMPARE(form.Memo1->text(), QString("a.txt\r\nb.pdf\r\nc"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("a.txt\r\nb.pdf\r\nc"));
        // Not read back from the clipboard: the names are the program's own.
        QVERIFY(isOwnContent(QGuiApplication::clipboard()->mimeData()->formats()));

        // Capture off: on the clipboard, not captured.
        form.Desactiver1Click();
        QMimeData more;
        more.setUrls({QUrl::fromLocalFile("/tmp/d.txt")});
        QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &again);
        QDropEvent off(QPointF(5, 5), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &off);
        QVERIFY(off.isAccepted());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("d.txt"));
        QCOMPARE(form.Memo1->text(), QString("a.txt\r\nb.pdf\r\nc"));
    }

    void toolBarWrapsAndClosesUp()
    {
        TForm1 form(dir.path() + "/");
        // 300 pixels hold nine 32-pixel buttons, since ten would need 320.
        form.resize(300, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Nine 32-pixel buttons fit in 300 pixels: twenty take three rows.
        QTRY_COMPARE(form.ToolBar1->height(), 96);
        QCOMPARE(form.Butt(1)->pos(), QPoint(0, 0));
        // Butt(8) is ninth because Butt20 sits between Butt6 and Butt7, so it is at 8 × 32 = 256.
        QCOMPARE(form.Butt(8)->pos(), QPoint(256, 0)); // ninth on the bar
        QCOMPARE(form.Butt(9)->pos(), QPoint(0, 32));  // tenth
        QCOMPARE(form.Memo1->y(), 96);

        // A hidden button takes no room; the others close up in their order.
        form.Butt(1)->hide();
        form.Butt(2)->hide();
        QTRY_COMPARE(form.Butt(3)->pos(), QPoint(0, 0));
        QCOMPARE(form.Butt(11)->pos(), QPoint(0, 32));
        // Hiding 3 to 11 as well leaves Butt20 and Butt12 to Butt19: nine buttons, one row.
        for (int n = 3; n <= 11; ++n)
            form.Butt(n)->hide();
        QTRY_COMPARE(form.ToolBar1->height(), 32);

        // All twenty fit in one row of the default width.
        form.resize(648, 400);
        for (int n = 1; n <= 11; ++n)
            form.Butt(n)->show();
        QTRY_COMPARE(form.ToolBar1->height(), 32);
        QCOMPARE(form.Butt(19)->pos(), QPoint(19 * 32, 0));
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // A full stop is added after a letter, a quote or a digit. None is added after '.' or ')',
        // or to an empty message.
        QTest::newRow("letter") << "Invalid numeric input"
                                << "Invalid numeric input.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("closing bracket") << "(x)"
                                         << "(x)";
        QTest::newRow("quote") << "'' is not a valid integer value"
                               << "'' is not a valid integer value.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(::errorBoxText(message), shown);
    }

    void settingsSurviveARun()
    {
        // x of -20 must be kept even though it lies off the screen. The font record gives family,
        // size, style and then two numbers that the asserts below find as red text on a white
        // base.
        QMap<int, QByteArray> changes{{1, "-20"},
                                      {3, "510"},
                                      {6, "0"},
                                      {7, "1"},
                                      {8, "1"},
                                      {12, "1"},
                                      {13, "1"},
                                      {10, "DejaVu Serif\x95"
                                           "11\x95"
                                           "Bold Italic\x95"
                                           "255\x95"
                                           "16777215\x95\x95"}};
        for (int line = 14; line <= 32; line += 3)
            changes[line] = "0";
        const QByteArray stored = settingsWith(changes);
        writeBytes(settingsFile(), stored);

        TForm1 form(dir.path() + "/");
        QCOMPARE(form.pos(), QPoint(-20, 80));
        QCOMPARE(form.size(), QSize(510, 300));
        QCOMPARE(form.State.AutoSave, 0);
        QVERIFY(!form.Butt(11)->isChecked());
        QVERIFY(form.Butt(8)->isChecked()); // word wrap
        QVERIFY(form.Memo1->wrapped());
        QVERIFY(form.Act(Command::Ajouterdebut1)->isChecked());
        QVERIFY(form.Act(Command::CopierClipboard1)->isChecked());
        QVERIFY(form.Act(Command::DMini1)->isChecked());
        // With those switches on, the form is not to be shown at start.
        QVERIFY(!form.ShowMainForm);
        QCOMPARE(form.Memo1->font().family(), QString("DejaVu Serif"));
        QCOMPARE(form.Memo1->font().pointSize(), 11);
        QVERIFY(form.Memo1->font().bold() && form.Memo1->font().italic());
        QCOMPARE(form.Memo1->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(form.Memo1->palette().color(QPalette::Base), QColor(Qt::white));
        for (int n = 1; n <= 19; ++n)
            QCOMPARE(form.Butt(n)->isHidden(), (n - 1) % 3 == 0);
        QVERIFY(!form.Butt(20)->isHidden());

        // Removing the file first shows that SaveSettings writes it anew, and the result must
        // match what was read byte for byte.
        QFile::remove(settingsFile());
        form.SaveSettings();
        QCOMPARE(fileBytes(settingsFile()), stored);
    }

    void firstRunWritesTheDefaults()
    {
        TForm1 form(dir.path() + "/");
        // Setting the first-run geometry by hand makes the saved file equal to settingsWith({}),
        // whatever the window system did to the window.
        form.move(100, 80);
        form.resize(500, 300);
        form.SaveSettings();
        QCOMPARE(fileBytes(settingsFile()), settingsWith({}));
    }

    // "Toujours visible" stored as 1 is applied at start-up; a first run's
    // window stands in the middle of the screen.
    void startUpPlacesTheWindow()
    {
        writeBytes(settingsFile(), settingsWith({{9, "1"}}));
        {
            // Scoped so this form is gone before the next one starts with no settings file.
            TForm1 form(dir.path() + "/");
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(form.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
            QVERIFY(form.Act(Command::toujoursvisible1)->isChecked());
        }
        QFile::remove(settingsFile());
        TForm1 form(dir.path() + "/");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred from half the default size: 648/2 = 324 and 400/2 = 200, so a 1920×1080 screen
        // gives (636, 340).
        QCOMPARE(form.pos(), QPoint(screen.width() / 2 - 324, screen.height() / 2 - 200));
        QCOMPARE(form.size(), QSize(648, 400));
    }

    // The window's find passes "Respecter la casse" and "Mot entier
    // uniquement" on.
    void findWithTheDialogsOptions_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("options");
        // "plain" finds "Chats" at 0. Matching case skips it for "chatons" at 7. Whole words skip
        // both for "chat" at 15. Both options need "Chat" at 21.
        QTest::addColumn<int>("found"); // in "Chats, chatons chat, Chat."
        const int down = TFindDialog::frDown | TFindDialog::frFindNext;
        const int matchCase = TFindDialog::frMatchCase, wholeWord = TFindDialog::frWholeWord;
        QTest::newRow("plain") << "CHAT" << down << 0;
        QTest::newRow("match case") << "chat" << (down | matchCase) << 7;
        QTest::newRow("whole word") << "CHAT" << (down | wholeWord) << 15;
        QTest::newRow("both") << "Chat" << (down | matchCase | wholeWord) << 21;
    }
    void findWithTheDialogsOptions()
    {
        QFETCH(QString, what);
        QFETCH(int, options);
        QFETCH(int, found);
        TForm1 form(dir.path() + "/");
        form.Memo1->setText("Chats, chatons chat, Chat.");
        form.Memo1->select(0, 0);
        form.Dial1->setFindText(what);
        form.Dial1->options = TFindDialog::Options(options);
        // The handler is called directly, with the dialog as sender, as its find signal would.
        form.Dial1Find(form.Dial1);
        QCOMPARE(form.Memo1->selStart(), found);
    }

    // "Quitter" writes the settings, then closing the window writes them
    // again: both times the same content, the window's as it was.
    void quitWritesTheSettingsTwice()
    {
        TForm1 form(dir.path() + "/");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        copyElsewhere("kept");
        // Built from the geometry the shown window really got, since the window system may have
        // moved or resized it.
        const QByteArray expected = settingsWith({{1, QByteArray::number(form.x())},
                                                  {2, QByteArray::number(form.y())},
                                                  {3, QByteArray::number(form.width())},
                                                  {4, QByteArray::number(form.height())}});

        QByteArray firstWrite;
        // Keeps the first write and puts "stale" in its place, so a second write on close shows up
        // as the file holding the right content again.
        BeforeClose betweenWrites([&] {
            firstWrite = fileBytes(settingsFile());
            writeBytes(settingsFile(), "stale");
        });
        form.installEventFilter(&betweenWrites);
        form.Quitter1Click();
        form.removeEventFilter(&betweenWrites);

        QVERIFY(!form.isVisible());
        QCOMPARE(firstWrite, expected);
        // The file no longer holds "stale", so closing wrote it again with the same content, and
        // the capture was kept.
        QCOMPARE(fileBytes(settingsFile()), expected);
        QCOMPARE(fileBytes(captureFile()), QByteArray("kept"));
    }

    void badSettingsStillLoadTheCaptureFile_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("error");
        QTest::newRow("junk number") << settingsWith({{4, "tall"}}) << "Invalid numeric input.";
        QTest::newRow("junk font size") << settingsWith({{10, "Arial\x95huge\x95\x95"
                                                              "0\x95"
                                                              "0\x95\x95"}})
                                        << "'huge' is not a valid integer value.";
    }
    void badSettingsStillLoadTheCaptureFile()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, error);
        writeBytes(settingsFile(), settings);
        writeBytes(captureFile(), "years of text");
        {
            TForm1 form(dir.path() + "/");
            // The message comes during construction, and the capture file is loaded all the same.
            QCOMPARE(errors, QStringList{error});
            errors.clear();
            QCOMPARE(form.Memo1->text(), QString("years of text"));
            QCOMPARE(form.pos(), QPoint(100, 80)); // read before the error
            // Closing must not write the failing settings' defaults over the capture file's text.
            form.close();
        }
        QCOMPARE(fileBytes(captureFile()), QByteArray("years of text"));
    }

    // A file of several pieces fills the shown pane from the event loop.
    void aFileOfManyPiecesFillsThePaneWhileCapturesWait_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("insertAtStart");
        // Each line is 18 bytes: é takes 2 and the emoji 4. 200 lines make 3600 bytes, fifteen
        // 256-byte pieces, and since 256 is no multiple of 18, piece edges can fall inside
        // multi-byte sequences.
        const QByteArray lines = u"ligne été 😀\r\n"_qs.toUtf8().repeated(200);
        const QString text = QString::fromUtf8(lines);
        QTest::newRow("as written, appended") << lines << text << 0;
        QTest::newRow("as written, at the start") << lines << text << 1;
        // 5 bytes a line, 1000 in all, four pieces, each decoded as 8-bit with LF turned into
        // CRLF.
        QTest::newRow("decoded: 8-bit bytes and LF ends")
            << QByteArray("caf\xE9\n").repeated(200) << u"café\r\n"_qs.repeated(200) << 0;
    }
    void aFileOfManyPiecesFillsThePaneWhileCapturesWait()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, insertAtStart);
        writeBytes(captureFile(), bytes);
        writeBytes(settingsFile(), settingsWith({{8, QByteArray::number(insertAtStart)}}));
        const auto pieces = inPiecesOf(TForm1::LoadPieceBytes, 256);
        // Holding keeps the load under way, so the state during it can be checked before anything
        // is read in.
        const auto held = loadHeld();
        TForm1 form(dir.path() + "/");
        form.show();
        QVERIFY(form.Loading());
        QVERIFY(form.findChild<QProgressBar *>()->isVisible());
        // Meanwhile the pane takes no edit, and what needs its whole text
        // waits.
        QVERIFY(form.Memo1->isReadOnly());
        for (const Command item : {Command::Effacer1, Command::Rechercher1, Command::Enregistrer1,
                                   Command::Enregistrer2, Command::Print1, Command::Coller1})
            QVERIFY2(!form.Act(item)->isEnabled(), qPrintable(form.Act(item)->objectName()));
        // Copies made during the load leave the file as it was; they are only added once the load
        // is done.
        copyElsewhere("first");
        copyElsewhere("second");
        QCOMPARE(fileBytes(captureFile()), bytes);

        // Released by hand, so the load can finish inside the test.
        TextPane::Document::Held = false;
        QTRY_VERIFY(!form.Loading());
        QVERIFY(!form.findChild<QProgressBar *>()->isVisible());
        QVERIFY(!form.Memo1->isReadOnly());
        QVERIFY(form.Act(Command::Rechercher1)->isEnabled());
        QVERIFY(form.Act(Command::Effacer1)->isEnabled());
        // At the start, each capture goes in front of the last, so "second" comes before "first";
        // appended, they follow in the order copied.
        const QString expected = insertAtStart ? "second\r\n\r\nfirst\r\n\r\n" + text
                                               : text + "\r\n\r\nfirst\r\n\r\nsecond";
        QCOMPARE(form.Memo1->text(), expected);
        QCOMPARE(fileBytes(captureFile()), expected.toUtf8());
        // The load is no step to undo.
        QVERIFY(!form.Memo1->isUndoAvailable());
    }

    // A large capture goes into the pane a piece at a time: meanwhile the
    // pane takes no edit, is not drawn again (a long line would be laid out
    // after each piece) and the next copies wait; then it is whole, in its
    // place, selected, saved and drawn, and the copies made meanwhile
    // follow.
    void aLargeCaptureGoesInPieces_data()
    {
        QTest::addColumn<int>("insertAtStart");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("appended") << 0 << false;
        QTest::newRow("at the start") << 1 << false;
        QTest::newRow("one long line, at the start") << 1 << true;
    }
    void aLargeCaptureGoesInPieces()
    {
        QFETCH(int, insertAtStart);
        QFETCH(bool, oneLine);
        writeBytes(captureFile(), "old text");
        writeBytes(settingsFile(), settingsWith({{8, QByteArray::number(insertAtStart)}}));
        // 100-byte pieces. Sixty lines of 17 bytes make 1020 bytes, eleven pieces; the one-line
        // text is 11 bytes × 60 = 660, seven pieces.
        const auto pieces = inPiecesOf(TForm1::CapturePieceBytes, 100);
        TForm1 form(dir.path() + "/");
        form.show();
        PaintCount drawn;
        // Installed before the window is exposed; the count is reset only once the insert is under
        // way.
        form.Memo1->viewport()->installEventFilter(&drawn);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString large = (oneLine ? u"été 😀 "_qs : u"ligne été 😀\n"_qs).repeated(60);
        copyElsewhere(large);
        QVERIFY(form.Loading());
        QVERIFY(form.Memo1->isReadOnly());
        QVERIFY(!form.Act(Command::Effacer1)->isEnabled());
        // "next" waits until the large capture is whole, and the file is untouched meanwhile.
        copyElsewhere("next");
        QCOMPARE(fileBytes(captureFile()), QByteArray("old text"));
        drawn.paints = 0;

        // Events are run by hand up to the end of the insert so every paint meanwhile is counted.
        // None may come, and then at least one once it is whole.
        while (form.Loading())
            QCoreApplication::processEvents();
        QCOMPARE(drawn.paints, 0);
        QTRY_VERIFY(drawn.paints > 0);
        QVERIFY(!form.Memo1->isReadOnly());
        // The capture is stored with CRLF line ends.
        const QString captured = QString(large).replace("\n", "\r\n");
        const QString expected = insertAtStart ? "next\r\n\r\n" + captured + "\r\n\r\nold text"
                                               : "old text\r\n\r\n" + captured + "\r\n\r\nnext";
        QCOMPARE(form.Memo1->text(), expected);
        QCOMPARE(fileBytes(captureFile()), expected.toUtf8());
        QVERIFY(!form.Memo1->isUndoAvailable());
    }
    void aLargeCaptureIsSelectedOnceIn()
    {
        // 100 lines of 6 bytes make 600 bytes, six pieces of 100.
        const auto pieces = inPiecesOf(TForm1::CapturePieceBytes, 100);
        TForm1 form(dir.path() + "/");
        copyElsewhere("before");
        const QString large = QString("ligne\n").repeated(100);
        copyElsewhere(large);
        QTRY_VERIFY(!form.Loading());
        // The selection is the whole capture with its separator, set once when the last piece is
        // in.
        QCOMPARE(form.Memo1->selText(), "\r\n\r\n" + QString(large).replace("\n", "\r\n"));
        // Ending meanwhile loses nothing.
        copyElsewhere(QString("autre\n").repeated(100));
        QVERIFY(form.Loading());
        // Closing finishes the insert under way at once and writes it, so the file ends with the
        // hundred "autre" lines.
        form.close();
        QVERIFY(!form.Loading());
        QVERIFY(fileBytes(captureFile()).endsWith(QString("autre\r\n").repeated(100).toUtf8()));
    }

    // Nothing waits for the load: an undo or an auto-save asked for
    // meanwhile is made once the text is all in.
    void savingWaitsNotForTheLoad()
    {
        // 5000 bytes in 256-byte pieces: twenty pieces, the last one short.
        const QByteArray bytes = QByteArray("old line\r\n").repeated(500);
        writeBytes(captureFile(), bytes);
        const auto pieces = inPiecesOf(TForm1::LoadPieceBytes, 256);
        const auto held = loadHeld();
        TForm1 form(dir.path() + "/");
        form.show();
        QVERIFY(form.Loading());
        // Undo, redo and an auto-save request made during the load neither end it nor write the
        // file.
        QTest::keyClick(form.Memo1, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(form.Memo1, Qt::Key_Y, Qt::ControlModifier);
        form.UpdateFichSauv();
        QVERIFY(form.Loading());
        copyElsewhere("meanwhile");
        QCOMPARE(fileBytes(captureFile()), bytes);
        TextPane::Document::Held = false;
        QTRY_VERIFY(!form.Loading());
        // Once the load ends, the copy made meanwhile is appended after a blank line.
        QCOMPARE(fileBytes(captureFile()), bytes + "\r\n\r\nmeanwhile");
    }

    // An undo or a redo with nothing to undo or redo saves nothing.
    void anUndoThatChangesNothingSavesNothing()
    {
        writeBytes(captureFile(), "text");
        TForm1 form(dir.path() + "/");
        form.show();
        // Caret after the last of the four characters. The file still holds "text" right after, so
        // neither the keystroke nor the redo with nothing to redo wrote it at once.
        form.Memo1->setSelStart(4);
        QTest::keyClick(form.Memo1, Qt::Key_X);
        QTest::keyClick(form.Memo1, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(fileBytes(captureFile()), QByteArray("text"));
        QCOMPARE(form.Memo1->text(), QString("textx"));
    }

    // While a screen reader listens and the window is active, each capture
    // is told by a notification of its first words; of a burst, one a
    // second, the last winning; the user's own paste is not told.
    void capturesAreAnnounced()
    {
        TForm1 form(dir.path() + "/");
        // A listener makes the pane's accessibility count as active. The guard takes it away at
        // the end.
        TextPaneAccessible::setListener([](QAccessibleEvent *) {});
        const auto quiet = qScopeGuard([] { TextPaneAccessible::setListener({}); });
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Each notification's text arrives as the first argument of told.
        QSignalSpy told(form.Announcer, &CaptureAnnouncer::told);
        copyElsewhere("Bonjour tout le monde");
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(told[0][0].toString(), u"Capturé : Bonjour tout le monde"_qs);
        QAccessibleInterface *note = QAccessible::queryAccessibleInterface(form.Announcer);
        QCOMPARE(note->role(), QAccessible::Notification);
        QCOMPARE(note->text(QAccessible::Name), u"Capturé : Bonjour tout le monde"_qs);
        QVERIFY(!note->state().invisible);
        // A screen reader drops an object its parent does not count.
        QVERIFY(note->parent()->indexOfChild(note) >= 0);

        // Two captures in quick succession: right after the second, still only one notification;
        // then one more with the last text, "trois".
        copyElsewhere("deux");
        QTRY_VERIFY(form.Memo1->text().endsWith("deux"));
        copyElsewhere("trois");
        QTRY_VERIFY(form.Memo1->text().endsWith("trois"));
        QCOMPARE(told.size(), 1);
        QTRY_COMPARE(told.size(), 2);
        QCOMPARE(told[1][0].toString(), u"Capturé : trois"_qs);

        // The caret offset is given in bytes, here the end of the pane.
        form.Memo1->setCaret(form.Memo1->byteLength());
        // Pasting the pane's own clipboard is not announced, so the next copy, "quatre", is the
        // third notification.
        form.Memo1->paste();
        QVERIFY(form.Memo1->text().endsWith("troistrois"));
        copyElsewhere("quatre");
        QTRY_COMPARE(told.size(), 3);
        QCOMPARE(told[2][0].toString(), u"Capturé : quatre"_qs);
    }

    // A screen reader that starts while the file loads: the load goes on,
    // and the pane's offsets come with it.
    void aScreenReaderStartingDuringTheLoad()
    {
        // 500 bytes in 64-byte pieces, eight pieces.
        writeBytes(captureFile(), QByteArray("old line\r\n").repeated(50));
        const auto pieces = inPiecesOf(TForm1::LoadPieceBytes, 64);
        const auto held = loadHeld();
        TForm1 form(dir.path() + "/");
        QVERIFY(form.Loading());
        // The listener starts after the form and its load have begun.
        TextPaneAccessible::setListener([](QAccessibleEvent *) {});
        const auto quiet = qScopeGuard([] { TextPaneAccessible::setListener({}); });
        QVERIFY(form.Loading());
        // Read-only meanwhile, but told editable to a screen reader (which
        // would hear of no change back): what it types goes nowhere.
        QVERIFY(form.Memo1->isReadOnly());
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(form.Memo1);
        QVERIFY(pane->state().editable && !pane->state().readOnly);
        // Text typed through the accessibility interface while loading goes nowhere.
        pane->editableTextInterface()->insertText(0, "x");
        QVERIFY(!form.Memo1->text().startsWith('x'));
        TextPane::Document::Held = false;
        // Spied only after the release, so an empty spy means the load finished without a rebuild
        // of the pane.
        QSignalSpy rebuilt(form.Memo1, &TextPane::rebuilt);
        QTRY_VERIFY(!form.Loading());
        QVERIFY(rebuilt.isEmpty()); // no second copy of the text was made
        // 50 lines of 10 ASCII bytes make 500 characters.
        QCOMPARE(pane->textInterface()->characterCount(), 500);
        QVERIFY(!form.Memo1->isReadOnly());
        QCOMPARE(form.Memo1->bytes(), QByteArray("old line\r\n").repeated(50));
    }

    void endingWhileLoadingLosesNothing()
    {
        // The load is finished, and what was copied meanwhile saved.
        const QByteArray bytes = QByteArray("old line\r\n").repeated(500);
        writeBytes(captureFile(), bytes);
        const auto pieces = inPiecesOf(TForm1::LoadPieceBytes, 256);
        const auto held = loadHeld();
        TForm1 form(dir.path() + "/");
        QVERIFY(form.Loading());
        copyElsewhere("late");
        TextPane::Document::Held = false;
        // Closing with the load released but unfinished must complete it and save the copy made
        // meanwhile.
        form.close();
        QVERIFY(!form.Loading());
        QCOMPARE(fileBytes(captureFile()), bytes + "\r\n\r\nlate");
    }

    void unreadableCaptureFileIsLeftAlone()
    {
        // A folder in the capture file's place can be opened by name but not read as a file.
        QVERIFY(QDir(dir.path()).mkdir("Grab_All.txt"));
        TForm1 form(dir.path() + "/");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"Le fichier « "_qs) &&
                     errors[0].contains(u"existe mais ne peut pas être lu"_qs),
                 qPrintable(errors[0]));
        errors.clear();

        copyElsewhere("captured anyway");
        QCOMPARE(form.Memo1->text(), QString("captured anyway"));
        QStringList asked;
        // Replaces the question shown when ending; answering No must leave the folder untouched.
        form.Ask.SaveBeforeEnding = [&asked](const QString &file) {
            asked.append(file);
            return int(QMessageBox::No);
        };
        form.close();
        // Asked once, with the capture file's path.
        QCOMPARE(asked, QStringList{captureFile()});
        QVERIFY(QFileInfo(captureFile()).isDir());
    }

    void autoSaveOff()
    {
        writeBytes(settingsFile(), settingsWith({{6, "0"}}));
        TForm1 form(dir.path() + "/");
        copyElsewhere("not saved yet");
        // Saving the settings does not save the captures.
        form.SaveSettings();
        QCOMPARE(fileBytes(captureFile()), QByteArray());

        // Saves to the current capture file.
        form.Enregistrer2Click();
        QCOMPARE(fileBytes(captureFile()), QByteArray("not saved yet"));

        // Each trigger flips the state, the menu check and Butt(11) together.
        form.Act(Command::EnregistrementAuto1)->trigger();
        QCOMPARE(form.State.AutoSave, 1);
        QVERIFY(form.Act(Command::EnregistrementAuto1)->isChecked());
        QVERIFY(form.Butt(11)->isChecked());
        form.Act(Command::EnregistrementAuto1)->trigger();
        QCOMPARE(form.State.AutoSave, 0);
        QVERIFY(!form.Butt(11)->isChecked());
    }

    void saveUnderAnotherName()
    {
        TForm1 form(dir.path() + "/");
        copyElsewhere("first");
        QStringList offered;
        const QString other = dir.filePath("notes"); // no extension is added
        // Stands in for the save dialog; it gets the current capture file's name and returns the
        // chosen one.
        form.Ask.SaveFileName = [&](const QString &current) {
            offered.append(current);
            return other;
        };
        form.Enregistrer1Click();
        QCOMPARE(offered, QStringList{captureFile()});
        // From now on captures go to the new file, and the old one keeps only "first".
        QCOMPARE(form.CaptureFile(), other);
        QCOMPARE(fileBytes(other), QByteArray("first"));

        copyElsewhere("second");
        QCOMPARE(fileBytes(other), QByteArray("first\r\n\r\nsecond"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("first"));
        form.SaveSettings();
        QCOMPARE(fileBytes(settingsFile()).split('\n').value(4), other.toUtf8() + "\r");

        // Cancelling the dialog changes nothing.
        form.Ask.SaveFileName = [](const QString &) { return QString(); };
        form.Enregistrer1Click();
        QCOMPARE(form.CaptureFile(), other);
    }

    void saveFailuresAreShown()
    {
        TForm1 form(dir.path() + "/");
        copyElsewhere("text");
        // A path in a folder that does not exist, so the file cannot be created.
        const QString bad = dir.filePath("missing/x.txt");
        form.Ask.SaveFileName = [&](const QString &) { return bad; };
        form.Enregistrer1Click();
        QCOMPARE(errors.size(), 1);
        // The message names the file in quotes and ends with a full stop.
        QVERIFY2(errors[0].startsWith("Cannot create file \"" + bad + "\". "),
                 qPrintable(errors[0]));
        QVERIFY(errors[0].endsWith('.'));
        errors.clear();
        // The capture file stays the one that works, and takes the next
        // capture.
        QCOMPARE(form.CaptureFile(), captureFile());
        copyElsewhere("more");
        QCOMPARE(fileBytes(captureFile()), QByteArray("text\r\n\r\nmore"));
        QCOMPARE(errors, QStringList());
    }

    // Another program's change to the capture file is taken into the pane
    // without a box, and never written over: the captures go in after it.
    void anotherProgramsChangeIsFollowedWithoutABox_data()
    {
        // Whether the pane differs from the file when the file is written over.
        QTest::addColumn<bool>("edited"); // the pane edited meanwhile
        QTest::newRow("the pane as saved") << false;
        QTest::newRow("the pane edited") << true;
    }
    void anotherProgramsChangeIsFollowedWithoutABox()
    {
        QFETCH(bool, edited);
        TForm1 form(dir.path() + "/");
        copyElsewhere("mine");
        // Appended to by a script, then written over by an editor.
        {
            // Appended with LF ends. The braces close the file before the wait, so the change is
            // complete when it is seen.
            QFile file(captureFile());
            QVERIFY(file.open(QIODevice::Append));
            file.write("\nfrom a script\n");
        }
        QTRY_VERIFY(form.Memo1->text().contains("from a script"));
        QCOMPARE(errors, QStringList());
        if (edited) {
            // Typing "M" at offset 0 makes the pane differ from the file.
            form.Memo1->setCaret(0);
            QTest::keyClicks(form.Memo1, "M");
        }
        // Rewritten as another editor would, with "mine" replaced.
        const QByteArray other = fileBytes(captureFile()).replace("mine", "theirs");
        writeBytes(captureFile(), other);
        // The merge is in the file at once, with what was typed.
        QTRY_VERIFY(form.Memo1->text().contains("theirs"));
        // The merged text must be written back to the file, not only shown.
        QTRY_COMPARE(fileBytes(captureFile()), form.Memo1->bytes());
        copyElsewhere("more");
        QCOMPARE(errors, QStringList());
        // "Mmine" and "theirs" are both kept only when edited. "more" follows a separator, so
        // "from a script" ends with three line ends before it.
        const QString expected = edited ? "Mmine\r\ntheirs\r\nfrom a script\r\n\r\n\r\nmore"
                                        : "theirs\r\nfrom a script\r\n\r\n\r\nmore";
        QCOMPARE(form.Memo1->text(), expected);
        QCOMPARE(fileBytes(captureFile()), expected.toUtf8());
        // Both versions of a line changed on both sides are kept, and the
        // user told so across the window.
        QCOMPARE(!form.findChild<QWidget *>("NoticeBar")->isHidden(), edited);
    }

    // With auto-save off the pane still follows the file; the captures not
    // yet written stay after what another program added, and the file is
    // written only when the user saves.
    void theFileIsFollowedWithAutoSaveOff()
    {
        writeBytes(settingsFile(), settingsWith({{6, "0"}}));
        writeBytes(captureFile(), "un");
        TForm1 form(dir.path() + "/");
        // Appends through a separate handle, as another program would.
        const auto append = [this](const QByteArray &bytes) {
            QFile file(captureFile());
            QVERIFY(file.open(QIODevice::Append));
            file.write(bytes);
        };
        append("\r\n\r\ndeux");
        QTRY_COMPARE(form.Memo1->text(), "un\r\n\r\ndeux");
        copyElsewhere("trois");
        append("\r\n\r\nquatre");
        // "trois", captured but not written, stays after the "quatre" that arrived later from the
        // file.
        QTRY_COMPARE(form.Memo1->text(), "un\r\n\r\ndeux\r\n\r\nquatre\r\n\r\ntrois");
        // With auto-save off, the file holds only what the other program wrote.
        QCOMPARE(fileBytes(captureFile()), QByteArray("un\r\n\r\ndeux\r\n\r\nquatre"));
        form.Enregistrer2Click();
        QCOMPARE(fileBytes(captureFile()), form.Memo1->bytes());
        QCOMPARE(errors, QStringList());
    }

    void endingAfterAutoSaveFailedAsks()
    {
        // A capture file in a folder that does not exist: auto-save fails.
        const QString bad = dir.filePath("missing/x.txt");
        writeBytes(settingsFile(), settingsWith({{5, bad.toUtf8()}}));
        TForm1 form(dir.path() + "/");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Ask.SaveFileName = [&](const QString &) { return bad; };
        copyElsewhere("only in the pane");
        errors.clear();

        // Cancel first: ending must be refused.
        int answer = QMessageBox::Cancel;
        int asked = 0;
        form.Ask.SaveBeforeEnding = [&](const QString &) {
            ++asked;
            return answer;
        };
        // close() returns false, and the window stays shown and open to drops.
        QVERIFY(!form.close()); // cancelled: the program goes on
        QVERIFY(form.isVisible());
        QVERIFY(form.acceptDrops()); // and still takes dropped files
        // Quitter asks a second time and is refused the same way.
        form.Quitter1Click();        // the same through "Quitter"
        QVERIFY(form.isVisible());
        QVERIFY(form.acceptDrops());

        // Yes with a writable name: the third question, a save to that name, then the end.
        answer = QMessageBox::Yes;
        const QString good = dir.filePath("rescued.txt");
        form.Ask.SaveFileName = [&](const QString &) { return good; };
        QVERIFY(form.close());
        QCOMPARE(asked, 3);
        // Once ended, the window takes no more drops.
        QVERIFY(!form.acceptDrops()); // ended: no more
        QCOMPARE(fileBytes(good), QByteArray("only in the pane"));
    }

    void menus()
    {
        TForm1 form(dir.path() + "/");
        // Order, separators, shortcuts and check marks must all match.
        const QStringList popup1{
            "Nouveau [Ctrl+N]",
            "--",
            "Copier [Ctrl+C]",
            "Couper [Ctrl+X]",
            "Coller [Ctrl+V]",
            "--",
            u"Sélectionner tout [Ctrl+A]"_qs,
            "Rechercher [Ctrl+F]",
            "--",
            u"Copier directement la sélection dans le presse papier (check)"_qs,
            u"Retour à la ligne (check)"_qs,
            u"Insérer au début - Ajouter à la fin (check)"_qs,
            "Toujours visible (check)",
            u"Démarrer minimisé (check)"_qs,
            "--",
            "Enregistrement automatique (check)",
            "Enregistrer sous ...",
            "Enregistrer",
            "--",
            "Imprimer [Ctrl+P]",
            "--",
            "Style de la police",
            "Couleur du fond",
            "--",
            "Position de la barre d'outils",
            "Personnaliser la barre d'outils",
            "Aide [F1]",
            "A propos de Grabnote ...",
            "--",
            u"Activer / Désactiver [Ctrl+D]"_qs,
            "Quitter",
        };
        QCOMPARE(captions(form.Popup1), popup1);
        const QStringList popup2{
            "Ouvrir",  "--",
            "Aide",    "A propos de Grabnote ...",
            "--",      u"Activer / Désactiver [Ctrl+D]"_qs,
            "Quitter",
        };
        QCOMPARE(captions(form.Popup2), popup2);
        // Ouvrir1 is the default item of the second menu.
        QCOMPARE(form.Popup2->defaultAction(), form.Act(Command::Ouvrir1));
    }

    void toolBar()
    {
        TForm1 form(dir.path() + "/");
        // Butt20 sits between Butt6 and Butt7, which the tool bar's wrap positions rely on.
        const int order[] = {1, 2, 3, 4, 5, 6, 20, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        QStringList names;
        // Only the tool buttons among the children are listed, in the order the tool bar holds
        // them.
        for (QObject *child : form.ToolBar1->children()) {
            if (auto *button = qobject_cast<QToolButton *>(child))
                names.append(button->objectName());
        }
        QStringList expected;
        for (int n : order)
            expected.append(QString("Butt%1").arg(n));
        QCOMPARE(names, expected);

        // Butt7 to Butt11 are check buttons; the others are not.
        const QList<int> checkStyle{7, 8, 9, 10, 11};
        for (int n = 1; n <= 20; ++n) {
            QToolButton *button = form.Butt(n);
            QCOMPARE(button->isCheckable(), checkStyle.contains(n));
            QCOMPARE(button->size(), QSize(32, 32));
            QVERIFY(!button->icon().isNull());
            QVERIFY(!button->isHidden());
        }
        QCOMPARE(form.Butt(20)->toolTip(), u"Désactiver"_qs);
        // Compared by cache key, so each button must hold the very icon from that slot of the
        // image list.
        QCOMPARE(form.Butt(20)->icon().cacheKey(), form.ImageList1[18].cacheKey());
        QCOMPARE(form.Butt(14)->icon().cacheKey(), form.ImageList1[20].cacheKey());
        QCOMPARE(form.Butt(14)->toolTip(), QString("Imprimer"));
    }
};

// The test class is declared in this file, so its moc output is included at the end.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
