#include "platform/SessionClipboard.h"

#include "platform/WaylandClipboard.h"
#include "platform/X11Clipboard.h"

#include <QGuiApplication>

ClipboardSource *sessionClipboardSource(const QStringList &known, ClipboardSource::Wanted wanted,
                                        QObject *parent)
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return nullptr;
    if (auto wayland = WaylandClipboard::connect(wanted, parent))
        return wayland.release();
    return X11Clipboard::connect(known, std::move(wanted), parent).release();
}
