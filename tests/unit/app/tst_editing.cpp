// The editing commands, command availability, copy while selecting, the
// font and colour commands, and find, in the main window.

#include "app/Grabnote1.h"
#include "app/TextPane.h"
#include "core/ClipboardMarks.h"
#include "dialogs/FindDialog.h"
#include "dialogs/FontDialog.h"
#include "tests/unit/TestFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace
{

void copyElsewhere(const QString &text)
{
    // Sets the system clipboard as another program would. In a started window this is captured
    // into the pane.
    QGuiApplication::clipboard()->setText(text);
}

void dragOver(TextPane *pane, Qt::KeyboardModifiers modifiers)
{
    // A move with the left button held and the given modifiers, as during a mouse selection. It is
    // sent straight to the viewport and handled before sendEvent returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), pane->viewport()->mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(pane->viewport(), &move);
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Recreated by each start() and destroyed by cleanup(), so each test gets a fresh window.
    std::unique_ptr<TForm1> form;
    // The file the window saves its pane to, inside the temporary folder.
    QString captureFile() const { return dir.filePath("Grab_All.txt"); }

    // A window whose pane holds text (as typed: no capture).
    void start(const QString &text = QString())
    {
        // The capture file and settings from an earlier test are removed, so each window starts
        // from defaults.
        QFile::remove(captureFile());
        QFile::remove(dir.filePath("Grabnote.ini"));
        // The folder is passed with a trailing slash.
        form = std::make_unique<TForm1>(dir.path() + "/");
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Set after showing, so the text counts as typed and does not go through capture.
        form->Memo1->setText(text);
    }

    // The button numbers used in these tests are: clear 1, copy 2, cut 3, paste 4, select all 5,
    // print 14.
    bool enabled(Command item, int button) const
    {
        const bool itemEnabled = form->Act(item)->isEnabled();
        // A menu item and its button that disagree stop the whole run at once, not just the
        // current test.
        if (itemEnabled != form->Butt(button)->isEnabled())
            qFatal("%s and its button disagree", qPrintable(form->Act(item)->objectName()));
        return itemEnabled;
    }

private slots:
    // Clears the clipboard so nothing from an earlier test is captured or available to paste.
    void init() { QGuiApplication::clipboard()->clear(); }
    void cleanup() { form.reset(); }

    // What can be done follows the pane as it changes: typing and a
    // keyboard selection reach the buttons at once, and the pane's menu
    // shows the same.
    void contextMenuShowsWhatCanBeDone()
    {
        start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Memo1->setFocus();
        // An empty pane has nothing to clear.
        QVERIFY(!enabled(Command::Effacer1, 1));
        QTest::keyClicks(form->Memo1, "typed");
        // QTRY_VERIFY keeps the event loop running, so an update that is queued after typing can
        // arrive.
        QTRY_VERIFY(enabled(Command::Effacer1, 1));
        QVERIFY(!enabled(Command::Copier1, 2));
        // Shift+Left selects the last typed character, which makes copy and cut possible.
        QTest::keyClick(form->Memo1, Qt::Key_Left, Qt::ShiftModifier);
        QTRY_VERIFY(enabled(Command::Copier1, 2) && enabled(Command::Couper1, 3));
        bool checked = false;
        // Queued to run once the menu opened by the signal below has started. It reads
        // availability while the menu shows, then closes it.
        QTimer::singleShot(0, form->Popup1, [this, &checked] {
            checked = enabled(Command::Effacer1, 1) && enabled(Command::Select1, 5) &&
                      enabled(Command::Print1, 14) && enabled(Command::Copier1, 2) &&
                      enabled(Command::Couper1, 3);
            form->Popup1->close();
        });
        // The signal is emitted directly to open the pane's menu, as a right-click would.
        emit form->Memo1->customContextMenuRequested(QPoint(10, 10));
        QTRY_VERIFY(!form->Popup1->isVisible());
        // Proves the queued check ran and that every item was enabled while the menu was open.
        QVERIFY(checked);
    }

    // Shift+F10 opens the pane's menu at the caret, as the Menu key does.
    void shiftF10OpensTheMenu()
    {
        start("une ligne");
        form->Memo1->setFocus();
        // The caret is put mid-line, away from the viewport's corner.
        form->Memo1->setSelStart(4);
        QPoint shownAt;
        QTimer::singleShot(0, form->Popup1, [this, &shownAt] {
            shownAt = form->Popup1->pos();
            form->Popup1->close();
        });
        QTest::keyClick(form->Memo1, Qt::Key_F10, Qt::ShiftModifier);
        // Waits until the queued lambda has recorded where the menu opened.
        QTRY_VERIFY(!shownAt.isNull());
        const QPoint caret = form->Memo1->viewport()->mapToGlobal(QPoint(0, 0));
        // The menu must open right of and below the viewport's top-left corner, toward the caret,
        // not at the corner.
        QVERIFY(shownAt.x() > caret.x() && shownAt.y() > caret.y());
        // Shift+F10 inserts nothing into the text.
        QCOMPARE(form->Memo1->text(), QString("une ligne"));
    }

    void paste_data()
    {
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        const QString text = "0123456789abcdef";
        // Pasting 5 characters at 10 leaves the caret at 10 + 5 = 15.
        QTest::newRow("5 characters at 10") << 10 << 0 << "PASTE"
                                            << "0123456789PASTEabcdef" << 15;
        // "xy" replaces the 3 selected characters "abc", so the caret ends at 10 + 2 = 12.
        QTest::newRow("over 3 selected at 10") << 10 << 3 << "xy"
                                               << "0123456789xydef" << 12;
        // "a\nb" is pasted as "a\r\nb", 4 characters, so the caret moves from 2 to 6.
        QTest::newRow("line ends count two") << 2 << 0 << "a\nb"
                                             << "01a\r\nb23456789abcdef" << 6;
        // An empty clipboard leaves the text and the caret as they were.
        QTest::newRow("nothing to paste") << 4 << 0 << "" << text << 4;
    }
    void paste()
    {
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, clipboard);
        QFETCH(QString, result);
        QFETCH(int, caret);
        start("0123456789abcdef");
        // The copy is captured into the pane, so the text is set back before pasting.
        copyElsewhere(clipboard); // captured: clear the pane again
        form->Memo1->setText("0123456789abcdef");
        form->Memo1->select(selStart, selLength);
        form->Coller1Click();
        QCOMPARE(form->Memo1->text(), result);
        QCOMPARE(form->Memo1->selStart(), caret);
        QCOMPARE(form->Memo1->selLength(), 0);
        // A paste saves the pane to the capture file as UTF-8.
        QCOMPARE(fileBytes(captureFile()), result.toUtf8());
    }

    void shortcutsRunTheWindowsCommands()
    {
        start("hello");
        copyElsewhere(" world");
        form->Memo1->setText("hello");
        form->Memo1->setSelStart(5);
        form->Memo1->setFocus();
        // Ctrl+V in the pane runs the window's paste command.
        QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
        // Coller1Click's work: the capture file saved, the caret after the text.
        QCOMPARE(fileBytes(captureFile()), QByteArray("hello world"));
        // "hello" plus " world" leaves the caret at 5 + 6 = 11.
        QCOMPARE(form->Memo1->selStart(), 11);

        // Ctrl+N empties the pane and saves the empty text.
        QTest::keyClick(form->Memo1, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(form->Memo1->isEmpty());
        QCOMPARE(fileBytes(captureFile()), QByteArray());

        // "Nouveau" can be undone within the run: the text comes back, and
        // is saved again; redone, it goes again.
        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->text(), QString("hello world"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("hello world"));
        // Ctrl+Y empties the pane once more and saves that too.
        QTest::keyClick(form->Memo1, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(form->Memo1->isEmpty());
        QCOMPARE(fileBytes(captureFile()), QByteArray());
    }

    void clearKeepsTheLastCapture()
    {
        start();
        // The copy is captured and becomes the last capture.
        copyElsewhere("same");
        form->Effacer1Click();
        QVERIFY(form->Memo1->isEmpty());
        // Clearing also empties the saved file.
        QCOMPARE(fileBytes(captureFile()), QByteArray());
        // With nothing left, clear is disabled.
        QVERIFY(!enabled(Command::Effacer1, 1));
        // The same text copied again is a repeat of the kept last capture, so the cleared pane
        // stays empty.
        copyElsewhere("same");
        QVERIFY(form->Memo1->isEmpty());
    }

    void cutAndCopyAreNotCaptured()
    {
        start();
        // The copy is captured, so the pane holds "one two three".
        copyElsewhere("one two three");
        // Selects "two " (4 characters from 4).
        form->Memo1->select(4, 4);
        form->Copier1Click();
        // Copying marks the clipboard as the program's own, which keeps the copy from being
        // captured back.
        QVERIFY(isOwnContent(QGuiApplication::clipboard()->mimeData()->formats()));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("two "));
        form->Couper1Click();
        // The cut text is removed and not captured again.
        QCOMPARE(form->Memo1->text(), QString("one three"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("one three"));
        // The last capture is still the text copied from elsewhere.
        QCOMPARE(form->State.LastCaptured, QString("one two three"));
        // After the cut there is no selection, so cut is disabled. Paste is enabled because the
        // clipboard now holds text.
        QVERIFY(!enabled(Command::Couper1, 3));
        QVERIFY(enabled(Command::Coller1, 4));
    }

    void availability()
    {
        start();
        QVERIFY(!enabled(Command::Effacer1, 1));
        QVERIFY(!enabled(Command::Select1, 5));
        QVERIFY(!enabled(Command::Print1, 14));
        QVERIFY(!enabled(Command::Copier1, 2));
        // Paste is disabled because init() cleared the clipboard.
        QVERIFY(!enabled(Command::Coller1, 4));

        // Typing recomputes nothing; the next mouse-up in the pane does.
        form->Memo1->setFocus();
        QTest::keyClicks(form->Memo1, "typed");
        // The text is typed, but availability is not recomputed yet.
        QVERIFY(!enabled(Command::Effacer1, 1));
        // A click in the viewport recomputes availability.
        QTest::mouseClick(form->Memo1->viewport(), Qt::LeftButton);
        QVERIFY(enabled(Command::Effacer1, 1));
        QVERIFY(enabled(Command::Select1, 5));
        QVERIFY(enabled(Command::Print1, 14));
        // The click leaves no selection, so cut stays disabled.
        QVERIFY(!enabled(Command::Couper1, 3));

        form->Select1Click();
        QVERIFY(enabled(Command::Couper1, 3));
        QVERIFY(enabled(Command::Copier1, 2));
        // Paste is still disabled: the clipboard has been empty since init().
        QVERIFY(!enabled(Command::Coller1, 4));
        form->Copier1Click();
        // Copying puts text on the clipboard, which enables paste.
        QVERIFY(enabled(Command::Coller1, 4));
    }

    // "Nouveau", undone and redone with the keyboard: availability follows
    // each of these edits of the program's own, and Ctrl+N works again.
    void availabilityAfterNewUndoAndRedo()
    {
        start("hello");
        form->Memo1->setFocus();
        form->Select1Click();
        QVERIFY(enabled(Command::Copier1, 2));
        QTest::keyClick(form->Memo1, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(form->Memo1->isEmpty());
        // After Ctrl+N, every command that needs text or a selection is disabled.
        for (const auto &[item, button] : {std::pair{Command::Effacer1, 1},
                                           {Command::Select1, 5},
                                           {Command::Print1, 14},
                                           {Command::Copier1, 2},
                                           {Command::Couper1, 3}})
            QVERIFY2(!enabled(item, button), qPrintable(form->Act(item)->objectName()));

        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Memo1->text(), QString("hello"));
        // After undo, the text is back, so the commands that need text are enabled again. Copy and
        // cut are not checked here.
        for (const auto &[item, button] :
             {std::pair{Command::Effacer1, 1}, {Command::Select1, 5}, {Command::Print1, 14}})
            QVERIFY2(enabled(item, button), qPrintable(form->Act(item)->objectName()));

        QTest::keyClick(form->Memo1, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(form->Memo1->isEmpty());
        QVERIFY(!enabled(Command::Effacer1, 1));
        // Undo after the redo restores availability again. The Ctrl+N that follows must still
        // work.
        QTest::keyClick(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(enabled(Command::Effacer1, 1));
        QTest::keyClick(form->Memo1, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(form->Memo1->isEmpty());
    }

    void copyWhileSelecting_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("copied");
        QTest::newRow("left button alone") << true << int(Qt::NoModifier) << true;
        QTest::newRow("with Shift") << true << int(Qt::ShiftModifier) << false;
        QTest::newRow("with Ctrl") << true << int(Qt::ControlModifier) << false;
        QTest::newRow("option off") << false << int(Qt::NoModifier) << false;
    }
    void copyWhileSelecting()
    {
        QFETCH(bool, option);
        QFETCH(int, modifiers);
        QFETCH(bool, copied);
        start();
        // The copy is captured into the pane as "first line\r\nsecond".
        copyElsewhere("first line\nsecond");
        // Triggering the item switches the option on. Rows that do not trigger it expect no copy
        // while selecting.
        if (option)
            form->Act(Command::CopierClipboard1)->trigger();
        // From 6, the 8 characters are "line\r\nse".
        form->Memo1->select(6, 8);
        dragOver(form->Memo1, Qt::KeyboardModifiers(modifiers));
        // The copied selection reaches the clipboard with LF line ends.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 copied ? QString("line\nse") : QString("first line\nsecond"));
        // The own-content mark is present only when the selection was copied.
        QCOMPARE(isOwnContent(QGuiApplication::clipboard()->mimeData()->formats()), copied);
        // Never captured.
        QCOMPARE(form->Memo1->text(), QString("first line\r\nsecond"));
    }

    // Line ends in the search text are the pane's (CR LF), and the 255
    // characters kept never end between a CR and its LF.
    void findTextLineEnds_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("LF, as the pane copies") << "ab\ncd"
                                                << "ab\r\ncd";
        QTest::newRow("CR LF") << "ab\r\ncd"
                               << "ab\r\ncd";
        // 253 characters plus CR LF make exactly 255, so only the trailing "y" is lost.
        QTest::newRow("cut after a CR LF")
            << QString(253, 'x') + "\r\ny" << QString(253, 'x') + "\r\n";
        // 254 characters plus CR would make 255, but the LF would fall out, so the CR is dropped
        // too.
        QTest::newRow("cut inside a CR LF") << QString(254, 'x') + "\r\ny" << QString(254, 'x');
        // The LF becomes CR LF, which would make 256 characters, so the whole line end is dropped.
        QTest::newRow("LF at the cut") << QString(254, 'x') + "\ny" << QString(254, 'x');
    }
    void findTextLineEnds()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TFindDialog dialog;
        dialog.setFindText(given);
        // FindText gives the text as kept, not as it was given.
        QCOMPARE(dialog.FindText(), kept);
    }

    void findWithTextCopiedFromThePane()
    {
        start();
        // The two CR LF lines "one" and "two" appear twice.
        form->Memo1->setText("one\r\ntwo\r\none\r\ntwo");
        form->Memo1->select(0, 0);
        // Set with an LF, but the search text gets CR LF, so it matches the pane.
        form->Dial1->setFindText("one\ntwo"); // as the pane put it on the clipboard
        // Searches downward for the next match.
        form->Dial1->options = TFindDialog::frFindNext | TFindDialog::frDown;
        // The dialog is passed as the sender.
        form->Dial1Find(form->Dial1);
        QCOMPARE(form->Memo1->selStart(), 0);
        // The match "one\r\ntwo" is 8 characters long.
        QCOMPARE(form->Memo1->selLength(), 8);
        form->Dial1Find(form->Dial1);
        // The second match starts at 10, after "one\r\ntwo\r\n".
        QCOMPARE(form->Memo1->selStart(), 10);
        form->Dial1Find(form->Dial1); // no more: the selection stays
        QCOMPARE(form->Memo1->selStart(), 10);
    }

    // Each checkable item, chosen twice (from its menu item, then from its
    // button where it has one): its option, its check mark and its button
    // agree each time. The option switched from elsewhere moves both. What
    // it was switched to is stored, and read back by the next start.
    void eachOptionFollowsItsItem_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("option");
        // A button number of 0 means the item has no button.
        QTest::addColumn<int>("button"); // 0: none
        const auto row = [](const char *name, Command item, Option option, int button) {
            QTest::newRow(name) << int(item) << int(option) << button;
        };
        row("copy selection", Command::CopierClipboard1, Option::CopySelection, 7);
        row("wrap", Command::Retourligne1, Option::WrapLines, 8);
        row("insert at start", Command::Ajouterdebut1, Option::InsertAtStart, 9);
        row("on top", Command::toujoursvisible1, Option::AlwaysOnTop, 10);
        row("start minimised", Command::DMini1, Option::MinimizedStart, 0);
        row("auto save", Command::EnregistrementAuto1, Option::AutoSave, 11);
    }
    void eachOptionFollowsItsItem()
    {
        QFETCH(int, item);
        QFETCH(int, option);
        QFETCH(int, button);
        start();
        QAction *action = form->Act(Command(item));
        QToolButton *shown = button ? form->Butt(button) : nullptr;
        const Option which = Option(option);
        // The option's raw byte before the test.
        const std::uint8_t before = form->Opt->value(which);
        // The check mark and button are on only when the byte is exactly 1.
        const auto agree = [&](std::uint8_t value) {
            QCOMPARE(form->Opt->value(which), value);
            QCOMPARE(action->isChecked(), value == 1);
            if (shown)
                QCOMPARE(shown->isChecked(), value == 1);
        };

        // Triggering flips the low bit of the byte.
        action->trigger();
        agree(before ^ 1);
        // Saves the settings, so the window built next reads them back.
        form->SaveSettings();
        {
            // A second window on the same folder. It is destroyed at the end of this block, before
            // the test goes on.
            TForm1 next(dir.path() + "/");
            QCOMPARE(next.Opt->value(which), std::uint8_t(before ^ 1));
            QCOMPARE(next.Act(Command(item))->isChecked(), (before ^ 1) == 1);
        }
        // Chosen from the button where there is one, else again from the menu item.
        if (shown)
            shown->click();
        else
            action->trigger();
        agree(before);

        // Switching the option directly moves both the check mark and the button.
        form->Opt->toggle(which);
        agree(before ^ 1);
        // A byte of 2 is kept as it is and shown off, since it is not 1.
        form->Opt->set(which, 2); // as a settings file may hold it: shown off
        agree(2);
        // Flipping the low bit turns 2 into 3, which is still not 1, so the check mark and button
        // stay off.
        action->trigger();
        agree(3);
    }

    // What wrapping governs follows its option.
    void wrapFollowsItsOption()
    {
        start();
        // The first trigger turns wrapping on, and no horizontal scroll bar is shown while lines
        // wrap.
        form->Act(Command::Retourligne1)->trigger();
        QVERIFY(form->Memo1->wrapped());
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        form->Act(Command::Retourligne1)->trigger();
        QVERIFY(!form->Memo1->wrapped());
        // With wrapping off, the scroll bar appears only when it is needed.
        QCOMPARE(form->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    void fontAndColour()
    {
        start("text");
        // The font as written to the settings, before any change.
        const QString fontSpec = form->FontToSpec();
        // The font and colour questions are replaced with ones that answer as Cancel would.
        form->Ask.Font = [](QFont &, const QColor &, std::optional<QColor> &) { return false; };
        form->Ask.Color = [](const QColor &) { return std::optional<QColor>(); };
        form->Police1Click();
        form->Couleur1Click();
        // Both cancelled: the stored font is unchanged.
        QCOMPARE(form->FontToSpec(), fontSpec); // cancelled: nothing changed

        // A font question that picks a bold, underlined serif font and a dark red text colour.
        form->Ask.Font = [](QFont &font, const QColor &, std::optional<QColor> &color) {
            font = QFont("DejaVu Serif", 14, QFont::Bold);
            font.setUnderline(true);
            color = QColor(0x80, 0, 0);
            return true;
        };
        form->Ask.Color = [](const QColor &) { return std::optional<QColor>(QColor(Qt::yellow)); };
        form->Police1Click();
        form->Couleur1Click();
        // The spec's fields are separated by U+2022.
        const QChar s(0x2022);
        // Colours are written as integers, with red in the lowest byte and green in the next. Dark
        // red (128, 0, 0) gives 128, and yellow (255, 255, 0) gives 65535. The spec ends with an
        // empty field.
        QCOMPARE(form->FontToSpec(), QString("DejaVu Serif") + s + "14" + s + "Bold Underline" + s +
                                         "128" + s + "65535" + s + s);
        // The colour question's answer becomes the pane's background.
        QCOMPARE(form->Memo1->palette().color(QPalette::Base), QColor(Qt::yellow));

        // A font picked without another colour keeps the theme's colour.
        form->Ask.Font = [](QFont &font, const QColor &, std::optional<QColor> &) {
            font = QFont("DejaVu Sans", 9);
            return true;
        };
        // A colour value is set on the pane before the font question, which gives back no colour.
        form->Memo1->setFontColor(-2147483640);
        form->Police1Click();
        // That value goes into the spec unchanged, between separators.
        QVERIFY(form->FontToSpec().contains(QString(s) + "-2147483640" + s));
    }

    // A weight the settings file cannot hold (semi-bold, light, black) is
    // shown as it will be stored: regular or bold, also after a restart.
    void fontWeightsAsStored_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("bold");
        // Light is stored and shown as regular.
        QTest::newRow("light") << int(QFont::Light) << false;
        // Semi-bold is also rounded down to regular.
        QTest::newRow("semi-bold") << int(QFont::DemiBold) << false;
        QTest::newRow("bold") << int(QFont::Bold) << true;
        // Black is stored and shown as bold.
        QTest::newRow("black") << int(QFont::Black) << true;
    }
    void fontWeightsAsStored()
    {
        QFETCH(int, weight);
        QFETCH(bool, bold);
        start("text");
        form->Ask.Font = [weight](QFont &font, const QColor &, std::optional<QColor> &) {
            font = QFont("DejaVu Sans", 12, weight);
            return true;
        };
        form->Police1Click();
        // The pane's font already has the weight the spec will store: Normal or Bold.
        QCOMPARE(int(form->Memo1->font().weight()), int(bold ? QFont::Bold : QFont::Normal));
        // The spec says "Bold" only for the weights that are shown as bold.
        QCOMPARE(form->FontToSpec().contains("Bold"), bold);
    }

    // Opened and left with "OK", the font dialog gives back the font it was
    // given: its lists show that font's own style.
    void fontDialogKeepsTheFont_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        for (const char *family : {"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono"}) {
            for (const auto &[style, bold, italic] :
                 {std::tuple{"regular", false, false}, std::tuple{"bold", true, false},
                  std::tuple{"italic", false, true}, std::tuple{"bold italic", true, true}}) {
                // One row for each of 3 families and 4 styles, 12 rows in all.
                QTest::addRow("%s %s", family, style) << QString(family) << bold << italic;
            }
        }
    }
    void fontDialogKeepsTheFont()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        TFontDialog dialog;
        QFont font(family, 12, bold ? QFont::Bold : QFont::Normal, italic);
        std::optional<QColor> color;
        // Accepts once the dialog's event loop runs, which is the same as pressing OK with nothing
        // changed.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        QVERIFY(dialog.Execute(font, Qt::black, color));
        QCOMPARE(font.family(), family);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(font.pointSize(), 12);
        // QFontInfo checks the font that was actually matched, not just the one asked for.
        QCOMPARE(QFontInfo(font).bold(), bold);
        QCOMPARE(QFontInfo(font).italic(), italic);
        QCOMPARE(QFontInfo(font).family(), family);
        // No colour is given back when none was chosen.
        QVERIFY(!color);
    }

    // Another family typed in the family list, then Enter: the style stays
    // as it was (its weight and slant), under the new family's own name for
    // it.
    void fontDialogKeepsTheStyleWhenTheFamilyChanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("to");
        QTest::newRow("regular, to a family without its style name")
            << "Nimbus Mono PS" << false << false << "DejaVu Serif";
        QTest::newRow("regular, Book to Book") << "DejaVu Sans" << false << false << "DejaVu Serif";
        QTest::newRow("bold") << "Nimbus Mono PS" << true << false << "DejaVu Serif";
        QTest::newRow("oblique to italic") << "DejaVu Sans" << false << true << "DejaVu Serif";
        QTest::newRow("regular, to a mono family")
            << "DejaVu Serif" << false << false << "DejaVu Sans Mono";
    }
    void fontDialogKeepsTheStyleWhenTheFamilyChanges()
    {
        QFETCH(QString, from);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(QString, to);
        TFontDialog dialog;
        QFont font(from, 12, bold ? QFont::Bold : QFont::Normal, italic);
        std::optional<QColor> color;
        QTimer::singleShot(0, &dialog, [&] {
            // The first list in the dialog is used as the family list. If there is none, the
            // QVERIFY ends only this lambda.
            QListView *families = dialog.findChildren<QListView *>().value(0);
            QVERIFY(families);
            families->setFocus();
            // Typing the name moves the family list to it.
            QTest::keyClicks(families, to);
            // Enter in the list accepts the dialog.
            QTest::keyClick(families, Qt::Key_Return);
            // Still open: closed here, and the test fails instead of waiting.
            QTimer::singleShot(300, &dialog, &QDialog::reject);
        });
        // If Enter left the dialog open, the reject queued above makes Execute return false and
        // this check fails.
        QVERIFY(dialog.Execute(font, Qt::black, color));
        QCOMPARE(font.family(), to);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
        QCOMPARE(QFontInfo(font).family(), to);
        // The new family gives the same weight and slant, even where its style has another name.
        QCOMPARE(QFontInfo(font).bold(), bold);
        QCOMPARE(QFontInfo(font).italic(), italic);
    }

    // Enter and Escape in the font lists act as "OK" and "Annuler": the
    // dialog closes whole, and the sample shows the chosen colour.
    void fontDialogKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    }
    void fontDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        TFontDialog dialog;
        QFont font("DejaVu Sans", 10);
        std::optional<QColor> color;
        bool leftOpen = false;
        QColor sampleColor;
        QTimer::singleShot(0, &dialog, [&] {
            auto *colors = dialog.findChild<QComboBox *>();
            // Chooses the red entry in the colour list.
            colors->setCurrentIndex(colors->findText("Rouge"));
            // The sample is the line edit inside a group box. Its text colour shows the chosen
            // colour.
            for (const QGroupBox *box : dialog.findChildren<QGroupBox *>()) {
                if (const auto *sample = box->findChild<QLineEdit *>())
                    sampleColor = sample->palette().color(QPalette::Text);
            }
            // The second list in the dialog is used as the style list.
            QListView *styles = dialog.findChildren<QListView *>().value(1);
            QVERIFY(styles);
            styles->setFocus();
            QTest::keyClick(styles, Qt::Key(key));
            // Still open: closed here, and the test fails instead of waiting.
            QTimer::singleShot(300, &dialog, [&] {
                if (dialog.isVisible()) {
                    leftOpen = true;
                    dialog.reject();
                }
            });
        });
        // Escape must return false and Enter true, each closing the dialog at once.
        QCOMPARE(dialog.Execute(font, Qt::black, color), accepted);
        QVERIFY(!leftOpen);
        QCOMPARE(sampleColor, QColor(Qt::red));
    }

    void findFromTheWindow()
    {
        start("un deux un DEUX");
        // Selects "deux" (4 characters from 3).
        form->Memo1->select(3, 4);
        // The selected text becomes the search text.
        form->Rechercher1Click();
        TFindDialog *dialog = form->Dial1;
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->FindText(), QString("deux"));
        auto *field = dialog->findChild<QLineEdit *>();
        QCOMPARE(field->text(), QString("deux"));

        // "Suivant": the dialog's state goes to the search.
        auto *next = dialog->findChild<QPushButton *>();
        QCOMPARE(next->text(), QString("Suivant"));
        next->click();
        // Case is ignored by default, so the search finds "DEUX" at 11.
        QCOMPARE(form->Memo1->selStart(), 11);
        QCOMPARE(form->Memo1->selLength(), 4);
        // No match follows, so the selection stays at 11.
        next->click(); // no more: the selection stays
        QCOMPARE(form->Memo1->selStart(), 11);

        // Upwards, matching case.
        for (QRadioButton *radio : dialog->findChildren<QRadioButton *>()) {
            if (radio->text() == "Haut")
                radio->setChecked(true);
        }
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            if (box->text() == "Respecter la casse")
                box->setChecked(true);
        }
        // Searching up with case matched finds "deux" at 3.
        next->click();
        // Choosing "Haut" removes frDown from the options.
        QCOMPARE(dialog->options,
                 TFindDialog::Options(TFindDialog::frMatchCase | TFindDialog::frFindNext));
        QCOMPARE(form->Memo1->selStart(), 3);

        // Open again while open: the field keeps what it shows.
        field->setText("un");
        form->Memo1->select(0, 2);
        // The selection ends up empty before the dialog is opened again.
        form->Memo1->select(0, 0);
        form->Rechercher1Click();
        // Opening the dialog while it is open keeps the field's text.
        QCOMPARE(field->text(), QString("un"));
    }

    void findTextIsCut()
    {
        start(QString(300, 'x'));
        form->Select1Click();
        form->Rechercher1Click();
        // A 300-character selection gives a search text cut to 255.
        QCOMPARE(form->Dial1->FindText(), QString(255, 'x'));
    }

    void findDialog()
    {
        TFindDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Rechercher"));
        // A new dialog searches downward for the next match.
        QCOMPARE(dialog.options,
                 TFindDialog::Options(TFindDialog::frDown | TFindDialog::frFindNext));
        // The dialog is centred across and placed a third of the way down, rounding down. Across:
        // (1024 − 400) / 2 = 312. Down: (768 − 150) / 3 = 206.
        QCOMPARE(TFindDialog::firstPlacement(QRect(0, 0, 1024, 768), QSize(400, 150)),
                 QPoint(312, 206));
        // The area's left edge is added. Across: (1280 − 401) / 2 = 439.5, giving 439. Down: (1024
        // − 151) / 3 = 291.
        QCOMPARE(TFindDialog::firstPlacement(QRect(1024, 0, 1280, 1024), QSize(401, 151)),
                 QPoint(1024 + 439, 291));

        int found = 0;
        // Counts each search the dialog asks for.
        dialog.OnFind = [&found](QObject *) { ++found; };
        // Execute returns here, so the dialog is driven while it stays shown.
        dialog.Execute();
        auto *next = dialog.findChild<QPushButton *>();
        auto *field = dialog.findChild<QLineEdit *>();
        // With an empty field there is nothing to find, so the button is disabled.
        QVERIFY(!next->isEnabled()); // nothing to find yet
        // QLineEdit cuts text set on it to its maximum length, here 255.
        field->setText(QString(300, 'y'));
        QVERIFY(next->isEnabled());
        next->click();
        // One click asks for exactly one search.
        QCOMPARE(found, 1);
        QCOMPARE(dialog.FindText().size(), 255);

        // The field takes no more than that.
        QCOMPARE(field->maxLength(), 255);

        // Reopened where the user left it.
        dialog.move(50, 60);
        const QPoint left = dialog.pos();
        dialog.reject();
        dialog.Execute();
        // It reopens where it was left, not at its first placement.
        QCOMPARE(dialog.pos(), left);
    }
};

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
