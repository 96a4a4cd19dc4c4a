#include "app/CaptureAnnouncer.h"

#include "app/TextPaneAccessible.h"
#include "core/Capture.h"

#include <QAccessibleWidget>

namespace
{

QAccessibleInterface *announcerAccessible(const QString &, QObject *object)
{
    if (auto *announcer = qobject_cast<CaptureAnnouncer *>(object))
        return new QAccessibleWidget(announcer, QAccessible::Notification);
    return nullptr;
}

} // namespace

CaptureAnnouncer::CaptureAnnouncer(QWidget *window) : QWidget(window)
{
    static const bool installed = (QAccessible::installFactory(announcerAccessible), true);
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("CaptureAnnouncer"));
    // A point under the window's other widgets: a screen reader takes what
    // is not on the screen for gone.
    setGeometry(0, 0, 1, 1);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    interval.setSingleShot(true);
    interval.setInterval(IntervalMs);
    connect(&interval, &QTimer::timeout, this, &CaptureAnnouncer::tellPending);
}

void CaptureAnnouncer::announce(QByteArrayView copied)
{
    if (!TextPaneAccessible::announcing() || !window()->isActiveWindow())
        return;
    pending = captureHeadline(copied);
    if (!interval.isActive())
        tellPending();
}

void CaptureAnnouncer::tellPending()
{
    if (pending.isNull())
        return;
    // Shown again under its new name: the screen reader speaks it.
    hide();
    setAccessibleName(pending);
    lower();
    show();
    emit told(pending);
    pending = QString();
    interval.start();
}
