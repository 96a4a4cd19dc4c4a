#include "hkClipboardMonitor.h"

#include <QClipboard>
#include <QGuiApplication>

ThkClipboardMonitor::ThkClipboardMonitor(QObject *owner, QClipboard *clipboard)
    : QObject(owner), FClipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    join();
}

ThkClipboardMonitor::~ThkClipboardMonitor()
{
    leave();
}

void ThkClipboardMonitor::setEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    if (value)
        join();
    else
        leave();
}

void ThkClipboardMonitor::join()
{
    // dataChanged concerns the clipboard proper, not the X11 primary
    // selection that follows every mouse selection.
    FLink =
        connect(FClipboard, &QClipboard::dataChanged, this, &ThkClipboardMonitor::clipboardChanged);
}

void ThkClipboardMonitor::leave()
{
    disconnect(FLink);
}

void ThkClipboardMonitor::clipboardChanged()
{
    if (OnChange)
        OnChange(this);
}
