/*
 * Forwards each change the clipboard source reports to OnChange, and turns the source's listening
 * on and off with Enabled. Reparenting the source makes the monitor own it, given or default.
 */
#include "components/hkClipboardMonitor/hkClipboardMonitor.h"

#include "components/hkClipboardMonitor/ClipboardSource.h"

ThkClipboardMonitor::ThkClipboardMonitor(QObject *owner, ClipboardSource *source)
    : QObject(owner), FSource(source ? source : new QtClipboardSource)
{
    FSource->setParent(this);
    connect(FSource, &ClipboardSource::changed, this, &ThkClipboardMonitor::clipboardChanged);
}

ThkClipboardMonitor::~ThkClipboardMonitor()
{
    // Listening stops before the child source is destroyed along with the monitor.
    FSource->setListening(false);
}

void ThkClipboardMonitor::setEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    FSource->setListening(value);
}

void ThkClipboardMonitor::clipboardChanged()
{
    if (OnChange)
        OnChange(this);
}
