#pragma once

#include "components/Common/ComponentEvents.h"

#include <QObject>

class ClipboardSource;

// Watches the system clipboard and raises OnChange once for every change of
// its contents, on the GUI thread. It never reads the clipboard itself.
// Text that is already on the clipboard when the monitor is created is not
// reported: only later changes are.
class ThkClipboardMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)

public:
    // source: where changes come from, taken over by the monitor; the
    // toolkit's clipboard when null.
    explicit ThkClipboardMonitor(QObject *owner = nullptr, ClipboardSource *source = nullptr);
    ~ThkClipboardMonitor() override;

    // Whether the monitor is listening. Writing the current value does
    // nothing; false stops listening, true starts again.
    bool Enabled() const { return FEnabled; }
    void setEnabled(bool value);

    // The clipboard the monitor watches, to read what a change brought.
    ClipboardSource *Source() const { return FSource; }

    // Raised on every clipboard change while enabled, with this monitor as
    // Sender. Nothing is raised while it is unassigned.
    TNotifyEvent OnChange;

private:
    void clipboardChanged();

    bool FEnabled = true;
    ClipboardSource *FSource;
};
