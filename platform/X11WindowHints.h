#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Asks the window manager to list the window in the task bar and the pager,
// or in neither while the program lives in the notification area. Call it
// before and after each showing of the window: a window manager drops the
// request when the window is hidden, and the toolkit may show a native
// window made anew. Does nothing outside X11.
void setTaskbarEntry(QWidget *window, bool entry);

// Keeps the window above all others (or not), without moving, resizing,
// activating, hiding or showing it; it stays so when hidden and shown again.
void setStaysOnTop(QWidget *window, bool onTop);

// Tells whether the window manager refuses to minimise a window that is
// kept off the task bar: mutter takes the minimise action out of such a
// window's allowed actions (_NET_WM_ALLOWED_ACTIONS), and then neither its
// minimise button nor Super+H work. Watched as the window manager changes
// that property; once seen, the answer holds for the program's run.
class MinimiseRefusal : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit MinimiseRefusal(QWidget *window);
    ~MinimiseRefusal() override;
    bool refused() const { return seen; }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void refusedNow();

private:
    QPointer<QWidget> window;
    quint32 allowedActions = 0;
    bool seen = false;
};
