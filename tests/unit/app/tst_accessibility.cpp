// The pane as assistive technologies see it: its text, pieces of it by
// character, word and line, its selection and caret, edits made through
// it, and the changes it tells of.

#include "app/Grabnote1.h"
#include "app/MenuItemAccessible.h"
#include "app/TextPane.h"
#include "app/TextPaneAccessible.h"
#include "core/Capture.h"
#include "core/MainState.h"
#include "core/ToolBarButtons.h"
#include "dialogs/FontDialog.h"
#include "dialogs/Grabnote3.h"
#include "tests/unit/app/CopiedText.h"

#include <QAccessible>
#include <QAction>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace
{

// What the update handler heard of the pane.
struct Heard {
    QAccessible::Event type;
    int offset;
    QString text;
    bool operator==(const Heard &other) const
    {
        return type == other.type && offset == other.offset && text == other.text;
    }
};

char *toString(const Heard &h)
{
    return QTest::toString(
        QStringLiteral("(%1, %2, \"%3\")").arg(h.type).arg(h.offset).arg(h.text));
}

QList<Heard> heard;
const QObject *listenedTo = nullptr;

void listen(QAccessibleEvent *event)
{
    if (event->object() != listenedTo)
        return;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        heard.append({event->type(), inserted->changePosition(), inserted->textInserted()});
        break;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        heard.append({event->type(), removed->changePosition(), removed->textRemoved()});
        break;
    }
    case QAccessible::TextCaretMoved:
        heard.append({event->type(),
                      static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition(),
                      {}});
        break;
    default:
        break;
    }
}

// The piece of text around offset i, as the QString shows it: a
// character (a surrogate pair whole, a CR and an LF each on its own), or a
// line with its line break.
std::pair<int, int> characterAround(const QString &text, int i)
{
    if (text[i].isLowSurrogate())
        return {i - 1, i + 1};
    return {i, text[i].isHighSurrogate() ? i + 2 : i + 1};
}

std::pair<int, int> lineAround(const QString &text, int i)
{
    int start = 0;
    for (int k = text.indexOf("\r\n"); k >= 0 && k + 2 <= i; k = text.indexOf("\r\n", k + 1))
        start = k + 2;
    const int end = text.indexOf("\r\n", start);
    return {start, end < 0 ? int(text.size()) : end + 2};
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    static QAccessibleTextInterface *textOf(TextPane &pane)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&pane);
        return accessible ? accessible->textInterface() : nullptr;
    }

private slots:
    void theInterface()
    {
        TextPane pane;
        pane.setText("un\r\ndeux");
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&pane);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QCOMPARE(accessible->text(QAccessible::Name), QString("Texte capturé"));
        QVERIFY(accessible->text(QAccessible::Value).isEmpty());
        QVERIFY(accessible->state().editable && accessible->state().multiLine);
        QVERIFY(accessible->state().selectableText);
        QVERIFY(accessible->textInterface());
        QVERIFY(accessible->editableTextInterface());
        // Read-only only for moments (a load), which the toolkit's bridge
        // would never tell the end of: told editable, edits refused.
        pane.setReadOnly(true);
        QVERIFY(accessible->state().editable && !accessible->state().readOnly);
        accessible->editableTextInterface()->insertText(0, "x");
        QCOMPARE(pane.text(), QString("un\r\ndeux"));
    }

    // The count, every range, and the character and line around every
    // offset, as the same text in a QString gives them.
    void piecesAgreeWithTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << u"été\r\nçà ô"_qs;
        QTest::newRow("outside the BMP") << u"a\U0001F600b\r\n\U0001D11Ec"_qs;
        QTest::newRow("empty lines") << u"un\r\n\r\n\r\ndeux"_qs;
        QTest::newRow("last line with a break") << u"x\r\ny\r\n"_qs;
        QTest::newRow("last line without") << u"x\r\ny"_qs;
        QTest::newRow("empty") << QString();
    }
    void piecesAgreeWithTheText()
    {
        QFETCH(QString, text);
        TextPane pane;
        pane.setText(text);
        QAccessibleTextInterface *accessible = textOf(pane);
        QVERIFY(accessible);
        const int n = int(text.size());
        QCOMPARE(accessible->characterCount(), n);
        for (int from = 0; from <= n; ++from) {
            for (int to = from; to <= n; ++to) {
                // Ranges that cut a surrogate pair are not asked of a text.
                if ((from < n && text[from].isLowSurrogate()) ||
                    (to < n && text[to].isLowSurrogate()))
                    continue;
                QCOMPARE(accessible->text(from, to), text.mid(from, to - from));
            }
        }
        int start = 0;
        int end = 0;
        for (int i = 0; i < n; ++i) {
            const auto [charStart, charEnd] = characterAround(text, i);
            QCOMPARE(accessible->textAtOffset(i, QAccessible::CharBoundary, &start, &end),
                     text.mid(charStart, charEnd - charStart));
            QCOMPARE(std::pair(start, end), std::pair(charStart, charEnd));
            const auto [lineStart, lineEnd] = lineAround(text, i);
            QCOMPARE(accessible->textAtOffset(i, QAccessible::LineBoundary, &start, &end),
                     text.mid(lineStart, lineEnd - lineStart));
            QCOMPARE(std::pair(start, end), std::pair(lineStart, lineEnd));
            if (lineStart > 0) {
                const auto [previousStart, previousEnd] = lineAround(text, lineStart - 1);
                QCOMPARE(accessible->textBeforeOffset(i, QAccessible::LineBoundary, &start, &end),
                         text.mid(previousStart, previousEnd - previousStart));
            }
            if (lineEnd < n) {
                const auto [nextStart, nextEnd] = lineAround(text, lineEnd);
                QCOMPARE(accessible->textAfterOffset(i, QAccessible::LineBoundary, &start, &end),
                         text.mid(nextStart, nextEnd - nextStart));
            }
        }
        // Nothing past the end.
        QCOMPARE(accessible->textAtOffset(n + 1, QAccessible::CharBoundary, &start, &end),
                 QString());
        QCOMPARE(std::pair(start, end), std::pair(-1, -1));
    }

    void words_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // "un été, deux\r\nfin": a word runs to the next one's start, as
        // AT-SPI counts words; a line's last word to the next line.
        QTest::newRow("in a word") << 4 << "été, "
                                   << "un "
                                   << "deux\r\n";
        QTest::newRow("at a word's start") << 0 << "un " << QString() << "été, ";
        QTest::newRow("on the signs after a word") << 6 << "été, "
                                                   << "un "
                                                   << "deux\r\n";
        QTest::newRow("a line's last word") << 9 << "deux\r\n"
                                            << "été, "
                                            << "fin";
        QTest::newRow("after the last word") << 17 << QString() << "fin" << QString();
    }
    void words()
    {
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        TextPane pane;
        pane.setText(u"un été, deux\r\nfin"_qs);
        QAccessibleTextInterface *accessible = textOf(pane);
        int start = 0;
        int end = 0;
        QCOMPARE(accessible->textAtOffset(offset, QAccessible::WordBoundary, &start, &end), at);
        QCOMPARE(accessible->textBeforeOffset(offset, QAccessible::WordBoundary, &start, &end),
                 before);
        QCOMPARE(accessible->textAfterOffset(offset, QAccessible::WordBoundary, &start, &end),
                 after);
    }

    // The selection and the caret, read and set in offsets; edits through
    // the interface are the user's (undone with the pane's undo).
    void selectionCaretAndEdits()
    {
        TextPane pane;
        pane.setText(u"\U0001F600 un\r\ndeux"_qs);
        QAccessibleTextInterface *accessible = textOf(pane);
        QAccessibleEditableTextInterface *editable =
            QAccessible::queryAccessibleInterface(&pane)->editableTextInterface();
        QCOMPARE(accessible->selectionCount(), 0);
        accessible->setSelection(0, 3, 9);
        QCOMPARE(pane.selStart(), 3);
        QCOMPARE(pane.selLength(), 6);
        int start = 0;
        int end = 0;
        accessible->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(3, 9));
        QCOMPARE(accessible->selectionCount(), 1);
        accessible->removeSelection(0);
        QCOMPARE(accessible->selectionCount(), 0);
        accessible->setCursorPosition(7);
        QCOMPARE(accessible->cursorPosition(), 7);

        editable->insertText(7, "trois\nquatre ");
        QCOMPARE(pane.text(), u"\U0001F600 un\r\ntrois\r\nquatre deux"_qs);
        editable->deleteText(0, 3);
        QCOMPARE(pane.text(), u"un\r\ntrois\r\nquatre deux"_qs);
        editable->replaceText(0, 2, "UN");
        QCOMPARE(pane.text(), u"UN\r\ntrois\r\nquatre deux"_qs);
        pane.undo();
        pane.undo();
        pane.undo();
        QCOMPARE(pane.text(), u"\U0001F600 un\r\ndeux"_qs);
        pane.setReadOnly(true);
        editable->insertText(0, "non");
        QCOMPARE(pane.text(), u"\U0001F600 un\r\ndeux"_qs);
    }

    // What a listener hears: each edit with its offset and text, once it
    // is done, and where the caret went.
    void changesAreTold()
    {
        TextPaneAccessible::setListener(listen);
        const auto restore = qScopeGuard([] { TextPaneAccessible::setListener(nullptr); });
        TextPane pane;
        listenedTo = &pane;
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.setFocus();
        const auto edits = [] {
            QCoreApplication::processEvents();
            QList<Heard> edits;
            for (const Heard &h : std::as_const(heard)) {
                if (h.type != QAccessible::TextCaretMoved)
                    edits.append(h);
            }
            heard.clear();
            return edits;
        };

        for (const QString &typed : {u"é"_qs, u"x"_qs}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QCoreApplication::sendEvent(&pane, &press);
        }
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 0, u"é"_qs},
                                        {QAccessible::TextInserted, 1, u"x"_qs}}));
        QTest::keyClick(&pane, Qt::Key_Return);
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 2, "\r\n"}}));
        // Undone: the typing goes, last first (one step to the component).
        pane.undo();
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextRemoved, 2, "\r\n"},
                                        {QAccessible::TextRemoved, 1, "x"},
                                        {QAccessible::TextRemoved, 0, u"é"_qs}}));
        pane.redo();
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 0, u"é"_qs},
                                        {QAccessible::TextInserted, 1, "x"},
                                        {QAccessible::TextInserted, 2, "\r\n"}}));
        pane.undo();
        edits();
        QVERIFY(pane.text().isEmpty());
        pane.setText(u"éx"_qs);
        edits();

        // Captures at the end (after a character outside the BMP, which
        // counts two) and at the start.
        MainState state;
        state.Separator = "\r\n\r\n";
        QVERIFY(capture(state, pane, u"\U0001F600"_qs));
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 2, u"\r\n\r\n\U0001F600"_qs}}));
        QVERIFY(capture(state, pane, "fin"));
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 8, "\r\n\r\nfin"}}));
        state.InsertAtStart = 1;
        QVERIFY(capture(state, pane, "début"));
        QCOMPARE(edits(), (QList<Heard>{{QAccessible::TextInserted, 0, u"début\r\n\r\n"_qs}}));

        // The caret moved by a key: told where it is.
        pane.setSelStart(2);
        QCoreApplication::processEvents();
        heard.clear();
        QTest::keyClick(&pane, Qt::Key_Right);
        QTRY_VERIFY(heard.contains(Heard{QAccessible::TextCaretMoved, 3, {}}));

        // "Nouveau" tells what went; a text too long to be read out (a
        // load) is told without it.
        heard.clear();
        pane.clear();
        const QList<Heard> cleared = edits();
        QCOMPARE(cleared, (QList<Heard>{{QAccessible::TextRemoved, 0,
                                         u"début\r\n\r\néx\r\n\r\n\U0001F600\r\n\r\nfin"_qs}}));
        pane.setText(QString(100000, u'x'));
        pane.insertAtEnd("y");
        const QList<Heard> loaded = edits();
        QVERIFY(!loaded.isEmpty());
        QVERIFY(loaded.first().text.isEmpty());
        QCOMPARE(loaded.last(), (Heard{QAccessible::TextInserted, 100000, "y"}));
    }

    // Every tool bar button is named by its hint, the capture switch by
    // its hint of the moment; the checkable items of the pane's menu say
    // that they are, and whether they are checked.
    void theWindowsControlsAreNamed()
    {
        QTemporaryDir dir;
        TForm1 form(dir.path() + "/");
        for (const ToolBarButton &entry : kToolBarButtons) {
            QAccessibleInterface *button =
                QAccessible::queryAccessibleInterface(form.Butt(entry.number));
            QCOMPARE(button->text(QAccessible::Name), QString::fromUtf8(entry.hint));
        }
        form.Desactiver1Click();
        QCOMPARE(QAccessible::queryAccessibleInterface(form.Butt(20))->text(QAccessible::Name),
                 QString::fromUtf8(kCaptureOffFace.hint));
        form.Desactiver1Click();

        // The window is a frame named by its title.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), form.windowTitle());

        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(form.Popup1);
        QCOMPARE(menu->childCount(), form.Popup1->actions().size());
        int checkable = 0;
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface *item = menu->child(i);
            // Each item is counted where it is in its menu (a screen reader
            // drops one that is not).
            QCOMPARE(item->parent(), menu);
            QCOMPARE(menu->indexOfChild(item), i);
            const QAction *action = form.Popup1->actions().value(i);
            if (!action || action->isSeparator())
                continue;
            QCOMPARE(item->text(QAccessible::Name), action->text());
            QCOMPARE(bool(item->state().checkable), action->isCheckable());
            QCOMPARE(bool(item->state().checked), action->isChecked());
            if (!action->isCheckable())
                continue;
            ++checkable;
            // Told as a check box, which the AT-SPI bridge passes on with
            // its state; toggled, it is the command.
            QCOMPARE(item->role(), QAccessible::CheckBox);
            const bool was = action->isChecked();
            const std::uint8_t wrapped = form.State.WrapLines;
            item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(bool(item->state().checked), !was);
            if (action->objectName() == "Retourligne1")
                QCOMPARE(form.State.WrapLines, std::uint8_t(!wrapped));
            item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(bool(item->state().checked), was);
        }
        QCOMPARE(checkable, 6);
    }

    // Any menu, a submenu too, is counted whole: each item at its place, a
    // submenu below the item that opens it.
    void menusAreCountedWhole()
    {
        MenuItemAccessible::install();
        QMenu menu;
        menu.addAction("Un");
        menu.addAction("Option")->setCheckable(true);
        menu.addSeparator();
        QMenu *sub = menu.addMenu("Plus");
        sub->addAction("Deux");
        QAccessibleInterface *top = QAccessible::queryAccessibleInterface(&menu);
        QCOMPARE(top->role(), QAccessible::PopupMenu);
        QCOMPARE(top->childCount(), 4);
        const QList<QAccessible::Role> roles = {QAccessible::MenuItem, QAccessible::CheckBox,
                                                QAccessible::Separator, QAccessible::MenuItem};
        for (int i = 0; i < top->childCount(); ++i) {
            QCOMPARE(top->child(i)->role(), roles[i]);
            QCOMPARE(top->indexOfChild(top->child(i)), i);
            QCOMPARE(top->child(i)->parent(), top);
        }
        QAccessibleInterface *opener = top->child(3);
        QVERIFY(opener->state().hasPopup);
        QCOMPARE(opener->childCount(), 1);
        QAccessibleInterface *below = opener->child(0);
        QCOMPARE(below->object(), sub);
        QCOMPARE(below->parent(), opener);
        QCOMPARE(opener->indexOfChild(below), 0);
        QCOMPARE(below->child(0)->text(QAccessible::Name), QString("Deux"));
    }

    // The customisation dialog's list of buttons has a name.
    void theCustomisationListIsNamed()
    {
        QTemporaryDir dir;
        TForm1 form(dir.path() + "/");
        TForm3 dialog(&form, *form.Opt, form.ImageList1);
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog.ListView1)->text(QAccessible::Name),
                 QString("Boutons affichés"));
    }

    // The font dialog's three lists are named as their fields.
    void theFontListsAreNamed()
    {
        TFontDialog dialog;
        QStringList names;
        for (QListView *list : dialog.findChildren<QListView *>())
            names.append(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name));
        QCOMPARE(names.size(), 3);
        for (const QString &name : names)
            QVERIFY2(!name.isEmpty(), qPrintable(names.join(", ")));
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
