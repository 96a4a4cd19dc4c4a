#pragma once

#include "ComponentEvents.h"

#include <QObject>

class QClipboard;

// Watches the system clipboard and raises OnChange once for every change of
// its contents, on the GUI thread. It never reads the clipboard itself.
// Text that is already on the clipboard when the monitor is created is not
// reported: only later changes are.
class ThkClipboardMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

public:
    // clipboard: the clipboard to watch; the application's when null.
    explicit ThkClipboardMonitor(QObject *owner = nullptr, QClipboard *clipboard = nullptr);
    ~ThkClipboardMonitor() override;

    // Whether the monitor is listening. Writing the current value does
    // nothing; false stops listening, true starts again.
    bool Enabled() const { return FEnabled; }
    void setEnabled(bool value);

    // Raised on every clipboard change while enabled, with this monitor as
    // Sender. Nothing is raised while it is unassigned.
    TNotifyEvent OnChange;

private:
    void join();
    void leave();
    void clipboardChanged();

    bool FEnabled = true;
    QClipboard *FClipboard;
    QMetaObject::Connection FLink;
};
