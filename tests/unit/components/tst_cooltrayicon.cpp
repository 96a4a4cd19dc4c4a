// The notification-area icon component, on a shell that records what it is
// asked and refuses what the real one refuses, with a controllable clock:
// the click-delay and cycling timers are ticked by the test.

#include "components/CoolTrayIcon/CoolTrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <QtTest>

using namespace TrayMouse;

namespace
{

// FakeShell logs each request as its name, " refused" when refused, the tip in brackets and " no
// icon" when the icon is null. It keeps a present flag for the entry and refuses what the tests
// expect the real shell to refuse.
class FakeShell : public TrayShell
{
public:
    explicit FakeShell(QStringList &log) : log(log) {}
    bool Shell_NotifyIcon(TrayMessage message, const TrayData &data) override
    {
        // The names are looked up by the message's integer value, so the order add, modify, delete
        // is relied on.
        const char *names[] = {"add", "modify", "delete"};
        // An icon is added once, and only where an area is there.
        const bool refused = message == TrayMessage::NIM_ADD ? present || !area : !present;
        log.append(QString("%1%2 [%3]%4")
                       .arg(names[int(message)])
                       .arg(refused ? " refused" : "")
                       .arg(data.szTip)
                       .arg(data.hIcon.isNull() ? " no icon" : ""));
        if (refused)
            return false;
        // Only a successful add or delete changes presence; a modify leaves it as it was.
        if (message != TrayMessage::NIM_MODIFY)
            present = message == TrayMessage::NIM_ADD;
        return true;
    }
    bool AreaPresent() const override { return area; }
    QStringList &log;
    bool present = false;
    // Tests clear this to stand for a session with no notification area; Shell_NotifyIcon then
    // refuses adds.
    bool area = true; // whether a notification area is there
};

// The component with its input read from the test and its menu recorded.
class TestedTrayIcon : public TCoolTrayIcon
{
public:
    // The public constructor makes the FakeShell and passes it to the protected one, so the test
    // keeps a plain pointer while TCoolTrayIcon owns the shell through its unique_ptr.
    TestedTrayIcon(QObject *owner, QStringList &shellLog, bool designing = false)
        : TestedTrayIcon(owner, new FakeShell(shellLog), designing)
    {
    }
    // This pointer does not own the shell; it is valid only while the icon lives.
    FakeShell *const fakeShell;
    TShiftState shift = 0;
    // ReadShiftKeys and GetCursorPos return these two fields, so every mouse event and popup uses
    // them; 300,20 is the position in the expected menu lines.
    QPoint cursor{300, 20};
    QStringList *events = nullptr;

protected:
    TestedTrayIcon(QObject *owner, FakeShell *shell, bool designing)
        : TCoolTrayIcon(owner, std::unique_ptr<TrayShell>(shell), designing), fakeShell(shell)
    {
    }
    TShiftState ReadShiftKeys() const override { return shift; }
    bool GetCursorPos(QPoint &pos) const override
    {
        pos = cursor;
        return true;
    }
    // The menu is recorded as "menu <objectName> at x,y" rather than shown, and only when an event
    // list is attached.
    void PopupAt(QMenu *menu, const QPoint &pos) override
    {
        if (events)
            events->append(
                QString("menu %1 at %2,%3").arg(menu->objectName()).arg(pos.x()).arg(pos.y()));
    }
};

// Each colour gives a separate QIcon, and the tests compare cacheKey values to tell which image
// the component shows.
QIcon colourIcon(Qt::GlobalColor color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

class TestCoolTrayIcon : public QObject
{
    Q_OBJECT

    QStringList shell;  // what the shell was asked
    QStringList events; // the component's events, in order

    std::unique_ptr<TestedTrayIcon> makeIcon(QObject *owner = nullptr, QMenu *menu = nullptr)
    {
        auto icon = std::make_unique<TestedTrayIcon>(owner, shell);
        icon->events = &events;
        icon->setIcon(colourIcon(Qt::red));
        icon->setHint("Grabnote");
        icon->setPopupMenu(menu);
        // Any button that is neither left nor right is named "M".
        const auto name = [](TMouseButton b) {
            return b == TMouseButton::mbLeft ? "L" : b == TMouseButton::mbRight ? "R" : "M";
        };
        icon->OnClick = [this](QObject *) { events.append("click"); };
        icon->OnDblClick = [this](QObject *) { events.append("dblclick"); };
        icon->OnMouseDown = [this, name](QObject *, TMouseButton b, TShiftState, int, int) {
            events.append(QString("down ") + name(b));
        };
        icon->OnMouseUp = [this, name](QObject *, TMouseButton b, TShiftState, int, int) {
            events.append(QString("up ") + name(b));
        };
        icon->OnMouseMove = [this](QObject *, TShiftState, int, int) { events.append("move"); };
        return icon;
    }

    // Feeds mouse messages; "tick" lets the double-click time run out.
    void feed(TestedTrayIcon &icon, const QList<int> &steps)
    {
        for (int step : steps) {
            if (step == 0) {
                if (icon.clickDelayTimer().isActive())
                    icon.ClickDelayTick();
            } else {
                icon.TrayWindowProc(0x0800, step);
            }
        }
    }

    // The menu has four items, and a dynamic "Default" property marks which of them are defaults.
    // Triggering an item logs "default i", which shows which item a double click chose.
    std::unique_ptr<QMenu> menuWithDefault(const QList<int> &defaults)
    {
        auto menu = std::make_unique<QMenu>();
        menu->setObjectName("Popup2");
        for (int i = 0; i < 4; ++i) {
            QAction *item = menu->addAction(QString("item %1").arg(i));
            item->setProperty("Default", defaults.contains(i));
            connect(item, &QAction::triggered, this,
                    [this, i] { events.append(QString("default %1").arg(i)); });
        }
        return menu;
    }

private slots:
    void init()
    {
        shell.clear();
        events.clear();
    }

    void eventOrders_data()
    {
        QTest::addColumn<QList<int>>("steps"); // 0 is a tick of the click-delay timer
        QTest::addColumn<QStringList>("expected");
        // The click is reported only once the timer ticks after the release.
        QTest::newRow("single click") << QList<int>{WM_LBUTTONDOWN, WM_LBUTTONUP, 0}
                                      << QStringList{"down L", "up L", "click"};
        // The double click triggers default item 1 before the second release, and the first press
        // gives no click even though a tick follows.
        QTest::newRow("double click")
            << QList<int>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, 0}
            << QStringList{"down L", "up L", "dblclick", "default 1", "up L"};
        // The tick comes while the button is still held, so the click is reported before the
        // release.
        QTest::newRow("long press") << QList<int>{WM_LBUTTONDOWN, 0, WM_LBUTTONUP}
                                    << QStringList{"down L", "click", "up L"};
        // The menu opens on the press, at the cursor, before the release is reported.
        QTest::newRow("right button") << QList<int>{WM_RBUTTONDOWN, WM_RBUTTONUP}
                                      << QStringList{"down R", "menu Popup2 at 300,20", "up R"};
        QTest::newRow("middle button")
            << QList<int>{WM_MBUTTONDOWN, WM_MBUTTONUP} << QStringList{"down M", "up M"};
        // Right and middle double clicks raise nothing at all.
        QTest::newRow("right and middle double clicks")
            << QList<int>{WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK} << QStringList{};
        QTest::newRow("move") << QList<int>{WM_MOUSEMOVE} << QStringList{"move"};
        QTest::newRow("two clicks far apart")
            << QList<int>{WM_LBUTTONDOWN, WM_LBUTTONUP, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, 0}
            << QStringList{"down L", "up L", "click", "down L", "up L", "click"};
    }
    void eventOrders()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, expected);
        auto menu = menuWithDefault({1});
        auto icon = makeIcon(nullptr, menu.get());
        feed(*icon, steps);
        QCOMPARE(events, expected);
    }

    // The reported shift state is the keys read from ReadShiftKeys with the pressed button's flag
    // added, and x and y come from GetCursorPos.
    void mouseEventsCarryShiftAndCursor()
    {
        auto icon = makeIcon();
        QList<QList<int>> seen;
        icon->OnMouseDown = [&seen](QObject *sender, TMouseButton, TShiftState shift, int x,
                                    int y) {
            QVERIFY(sender != nullptr);
            seen.append({shift, x, y});
        };
        icon->shift = ssShift | ssCtrl;
        icon->cursor = {12, 34};
        feed(*icon, {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN});
        QCOMPARE(seen, (QList<QList<int>>{{ssShift | ssCtrl | ssLeft, 12, 34},
                                          {ssShift | ssCtrl | ssRight, 12, 34},
                                          {ssShift | ssCtrl | ssMiddle, 12, 34}}));
    }

    void disabledRaisesNothing()
    {
        auto menu = menuWithDefault({0});
        auto icon = makeIcon(nullptr, menu.get());
        // LayoutLoaded adds the entry first; turning Enabled off stops every event, the default
        // item and the menu, but leaves the icon visible.
        icon->LayoutLoaded();
        icon->Enabled = false;
        feed(*icon, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0,
                     WM_RBUTTONDOWN, WM_RBUTTONUP});
        QCOMPARE(events, QStringList());
        QVERIFY(icon->IconVisible());
    }

    void leftPopup()
    {
        auto menu = menuWithDefault({0});
        auto icon = makeIcon(nullptr, menu.get());
        // With LeftPopup, the left press opens the menu instead of leading to a click. A double
        // click is still reported but does not trigger the default item 0.
        icon->LeftPopup = true;
        feed(*icon, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
        QCOMPARE(events,
                 (QStringList{"down L", "menu Popup2 at 300,20", "up L", "dblclick", "up L"}));
    }

    void defaultItemAndMenuRules_data()
    {
        QTest::addColumn<QList<int>>("defaults");
        QTest::addColumn<int>("menu"); // 0 none, 1 shown, 2 AutoPopup false
        QTest::addColumn<QStringList>("expected");
        // With defaults at items 3 and 1, only item 1 fires, the one nearer the top.
        QTest::newRow("two defaults: the nearer the top")
            << QList<int>{3, 1} << 1
            << QStringList{"dblclick", "default 1", "down R", "menu Popup2 at 300,20"};
        QTest::newRow("no default item")
            << QList<int>{} << 1 << QStringList{"dblclick", "down R", "menu Popup2 at 300,20"};
        // Without a menu, or with AutoPopup false, the right press opens nothing, and neither case
        // triggers a default.
        QTest::newRow("no menu") << QList<int>{0} << 0 << QStringList{"dblclick", "down R"};
        QTest::newRow("menu without AutoPopup")
            << QList<int>{0} << 2 << QStringList{"dblclick", "down R"};
    }
    void defaultItemAndMenuRules()
    {
        QFETCH(QList<int>, defaults);
        QFETCH(int, menu);
        QFETCH(QStringList, expected);
        auto popup = menuWithDefault(defaults);
        // AutoPopup is set as a dynamic property on the menu, false only in the third case.
        popup->setProperty("AutoPopup", menu != 2);
        auto icon = makeIcon(nullptr, menu ? popup.get() : nullptr);
        feed(*icon, {WM_LBUTTONDBLCLK, WM_RBUTTONDOWN});
        QCOMPARE(events, expected);
    }

    void menuGoneIsDropped()
    {
        auto popup = menuWithDefault({0});
        auto icon = makeIcon(nullptr, popup.get());
        // Deleting the menu must clear the icon's reference: PopupMenu returns null and the later
        // events touch no menu.
        popup.reset();
        QCOMPARE(icon->PopupMenu(), nullptr);
        feed(*icon, {WM_RBUTTONDOWN, WM_LBUTTONDBLCLK});
        QCOMPARE(events, (QStringList{"down R", "dblclick"}));
    }

    void tips_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("showHint");
        QTest::addColumn<QString>("tip");
        QTest::newRow("short") << "Grabnote" << true << "Grabnote";
        // The tip is cut to 127 UTF-16 units. In the pair case, 126 'c' are followed by a
        // surrogate pair at units 127 and 128, and a cut at 127 would split it, so the whole pair
        // is dropped and 126 units remain.
        QTest::newRow("127 kept") << QString(127, 'a') << true << QString(127, 'a');
        QTest::newRow("200 cut to 127") << QString(200, 'b') << true << QString(127, 'b');
        QTest::newRow("a pair across the cut stays out whole")
            << QString(126, 'c') + u"😀d"_qs << true << QString(126, 'c');
        QTest::newRow("empty") << "" << true << "";
        // With ShowHint off, the tip is empty even though a hint is set.
        QTest::newRow("hints off") << "Grabnote" << false << "";
    }
    void tips()
    {
        QFETCH(QString, hint);
        QFETCH(bool, showHint);
        QFETCH(QString, tip);
        auto icon = makeIcon();
        icon->setHint(hint);
        icon->setShowHint(showHint);
        icon->LayoutLoaded();
        QCOMPARE(icon->trayData().szTip, tip);
        // The last shell request is the add made by LayoutLoaded, carrying the cut tip.
        QCOMPARE(shell.last(), QString("add [%1]").arg(tip));
        // The entry uses ID 1 and callback message 0x0800, the message feed sends.
        QCOMPARE(icon->trayData().uID, 1);
        QCOMPARE(icon->trayData().uCallbackMessage, 0x0800u);
    }

    void entryLifeCycle()
    {
        {
            TestedTrayIcon icon(nullptr, shell);
            // Setters write to the shell even before the entry is added, and those modifies are
            // refused. The first carries an empty tip because no hint is set yet.
            icon.setIcon(colourIcon(Qt::blue)); // before the add: refused, carried later
            icon.setHint("first");
            icon.LayoutLoaded();
            icon.setIconVisible(true); // a second add is refused
            icon.setHint("second");
            icon.setIconVisible(false);
            // A second hide is not skipped: it sends another delete, which the shell refuses, and
            // the icon still reads as hidden.
            icon.setIconVisible(false);
            QVERIFY(!icon.IconVisible());
            icon.setIconVisible(true);
        }
        // When the icon is destroyed, one delete succeeds and a further delete follows, which is
        // refused.
        QCOMPARE(shell, (QStringList{
                            "modify refused []",      // Icon written before the add
                            "modify refused [first]", // Hint too
                            "modify refused [first]", // LayoutLoaded refreshes...
                            "add [first]",            // ...and adds
                            "add refused [first]",
                            "modify [second]",
                            "delete [second]",
                            "delete refused [second]",
                            "add [second]",
                            "delete [second]", // destroyed: removed
                            "delete refused [second]",
                        }));
    }

    void imageSelection_data()
    {
        // -1 means no list is set at all, while 0 means an empty list.
        QTest::addColumn<int>("images"); // -1: no list
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("hasIcon");
        // An index past the end is clamped to the last image, so 10 with 3 images gives 2.
        QTest::newRow("10 of 3 gives 2") << 3 << 10 << 2 << true;
        QTest::newRow("in range") << 3 << 1 << 1 << true;
        // A negative index is kept as written and leaves no image.
        QTest::newRow("negative kept, no image") << 3 << -4 << -4 << false;
        // Without a list, the index reads 0 and the red icon from makeIcon stays.
        QTest::newRow("no list gives 0") << -1 << 7 << 0 << true;
        QTest::newRow("empty list gives -1") << 0 << 0 << -1 << false;
    }
    void imageSelection()
    {
        QFETCH(int, images);
        QFETCH(int, write);
        QFETCH(int, index);
        QFETCH(bool, hasIcon);
        TImageList list;
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < images; ++i)
            list.Images.append(colourIcon(colours[i]));
        auto icon = makeIcon();
        if (images >= 0)
            icon->setIconList(&list);
        icon->setIconIndex(write);
        QCOMPARE(icon->IconIndex(), index);
        QCOMPARE(!icon->Icon().isNull(), hasIcon);
        // The cacheKey comparison checks that the shown icon is exactly the list image at that
        // index.
        if (images > 0 && index >= 0)
            QCOMPARE(icon->Icon().cacheKey(), list.Images[index].cacheKey());
    }

    void imageListGoneIsDropped()
    {
        auto list = std::make_unique<TImageList>();
        list->Images = {colourIcon(Qt::red), colourIcon(Qt::green)};
        auto icon = makeIcon();
        icon->setIconList(list.get());
        icon->setIconIndex(1);
        // Destroying the list must clear the icon's reference and reset the index to 0; a later
        // cycle step then finds no image to move to and does nothing.
        list.reset();
        QCOMPARE(icon->IconList(), nullptr);
        QCOMPARE(icon->IconIndex(), 0);
        icon->StepTimerTick(); // nothing to reach
    }

    void cycling()
    {
        TImageList list;
        list.Images = {colourIcon(Qt::red), colourIcon(Qt::green), colourIcon(Qt::blue)};
        auto icon = makeIcon();
        icon->setIconList(&list);
        QList<int> told;
        icon->OnCycle = [&told](QObject *, int next) { told.append(next); };

        // Cycling with the default interval of 0 does not start the step timer. Setting an
        // interval starts it, and turning cycling on again restarts at image 0 even though index 2
        // was selected.
        icon->setCycleIcons(true); // interval 0: never steps
        QVERIFY(!icon->stepTimer().isActive());
        icon->setIconIndex(2);
        icon->setCycleInterval(100);
        QVERIFY(icon->stepTimer().isActive());
        icon->setCycleIcons(true); // selects image 0
        QList<int> shown{icon->IconIndex()};
        for (int i = 0; i < 4; ++i) {
            icon->StepTimerTick();
            shown.append(icon->IconIndex());
            QCOMPARE(icon->Icon().cacheKey(), list.Images[icon->IconIndex()].cacheKey());
        }
        // Each tick moves on by one and wraps after the last image: 0, 1, 2, 0, 1.
        QCOMPARE(shown, (QList<int>{0, 1, 2, 0, 1}));
        // OnCycle receives the index being moved to, so its first report is 1, not 0.
        QCOMPARE(told, (QList<int>{1, 2, 0, 1}));
        icon->setCycleIcons(false);
        QVERIFY(!icon->stepTimer().isActive());
    }

    void hiddenWindowAnswers()
    {
        auto icon = makeIcon();
        // The hidden window answers 1 for each listed message and 0 for the other one.
        for (unsigned message : {0x0002u, 0x0010u, 0x0011u, 0x0012u, 0x0054u, 0x0082u})
            QCOMPARE(icon->TrayWindowProc(message, 0), 1L);
        QCOMPARE(icon->TrayWindowProc(0x000Fu, 0), 0L);
    }

    void shellRestart()
    {
        auto icon = makeIcon();
        icon->LayoutLoaded();
        shell.clear();
        // The fake shell still marks the entry as present, so the re-add is refused but is still
        // sent. Once the icon is hidden, TaskbarCreated sends nothing.
        icon->TaskbarCreated(); // the shell's entries were lost: added again
        QCOMPARE(shell, QStringList{"add refused [Grabnote]"});
        icon->setIconVisible(false);
        shell.clear();
        icon->TaskbarCreated();
        QCOMPARE(shell, QStringList());
    }

    void ownerWindowHooks()
    {
        QWidget owner;
        owner.resize(200, 100);
        auto icon = makeIcon(&owner);
        icon->StartMinimized = true;
        owner.setProperty("ShowMainForm", true);
        owner.show();
        icon->LayoutLoaded();
        // With StartMinimized, LayoutLoaded hides the owner that was already shown and clears its
        // ShowMainForm property.
        QVERIFY(!owner.isVisible()); // started minimised: not shown
        QCOMPARE(owner.property("ShowMainForm").toBool(), false);

        // Minimised with MinimizeToTray: hidden, the icon added.
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        icon->MinimizeToTray = true;
        shell.clear();
        owner.setWindowState(Qt::WindowMinimized);
        // Hiding happens later, so QTRY polls for it. The add that follows is refused because
        // LayoutLoaded already added the entry, yet IconVisible reads true.
        QTRY_VERIFY(!owner.isVisible());
        QCOMPARE(shell, QStringList{"add refused [Grabnote]"});
        QVERIFY(icon->IconVisible());
        // Shown again, it is a normal window, not a minimised one.
        owner.show();
        QVERIFY(!owner.isMinimized());
    }

    // The owner's window goes into the notification area only while one is
    // there to show the icon; an area that comes takes a minimised window,
    // and the owner hears of the area coming and going.
    void hidesOnlyIntoAnAreaThatShowsTheIcon()
    {
        QWidget owner;
        owner.resize(200, 100);
        auto icon = makeIcon(&owner);
        icon->MinimizeToTray = true;
        // With no area present, the add from LayoutLoaded is refused and IconShown stays false.
        icon->fakeShell->area = false;
        QSignalSpy shown(icon.get(), &TCoolTrayIcon::iconShown);
        icon->LayoutLoaded();
        QVERIFY(!icon->IconShown());
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));

        owner.setWindowState(Qt::WindowMinimized);
        // The short wait gives any hide a chance to happen; the window must stay visible and
        // minimised.
        QTest::qWait(50);
        QVERIFY(owner.isVisible() && owner.isMinimized()); // nowhere to hide it

        icon->fakeShell->area = true;
        shell.clear();
        // When the area appears, the add succeeds, IconShown turns true and the minimised window
        // is hidden and taken out of its minimised state.
        icon->fakeShell->TaskbarCreated();
        QCOMPARE(shell.value(0), QString("add [Grabnote]"));
        QVERIFY(icon->IconShown());
        QVERIFY(!owner.isVisible() && !owner.isMinimized());

        icon->fakeShell->area = false;
        icon->fakeShell->TaskbarGone();
        QVERIFY(!icon->IconShown());
        // The iconShown signal fired once with true when the area came and once with false when it
        // went.
        QCOMPARE(shown, (QList<QList<QVariant>>{{true}, {false}}));
    }

    void aMenuGoneWhileEventsRanIsNotUsed()
    {
        auto icon = makeIcon();
        // The local list receives only PopupAt records, because makeIcon's handlers still write to
        // the member list. It stays empty, so a menu deleted by the queued call while the right
        // click is handled is never popped up.
        QStringList events;
        icon->events = &events;
        auto *menu = new QMenu;
        menu->setObjectName("menu");
        icon->setPopupMenu(menu);
        icon->LayoutLoaded();
        // Goes while the pending events run.
        QMetaObject::invokeMethod(
            menu, [menu] { delete menu; }, Qt::QueuedConnection);
        feed(*icon, {WM_RBUTTONDOWN, WM_RBUTTONUP});
        QCOMPARE(events, QStringList());
    }

    void designMode()
    {
        // In design mode, the icon has a stock image and nothing reaches the shell until the
        // preview is turned on. Turning it on adds the entry, a hint change then sends a modify,
        // and turning it off deletes the entry while IconVisible stays true.
        TestedTrayIcon icon(nullptr, shell, true);
        QVERIFY(!icon.Icon().isNull()); // the stock icon
        icon.LayoutLoaded();
        icon.setIconVisible(true); // only recorded
        QCOMPARE(shell, QStringList());
        icon.setDesignPreview(true);
        QCOMPARE(shell.size(), 1);
        QVERIFY(shell[0].startsWith("add"));
        icon.setHint("preview");
        QCOMPARE(shell.last(), QString("modify [preview]"));
        icon.setDesignPreview(false);
        QVERIFY(shell.last().startsWith("delete"));
        QVERIFY(icon.IconVisible());
    }
};

QTEST_MAIN(TestCoolTrayIcon)
#include "tst_cooltrayicon.moc"
