/*
 * Keeps an icon in the system tray through a TrayShell, a QtTrayShell unless the owner passes one,
 * and turns the shell's mouse messages into the component's events. Setters change the icon, hint,
 * image list or visibility, then fill FTrayData and send an add, modify or delete message through
 * Notify. Mouse messages come back through the shell's Callback into TrayWindowProc, which fires
 * the mouse, click and double-click handlers and may open the popup menu or run its default item.
 * A step timer cycles icons through the image list. An event filter on the owner's window hides it
 * to the tray when minimised. FIconVisible holds the visibility asked for, and FShown holds the
 * last state reported through iconShown.
 */
#include "components/CoolTrayIcon/CoolTrayIcon.h"

#include "components/CoolTrayIcon/QtTrayShell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QWidget>

namespace
{

// Whether the menu opens by itself when asked (a menu may be marked
// otherwise with the dynamic property "AutoPopup" = false).
bool autoPopup(const QMenu *menu)
{
    const QVariant value = menu->property("AutoPopup");
    // No property gives an invalid QVariant, which counts as true, so only an explicit false stops
    // the menu opening by itself.
    return !value.isValid() || value.toBool();
}

// Whether an item is marked as its menu's default (shown bold).
bool isDefaultItem(const QMenu *menu, const QAction *action)
{
    // Either the menu's own default action or any action with the "Default" property set counts.
    return action == menu->defaultAction() || action->property("Default").toBool();
}

} // namespace

// A null shell is replaced by a QtTrayShell, so FShell is never null after construction.
TCoolTrayIcon::TCoolTrayIcon(QObject *owner, std::unique_ptr<TrayShell> shell, bool designing)
    : QObject(owner), FShell(shell ? std::move(shell) : std::make_unique<QtTrayShell>()),
      FDesigning(designing)
{
    // The shell's mouse message is passed with the entry's own callback message, so it passes
    // TrayWindowProc's check against uCallbackMessage.
    FShell->Callback = [this](int mouseMessage) {
        TrayWindowProc(FTrayData.uCallbackMessage, mouseMessage);
    };
    FShell->TaskbarCreated = [this] { TaskbarCreated(); };
    FShell->TaskbarGone = [this] { TaskbarGone(); };

    // The interval is 0 until setCycleInterval sets it, and setCycleIcons starts the timer only
    // when that interval is above 0.
    FStepTimer.setInterval(0);
    connect(&FStepTimer, &QTimer::timeout, this, &TCoolTrayIcon::StepTimerTick);
    // A left release waits this long for a double click before ClickDelayTick fires the click.
    FClickDelayTimer.setInterval(QApplication::doubleClickInterval());
    connect(&FClickDelayTimer, &QTimer::timeout, this, &TCoolTrayIcon::ClickDelayTick);

    if (FDesigning && FIcon.isNull() && WantsStockIcon())
        FIcon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    if (!FDesigning) {
        // The filter watches the owner's window for Show, WindowActivate and WindowStateChange.
        if (QWidget *window = OwnerWindow())
            window->installEventFilter(this);
    }
}

TCoolTrayIcon::~TCoolTrayIcon()
{
    // The owner, as it goes, hears nothing more.
    blockSignals(true);
    // This removes the entry, and NoteShown may emit iconShown, which blockSignals keeps from the
    // owner.
    setIconVisible(false);
    // At design time this also removes a preview entry, because PreviewSwitch lets the delete
    // message through.
    setDesignPreview(false);
    if (!FDesigning) {
        if (QWidget *window = OwnerWindow())
            window->removeEventFilter(this);
    }
}

QWidget *TCoolTrayIcon::OwnerWindow() const
{
    auto *widget = qobject_cast<QWidget *>(parent());
    // This is the top-level window of the parent widget, or null when the parent is not a widget.
    return widget ? widget->window() : nullptr;
}

// ---- properties

void TCoolTrayIcon::setDesignPreview(bool value)
{
    FDesignPreview = value;
    // PreviewSwitch makes Add/RemoveTrayIcon send their message even while designing, and it
    // leaves FIconVisible unchanged.
    PreviewSwitch = true;
    setIconVisible(value);
    PreviewSwitch = false;
}

void TCoolTrayIcon::setIconList(TImageList *value)
{
    // The old list's destroyed signal is dropped, so its later destruction cannot clear the new
    // list.
    if (FIconList)
        disconnect(FIconList, &QObject::destroyed, this, nullptr);
    FIconList = value;
    // A list that goes away is dropped, never reached afterwards.
    if (value)
        connect(value, &QObject::destroyed, this, &TCoolTrayIcon::IconListGone);
    // Resetting to 0 clamps the index against the new list. With no list, the current icon is
    // kept.
    setIconIndex(0);
}

void TCoolTrayIcon::IconListGone()
{
    FIconList = nullptr;
    setIconIndex(0);
}

void TCoolTrayIcon::setCycleIcons(bool value)
{
    FCycleIcons = value;
    if (value)
        setIconIndex(0);
    // An interval of 0 never steps.
    if (value && FCycleInterval > 0)
        FStepTimer.start();
    else
        FStepTimer.stop();
}

void TCoolTrayIcon::setCycleInterval(quint32 value)
{
    FCycleInterval = value;
    FStepTimer.setInterval(int(value));
    // A zero interval stops cycling. A nonzero one restarts it only if cycling is on and the timer
    // is idle.
    if (value == 0)
        FStepTimer.stop();
    else if (FCycleIcons && !FStepTimer.isActive())
        FStepTimer.start();
}

void TCoolTrayIcon::setHint(const QString &value)
{
    FHint = value;
    RefreshTrayIcon();
}

void TCoolTrayIcon::setShowHint(bool value)
{
    FShowHint = value;
    RefreshTrayIcon();
}

void TCoolTrayIcon::setIcon(const QIcon &value)
{
    FIcon = value;
    RefreshTrayIcon();
}

void TCoolTrayIcon::setIconVisible(bool value)
{
    if (value)
        AddTrayIcon();
    else
        RemoveTrayIcon();
    NoteShown();
}

bool TCoolTrayIcon::IconShown() const
{
    // The icon counts as shown only outside design time, while visibility is asked for and the
    // shell reports a notification area.
    return !FDesigning && FIconVisible && FShell->AreaPresent();
}

void TCoolTrayIcon::NoteShown()
{
    if (IconShown() == FShown)
        return;
    // FShown changes only when IconShown differs from it, so iconShown is emitted once per change.
    FShown = !FShown;
    emit iconShown(FShown);
    // A minimised window goes into the area that now shows the icon.
    if (QWidget *window = OwnerWindow();
        FShown && MinimizeToTray && window && window->isVisible() && window->isMinimized())
        HideToTray();
}

void TCoolTrayIcon::setIconIndex(int value)
{
    if (FIconList) {
        const int count = FIconList->Count();
        // Only the top end is clamped. For example, index 7 with 3 images gives 2, and an empty
        // list gives -1 with an empty icon.
        FIconIndex = value >= count ? count - 1 : value;
        FIcon = FIconIndex >= 0 ? FIconList->Images.at(FIconIndex) : QIcon();
    } else {
        FIconIndex = 0;
    }
    RefreshTrayIcon();
}

// ---- the tray entry

bool TCoolTrayIcon::FillTrayData()
{
    // Returning false makes Notify send nothing. At design time an entry is filled only during a
    // preview switch or while a preview is on.
    if (FDesigning && !PreviewSwitch && !FDesignPreview)
        return false;
    FTrayData.hIcon = FIcon;
    // The hint is used only when ShowHint is set, and it is cut to one unit short of kTipSize.
    FTrayData.szTip =
        !FHint.isEmpty() && FShowHint ? FHint.left(TrayData::kTipSize - 1) : QString();
    // The cut never leaves half of a character outside the BMP.
    if (!FTrayData.szTip.isEmpty() && FTrayData.szTip.back().isHighSurrogate())
        FTrayData.szTip.chop(1);
    return true;
}

bool TCoolTrayIcon::Notify(TrayMessage message)
{
    return FillTrayData() && FShell->Shell_NotifyIcon(message, FTrayData);
}

bool TCoolTrayIcon::AddTrayIcon()
{
    if (!PreviewSwitch)
        FIconVisible = true;
    // The visibility asked for is recorded even while designing, but the add message goes out only
    // outside design time or during a preview switch.
    return (!FDesigning || PreviewSwitch) && Notify(TrayMessage::NIM_ADD);
}

bool TCoolTrayIcon::RemoveTrayIcon()
{
    if (!PreviewSwitch)
        FIconVisible = false;
    return (!FDesigning || PreviewSwitch) && Notify(TrayMessage::NIM_DELETE);
}

bool TCoolTrayIcon::RefreshTrayIcon()
{
    return Notify(TrayMessage::NIM_MODIFY);
}

void TCoolTrayIcon::LayoutLoaded()
{
    // Starting minimised: the owner's window is not shown at start.
    if (QWidget *window = OwnerWindow(); window && StartMinimized && !FDesigning) {
        window->setProperty("ShowMainForm", false);
        window->hide();
    }
    RefreshTrayIcon();
    // After loading, the add or delete message is sent again to match the visibility asked for.
    setIconVisible(FIconVisible);
}

void TCoolTrayIcon::TaskbarCreated()
{
    // A newly created taskbar has no entry, so it is added again if it is wanted.
    if (FIconVisible)
        AddTrayIcon();
    NoteShown();
}

void TCoolTrayIcon::TaskbarGone()
{
    NoteShown();
}

// ---- mouse

TShiftState TCoolTrayIcon::ReadShiftKeys() const
{
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier)
        shift |= ssShift;
    if (keys & Qt::AltModifier)
        shift |= ssAlt;
    if (keys & Qt::ControlModifier)
        shift |= ssCtrl;
    return shift;
}

bool TCoolTrayIcon::GetCursorPos(QPoint &pos) const
{
    pos = QCursor::pos();
    return true;
}

long TCoolTrayIcon::TrayWindowProc(unsigned message, long lParam)
{
    using namespace TrayMouse;
    // Window-lifetime messages are answered with 1 and skip mouse handling. Any message other than
    // the callback returns 0.
    switch (message) {
    case 0x0002: // WM_DESTROY
    case 0x0010: // WM_CLOSE
    case 0x0011: // WM_QUERYENDSESSION
    case 0x0012: // WM_QUIT
    case 0x0054: // WM_USERCHANGED
    case 0x0082: // WM_NCDESTROY
        return 1;
    default:
        if (message != FTrayData.uCallbackMessage)
            return 0;
    }
    if (!Enabled)
        return 0;
    const TShiftState shift = ReadShiftKeys();
    QPoint at;
    GetCursorPos(at);
    switch (lParam) {
    case WM_MOUSEMOVE:
        FireMouseMove(shift, at.x(), at.y());
        break;
    case WM_LBUTTONDOWN:
        // A second press inside the interval does not restart the timer, so the interval is
        // counted from the first press.
        if (!FClickDelayTimer.isActive())
            FClickDelayTimer.start();
        FireMouseDown(TMouseButton::mbLeft, shift | ssLeft, at.x(), at.y());
        LeftDown = true;
        // LeftPopup makes a left press open the menu as a right press does.
        if (LeftPopup)
            OpenTrayMenu();
        break;
    case WM_LBUTTONUP:
        if (LeftDown) {
            // A release marks the click as pending, and ClickDelayTick fires it when the timer
            // ends.
            ClickPending = true;
            // The press outlasted the double-click time: a click at once.
            if (!FClickDelayTimer.isActive()) {
                LeftDown = false;
                ClickPending = false;
                FireClick();
            }
        }
        LeftDown = false;
        FireMouseUp(TMouseButton::mbLeft, shift | ssLeft, at.x(), at.y());
        break;
    case WM_LBUTTONDBLCLK:
        // Take press (timer starts), release (pending), then double click: the pending click is
        // cleared, and the tick skips the click and resets DblClickSeen.
        ClickPending = false;
        DblClickSeen = true;
        FireDblClick();
        // The default item runs only when the menu opens by itself and left presses do not already
        // open it.
        if (FPopupMenu && autoPopup(FPopupMenu) && !LeftPopup)
            RunDefaultItem();
        break;
    case WM_RBUTTONDOWN:
        FireMouseDown(TMouseButton::mbRight, shift | ssRight, at.x(), at.y());
        OpenTrayMenu();
        break;
    case WM_RBUTTONUP:
        FireMouseUp(TMouseButton::mbRight, shift | ssRight, at.x(), at.y());
        break;
    case WM_MBUTTONDOWN:
        FireMouseDown(TMouseButton::mbMiddle, shift | ssMiddle, at.x(), at.y());
        break;
    case WM_MBUTTONUP:
        FireMouseUp(TMouseButton::mbMiddle, shift | ssMiddle, at.x(), at.y());
        break;
    default:
        break;
    }
    return 0;
}

void TCoolTrayIcon::ClickDelayTick()
{
    FClickDelayTimer.stop();
    if (!DblClickSeen && ClickPending) {
        ClickPending = false;
        FireClick();
    }
    DblClickSeen = false;
}

void TCoolTrayIcon::RunDefaultItem()
{
    // The default item nearest the top, when several are marked.
    QAction *chosen = nullptr;
    const QList<QAction *> items = FPopupMenu->actions();
    // Walking from the end and overwriting leaves the marked item nearest the top.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (isDefaultItem(FPopupMenu, *it))
            chosen = *it;
    }
    if (chosen)
        chosen->trigger();
}

void TCoolTrayIcon::OpenTrayMenu()
{
    QPoint at;
    if (!FPopupMenu || !autoPopup(FPopupMenu) || !GetCursorPos(at))
        return;
    // Pending events run before the menu opens, which is why FPopupMenu is checked again.
    QCoreApplication::processEvents();
    // The menu may have gone while the pending events ran.
    if (!FPopupMenu)
        return;
    if (QWidget *window = OwnerWindow(); window && window->isVisible())
        window->activateWindow();
    // The property lets the menu's handlers reach the tray component that opened it.
    FPopupMenu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
    PopupAt(FPopupMenu, at);
}

void TCoolTrayIcon::PopupAt(QMenu *menu, const QPoint &pos)
{
    // exec blocks in its own event loop until the menu closes.
    menu->exec(pos);
}

// ---- events

void TCoolTrayIcon::FireClick()
{
    if (OnClick)
        OnClick(this);
}

void TCoolTrayIcon::FireDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TCoolTrayIcon::FireCycle(int NextIndex)
{
    if (OnCycle)
        OnCycle(this, NextIndex);
}

void TCoolTrayIcon::FireMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Down and up events check Enabled again, while move events do not.
    if (OnMouseDown && Enabled)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TCoolTrayIcon::FireMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp && Enabled)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TCoolTrayIcon::FireMouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

// ---- cycling

void TCoolTrayIcon::StepTimerTick()
{
    if (!FIconList)
        return;
    const int count = FIconList->Count();
    // The current image is shown before the handler hears of the next index, which wraps: with 3
    // images, index 2 is followed by 0.
    if (FIconIndex >= 0 && FIconIndex < count)
        FIcon = FIconList->Images.at(FIconIndex);
    FireCycle(FIconIndex < count - 1 ? FIconIndex + 1 : 0);
    RefreshTrayIcon();
    // The handler may have moved the index.
    setIconIndex(FIconIndex < count - 1 ? FIconIndex + 1 : 0);
}

// ---- the owner's window

void TCoolTrayIcon::HideToTray()
{
    // Hidden as a normal window: shown again, it is not minimised.
    if (QWidget *window = OwnerWindow()) {
        // Clearing only the minimised flag keeps other state flags, such as maximised.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->hide();
    }
    setIconVisible(true);
}

bool TCoolTrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = OwnerWindow();
    // Events of other objects go straight to the base filter.
    if (watched != window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // Shown by the program (not by the window system): to the front,
        // unless it was shown minimised.
        if (!event->spontaneous() && !window->isMinimized()) {
            window->raise();
            window->activateWindow();
        }
        break;
    case QEvent::WindowActivate:
        // The keyboard focus goes back to the window's active control.
        if (QWidget *control = window->focusWidget())
            control->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::WindowStateChange:
        // Hidden once the change is through (the window system may still
        // be telling of it), and only into an area that shows the icon.
        if (MinimizeToTray && window->isMinimized() && IconShown())
            QTimer::singleShot(0, this, [this] {
                if (QWidget *owner = OwnerWindow(); owner && owner->isMinimized() && IconShown())
                    HideToTray();
            });
        break;
    default:
        break;
    }
    // No event is consumed, so the window still handles each one itself.
    return QObject::eventFilter(watched, event);
}
