#pragma once

#include "components/Common/ComponentEvents.h"
#include "components/CoolTrayIcon/TrayShell.h"

#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class QWidget;

// A list of images, as the icon's cycling steps through them.
class TImageList : public QObject
{
    Q_OBJECT

public:
    explicit TImageList(QObject *owner = nullptr) : QObject(owner) {}
    int Count() const { return int(Images.size()); }
    QList<QIcon> Images;
};

using TCycleEvent = std::function<void(QObject *Sender, int NextIndex)>;

// The program's icon in the notification area: keeps the icon and its tip
// there, turns the shell's mouse messages into click, double click, button
// and move events, opens a menu at the cursor on the right button (and on
// the left one with LeftPopup), runs the menu's default item on a double
// click, and can step through the images of a list on a timer. When its
// owner is a window, it also watches that window: brought to the front
// when shown by the program (unless shown minimised), focus given back to
// its control when activated, and, with MinimizeToTray, hidden to the
// notification area when minimised while the area shows the icon (also
// when the area comes to a minimised window).
class TCoolTrayIcon : public QObject
{
    Q_OBJECT

public:
    // shell: the notification area; the system's (QSystemTrayIcon) when
    // none is given. designing: the component stands in a designer, not in
    // a running program.
    explicit TCoolTrayIcon(QObject *owner = nullptr, std::unique_ptr<TrayShell> shell = {},
                           bool designing = false);
    ~TCoolTrayIcon() override;

    bool DesignPreview() const { return FDesignPreview; }
    void setDesignPreview(bool value);
    TImageList *IconList() const { return FIconList; }
    void setIconList(TImageList *value);
    bool CycleIcons() const { return FCycleIcons; }
    void setCycleIcons(bool value);
    quint32 CycleInterval() const { return FCycleInterval; }
    void setCycleInterval(quint32 value);
    bool Enabled = true;
    QString Hint() const { return FHint; }
    void setHint(const QString &value);
    bool ShowHint() const { return FShowHint; }
    void setShowHint(bool value);
    QIcon Icon() const { return FIcon; }
    void setIcon(const QIcon &value);
    bool IconVisible() const { return FIconVisible; }
    void setIconVisible(bool value);
    int IconIndex() const { return FIconIndex; }
    void setIconIndex(int value);
    QMenu *PopupMenu() const { return FPopupMenu; }
    void setPopupMenu(QMenu *value)
    {
        FPopupMenu = value;
        FShell->SetMenu(value);
    }
    bool LeftPopup = false;
    bool StartMinimized = false;
    bool MinimizeToTray = false;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TCycleEvent OnCycle;

    // Whether the icon is on show in a notification area now; iconShown
    // says when that changes.
    bool IconShown() const;

    // Called once the owner has set the stored properties.
    void LayoutLoaded();

    virtual bool AddTrayIcon();
    virtual bool RemoveTrayIcon();
    virtual bool RefreshTrayIcon();

    // The hidden window's handling of a message: the shell's mouse
    // messages arrive as the callback message with the mouse message in
    // lParam. Answers as the window would.
    long TrayWindowProc(unsigned message, long lParam);
    // The notification area was built anew: the icon is added again while
    // it should be visible.
    void TaskbarCreated();
    // The notification area went away.
    void TaskbarGone();

signals:
    void iconShown(bool shown);

public:
    void ClickDelayTick();
    void StepTimerTick();
    const TrayData &trayData() const { return FTrayData; }
    QTimer &clickDelayTimer() { return FClickDelayTimer; }
    QTimer &stepTimer() { return FStepTimer; }

protected:
    virtual bool WantsStockIcon() { return true; }
    virtual void FireClick();
    virtual void FireDblClick();
    virtual void FireCycle(int NextIndex);
    virtual void FireMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void FireMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void FireMouseMove(TShiftState Shift, int X, int Y);
    virtual void HideToTray();

    // The keyboard's Shift, Alt and Ctrl as they are now, and the cursor's
    // position on the screen (false when it cannot be read).
    virtual TShiftState ReadShiftKeys() const;
    virtual bool GetCursorPos(QPoint &pos) const;
    // Shows the menu at pos and returns when it has closed.
    virtual void PopupAt(QMenu *menu, const QPoint &pos);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FillTrayData();
    bool Notify(TrayMessage message);
    void OpenTrayMenu();
    void RunDefaultItem();
    void IconListGone();
    QWidget *OwnerWindow() const;
    void NoteShown();

    std::unique_ptr<TrayShell> FShell;
    const bool FDesigning;
    TrayData FTrayData;
    bool FDesignPreview = false;
    QPointer<TImageList> FIconList;
    bool FCycleIcons = false;
    quint32 FCycleInterval = 0;
    QString FHint;
    bool FShowHint = true;
    QIcon FIcon;
    bool FIconVisible = true;
    int FIconIndex = 0;
    QPointer<QMenu> FPopupMenu;

    QTimer FStepTimer;
    QTimer FClickDelayTimer;
    bool LeftDown = false;
    bool ClickPending = false;
    bool DblClickSeen = false;
    bool PreviewSwitch = false;
    bool FShown = false; // as last said by iconShown
};
