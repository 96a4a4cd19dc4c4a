#include "platform/PlatformChoice.h"

#include <QtGlobal>

QByteArray windowPlatformFor(const QByteArray &userChoice, const QByteArray &xDisplay)
{
    if (!userChoice.isEmpty() || xDisplay.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void chooseWindowPlatform()
{
    const QByteArray platform = windowPlatformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}
