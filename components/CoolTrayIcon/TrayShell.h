#pragma once

#include <QIcon>
#include <QString>
#include <functional>

// The mouse messages that the shell reports for the icon.
namespace TrayMouse
{
enum : int {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
};
}

// What every call to the shell carries for the one icon.
struct TrayData {
    static constexpr int kTipSize = 128; // with the terminating zero
    int uID = 1;
    unsigned uFlags = 7;                // message, icon and tip
    unsigned uCallbackMessage = 0x0800; // how the shell reports the mouse
    QIcon hIcon;                        // taken again before every call
    QString szTip;                      // at most 127 characters
};

enum class TrayMessage { NIM_ADD, NIM_MODIFY, NIM_DELETE };

class QMenu;

// The notification area, as the component calls on it. The shell refuses a
// second add of the icon, and a change or a removal of an absent one.
class TrayShell
{
public:
    virtual ~TrayShell() = default;
    // Answers whether the shell accepted the call.
    virtual bool Shell_NotifyIcon(TrayMessage message, const TrayData &data) = 0;
    // The icon's menu, for a notification area that shows menus itself (a
    // StatusNotifierItem host draws it from its description on D-Bus);
    // others leave the menu to the component.
    virtual void SetMenu(QMenu *) {}
    // Whether a notification area is there that would show the icon.
    virtual bool AreaPresent() const { return true; }

    // Where the shell reports mouse messages for the icon.
    std::function<void(int mouseMessage)> Callback;
    // Where the shell reports that the notification area was built anew (a
    // new host started): the icons it held are gone.
    std::function<void()> TaskbarCreated;
    // Where the shell reports that the notification area went away, and the
    // icon's entry with it.
    std::function<void()> TaskbarGone;
};
