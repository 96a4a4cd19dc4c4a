// The real program heard through a real screen reader, Orca, run on the
// AT-SPI buses started here: what it says as the user moves in the pane's
// menu, as a capture comes, when the window's title is asked for, and as
// the caret moves by words. What Orca says is read from its speech log
// (ScreenReader); Orca speaks French when the system has the locale, and
// the expectations take its words in either language.

#include "tests/e2e/DesktopDriver.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace
{

// Orca's words for a check box's or a check menu item's state.
const QString Unchecked = "(non coch[ée]e?|not checked)";
const QString Checked = "(?<!non )(?<!not )(coch[ée]e?|checked)";

// A pattern that matches a text holding all of these, in any order.
QRegularExpression allOf(const QStringList &patterns)
{
    QString pattern = "^";
    for (const QString &part : patterns)
        pattern += "(?=.*" + part + ")";
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
}

QRegularExpression literally(const QString &text)
{
    return allOf({QRegularExpression::escape(text)});
}

// An utterance that is exactly that text (but for spaces around it).
QRegularExpression exactly(const QString &text)
{
    return QRegularExpression("^\\s*" + QRegularExpression::escape(text) + "\\s*$",
                              QRegularExpression::UseUnicodePropertiesOption);
}

// What the test says when Orca did not say what was awaited.
QByteArray whatWasHeard(ScreenReader &orca, int from)
{
    return ("Orca said: [" + orca.utterancesSince(from).join("] [") +
            "]; its log: " + orca.debugLog())
        .toUtf8();
}

} // namespace

class TestEndToEndOrca : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccessibilityBus> atspi;

    // Orca first, then the program, as a user of a screen reader starts
    // them: the program's window and its pane, which has the focus, heard
    // as they show. The window's id, or nothing when that did not happen.
    static QString startHeard(ScreenReader &orca, ProgramRun &program)
    {
        if (!orca.start())
            return {};
        const int from = orca.mark();
        if (!program.start())
            return {};
        const QString window = program.waitForWindow();
        if (window.isEmpty() || !orca.waitToHear(literally("Texte capturé"), from))
            return {};
        return window;
    }

    // Opens the pane's menu with the keyboard (Shift+F10, the pane having
    // the focus) and waits for it to show; its window, or nothing.
    static QString openPaneMenuWithKeys(ProgramRun &program)
    {
        const QStringList before = program.shownWindows();
        runTool("xdotool", {"key", "shift+F10"});
        return waitForNewWindow(program, before);
    }

    // Presses Down in the open menu until the item of that name has the
    // focus (each press waited for until its item has it and Orca has said
    // the item's name); the point in
    // what Orca said just before the last press, or -1 when the item was
    // not reached. Every item reached on the way is returned in passed, as
    // "role: name", with the point before its press.
    static int downTo(ScreenReader &orca, FocusWatch &focus, const QString &name,
                      QList<QPair<QString, int>> *passed = nullptr)
    {
        for (int presses = 0; presses < 30; ++presses) {
            const int from = orca.mark();
            runTool("xdotool", {"key", "Down"});
            // What took the focus outside the menu's items (the pane, as
            // the menu closed the last time) is passed over.
            static const QRegularExpression anItem(
                "^(menu item|check menu item|radio menu item|check box|radio button): ");
            QString item;
            do
                item = focus.next();
            while (!item.isEmpty() && !anItem.match(item).hasMatch());
            if (item.isEmpty())
                return -1;
            if (passed)
                passed->append({item, from});
            if (item.section(": ", 1) == name)
                return from;
            // Orca passes over a move that a later one made obsolete before
            // it was handled: each item is said before the next press.
            if (!orca.waitToSay(literally(item.section(": ", 1)), from))
                return -1;
        }
        return -1;
    }

    // Holds Ctrl while a key is pressed, until Orca has said what is
    // awaited, as a user holds it: Orca reads the modifiers of the last key
    // event it was told of as it handles the caret's move, which would be
    // Ctrl's release if Ctrl were released at once. Whether Orca said it.
    static bool withCtrlHeld(ScreenReader &orca, const QString &key,
                             const QRegularExpression &awaited, int from)
    {
        runTool("xdotool", {"keydown", "ctrl", "key", key});
        const auto released = qScopeGuard([] { runTool("xdotool", {"keyup", "ctrl"}); });
        return orca.waitToSay(awaited, from);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("No X display: run the test through scripts/with-desktop.sh");
        QVERIFY2(!runTool("sh", {"-c", "command -v orca"}).isEmpty(),
                 "Orca is not installed (scripts/install-deps.sh --tests)");
        atspi = std::make_unique<AccessibilityBus>();
        QVERIFY(atspi->started());
    }

    void cleanupTestCase() { atspi.reset(); }

    // The pane's menu opened and moved in with the keyboard: a plain item
    // is said by its name; the "Retour à la ligne" option by its name and
    // its state, unchecked, then checked once chosen.
    void theMenuOptionsAreSaidWithTheirState()
    {
        ScreenReader orca("menu");
        ProgramRun program;
        const QString window = startHeard(orca, program);
        QVERIFY(!window.isEmpty());
        FocusWatch focus;
        QVERIFY(focus.listening());
        const QString wrap = "Retour à la ligne";

        QString menu = openPaneMenuWithKeys(program);
        QVERIFY(!menu.isEmpty());
        QList<QPair<QString, int>> passed;
        int from = downTo(orca, focus, wrap, &passed);
        QVERIFY2(from >= 0, "the option was not reached with Down");
        // The first item reached is a plain one: its name is said.
        QVERIFY2(passed.first().first.startsWith("menu item: "), qPrintable(passed.first().first));
        const QString plain = passed.first().first.section(": ", 1);
        QVERIFY2(orca.waitToHear(literally(plain), passed.first().second),
                 whatWasHeard(orca, passed.first().second).constData());
        // Said in one utterance (an earlier item's may come after the press).
        QVERIFY2(orca.waitToSay(allOf({QRegularExpression::escape(wrap), Unchecked}), from),
                 whatWasHeard(orca, from).constData());

        // Chosen with Enter; the menu opened again.
        runTool("xdotool", {"key", "Return"});
        QTRY_VERIFY(!program.shownWindows().contains(menu));
        QVERIFY(!(menu = openPaneMenuWithKeys(program)).isEmpty());
        QVERIFY((from = downTo(orca, focus, wrap)) >= 0);
        const QRegularExpression checked(
            allOf({QRegularExpression::escape(wrap), Checked}).pattern() + "(?!.*" + Unchecked +
                ")",
            QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(orca.waitToSay(checked, from), whatWasHeard(orca, from).constData());
        runTool("xdotool", {"key", "Escape"});
        QTRY_VERIFY(!program.shownWindows().contains(menu));
        QCOMPARE(program.closeWindow(), 0);
        QVERIFY(orca.stop());
    }

    // A capture is heard as it comes, the pane having the focus: "Capturé : "
    // and its first words.
    void aCaptureIsHeard()
    {
        ScreenReader orca("capture");
        ProgramRun program;
        QVERIFY(!startHeard(orca, program).isEmpty());
        const int from = orca.mark();
        ClipboardSetter clipboard;
        clipboard.copy("Bonjour tout le monde, ceci est une copie");
        QTRY_COMPARE(fileBytes(program.file("Grab_All.txt")),
                     QByteArray("Bonjour tout le monde, ceci est une copie"));
        QVERIFY2(orca.waitToHear(allOf({"Capturé\\W+Bonjour tout"}), from),
                 whatWasHeard(orca, from).constData());
        QCOMPARE(program.closeWindow(), 0);
        QVERIFY(orca.stop());
    }

    // What the user types in the pane is no capture: nothing is announced
    // for it, while the next capture is.
    void typingIsNotAnnounced()
    {
        ScreenReader orca("typing");
        ProgramRun program;
        QVERIFY(!startHeard(orca, program).isEmpty());
        const int typed = orca.mark();
        runTool("xdotool", {"type", "motif"});
        QTRY_VERIFY(readOverAtSpi({"text"}).endsWith("motif"));
        // Orca has handled what the program told it of the typing once it
        // has said the character that a later move of the caret reaches.
        const int moved = orca.mark();
        runTool("xdotool", {"key", "Left"});
        QVERIFY2(orca.waitToSay(exactly("f"), moved), whatWasHeard(orca, moved).constData());
        QVERIFY2(!orca.heardSince(typed).contains("Captur"), whatWasHeard(orca, typed).constData());

        // And once it has announced a capture that came after it.
        ClipboardSetter clipboard;
        clipboard.copy("une copie après la frappe");
        QTRY_VERIFY(readOverAtSpi({"text"}).endsWith("une copie après la frappe"));
        QVERIFY2(orca.waitToHear(allOf({"Capturé\\W+une copie"}), typed),
                 whatWasHeard(orca, typed).constData());
        const QStringList announced = orca.utterancesSince(typed).filter(QStringLiteral("Captur"));
        QVERIFY2(announced.size() == 1 && !announced.first().contains("motif"),
                 whatWasHeard(orca, typed).constData());
        QCOMPARE(program.closeWindow(), 0);
        QVERIFY(orca.stop());
    }

    // Orca's command that reads the title (the Orca modifier, Insert in its
    // desktop layout, with Enter of the keypad) says the window's title.
    void theTitleIsRead()
    {
        ScreenReader orca("title");
        ProgramRun program;
        const QString window = startHeard(orca, program);
        QVERIFY(!window.isEmpty());
        const QString title = runTool("xdotool", {"getwindowname", window}).trimmed();
        QVERIFY(!title.isEmpty());
        const int from = orca.mark();
        // Insert held as Orca's modifier while the other key is pressed:
        // Orca's own grab of Insert sees it.
        runTool("xdotool", {"keydown", "Insert", "key", "KP_Enter", "keyup", "Insert"});
        QVERIFY2(orca.waitToHear(literally(title), from), whatWasHeard(orca, from).constData());
        QCOMPARE(program.closeWindow(), 0);
        QVERIFY(orca.stop());
    }

    // Lines said as the caret moves to them, and words as Ctrl+Right goes
    // over them: each word whole, with its apostrophe (’) and its œ.
    void aWordIsSaidAsTheCaretMovesToIt()
    {
        ScreenReader orca("word");
        ProgramRun program;
        QVERIFY(!startHeard(orca, program).isEmpty());
        const QString capture = program.file("Grab_All.txt");
        ClipboardSetter clipboard;
        clipboard.copy("Une première ligne");
        QTRY_COMPARE(fileBytes(capture), QByteArray("Une premi\xC3\xA8re ligne"));
        const QString line = "d’où l’œuvre vient";
        clipboard.copy(line.toUtf8());
        QTRY_VERIFY(fileBytes(capture).endsWith(line.toUtf8()));
        QTRY_VERIFY(readOverAtSpi({"text"}).endsWith(line));

        // The first line, with Ctrl+Home.
        int from = orca.mark();
        QVERIFY2(withCtrlHeld(orca, "Home", exactly("Une première ligne"), from),
                 whatWasHeard(orca, from).constData());
        // Down to the line, said as the caret reaches it (where the caret
        // is read over AT-SPI).
        const int lineStart = int(readOverAtSpi({"text"}).indexOf(line));
        QVERIFY(lineStart > 0);
        const auto caret = [] { return readOverAtSpi({"caret"}).section(' ', 0, 0).toInt(); };
        for (int presses = 0; caret() != lineStart; ++presses) {
            QVERIFY2(presses < 5, "Down did not reach the line");
            const int before = caret();
            from = orca.mark();
            runTool("xdotool", {"key", "Down"});
            QTRY_VERIFY(caret() != before);
        }
        QVERIFY2(orca.waitToSay(exactly(line), from), whatWasHeard(orca, from).constData());
        // From the line's start, Ctrl+Right twice: Orca says the word the
        // caret went over (to the next word's start), each one whole.
        for (const QString word : {"d’où", "l’œuvre"}) {
            from = orca.mark();
            QVERIFY2(withCtrlHeld(orca, "Right", exactly(word), from),
                     whatWasHeard(orca, from).constData());
        }
        QCOMPARE(program.closeWindow(), 0);
        QVERIFY(orca.stop());
    }
};

QTEST_GUILESS_MAIN(TestEndToEndOrca)
#include "tst_e2e_orca.moc"
