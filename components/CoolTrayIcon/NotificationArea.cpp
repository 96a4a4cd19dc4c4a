/*
 * Tracks two kinds of notification area and emits changed whenever either answer flips. The
 * constructor first checks the platform: outside xcb and wayland it sets unknown and watches
 * nothing. On X11 it interns the tray selection for the screen, reads its owner once and, when
 * XFixes is there, installs itself as a native event filter to hear later owner changes. On the
 * session bus it watches names under org.kde and the watcher's host signals, and asks the watcher
 * whether a host registered. Only the first question blocks. Every later change goes through
 * update, which compares both answers before and after.
 */
#include "components/CoolTrayIcon/NotificationArea.h"

#include <QAbstractEventDispatcher>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace
{

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Any bus name that starts with this prefix counts as a host and goes into hostNames.
const QString kHostPrefix = QStringLiteral("org.kde.StatusNotifierHost-");
// How long the first question to the watcher may hold the start.
constexpr int kFirstAnswerMs = 1000;

// Asks the watcher whether a host registered with it.
QDBusMessage hostQuestion()
{
    // The property is read through the standard Properties interface's Get, with the interface and
    // property names as arguments, so the answer comes wrapped in a variant.
    QDBusMessage question = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    question << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    return question;
}

xcb_connection_t *qtConnection()
{
    // nativeInterface gives null when the application is not running on X11 (on Wayland, for one),
    // so there is no connection and the tray selection is not watched.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

NotificationArea::NotificationArea(QObject *parent) : QObject(parent)
{
    const QString platform = QGuiApplication::platformName();
    // startsWith lets any wayland platform variant count. With unknown set, xembedTray and
    // statusNotifierHost both answer true and nothing is watched.
    unknown = platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"));
    if (unknown)
        return;
    watchTheTraySelection();
    watchTheBus();
}

NotificationArea::~NotificationArea()
{
    // The filter is only installed when XFixes was found, but removal is attempted whenever a
    // dispatcher still exists.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->removeNativeEventFilter(this);
}

void NotificationArea::update(const std::function<void()> &change)
{
    // Snapshots both answers, applies the change, and emits only if one differs. A second host
    // name joining while one is already listed changes hostNames but no answer, so it stays
    // silent.
    const bool xembedWas = xembedTray();
    const bool hostWas = statusNotifierHost();
    change();
    if (xembedTray() != xembedWas || statusNotifierHost() != hostWas)
        emit changed();
}

// ---- the XEmbed tray: the owner of _NET_SYSTEM_TRAY_S<screen>

void NotificationArea::watchTheTraySelection()
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return;
    // The screen that DISPLAY names (":0.1"), the first by default.
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    // The screen comes from a dot after the last colon. ":0.1" has its dot at 2 and its colon at
    // 0, so the screen is 1. "host.lan:0" has its dot before the colon, so the screen is 0.
    const int screenNumber = dot > display.lastIndexOf(':') ? display.mid(dot + 1).toInt() : 0;
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    // rem > 1 stops at the last root, so a screen number past the count uses the last screen
    // instead of running off the list.
    for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
        xcb_screen_next(&screen);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
    // only_if_exists is 0, so the atom is created even if no tray ever claimed it. A failed reply
    // is null and becomes NONE.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    traySelection = atom ? atom->atom : quint32(XCB_ATOM_NONE);
    // xcb replies are allocated with malloc and must be released with free; free of null does
    // nothing.
    std::free(atom);
    if (traySelection == XCB_ATOM_NONE)
        return;

    // Told of every new owner, and of the owner's window or client going.
    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // XFixes requires its version query before other XFixes requests; the reply itself is not
        // needed.
        std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        // The notice's event code is the extension's first event plus the selection-notify offset.
        // Zero stays the mark for "no XFixes" that nativeEventFilter checks.
        fixesNotice = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        xcb_xfixes_select_selection_input(
            c, screen.data->root, traySelection,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    // The owner now; later ones come as notices.
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, traySelection), nullptr);
    // The owner is read after subscribing, so a change in between still arrives as a notice.
    xembed = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
}

bool NotificationArea::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (fixesNotice == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Masking with 0x7f drops the bit that marks events sent by SendEvent, leaving the event code
    // alone.
    if ((event->response_type & 0x7f) != fixesNotice)
        return false;
    const auto *notice = static_cast<const xcb_xfixes_selection_notify_event_t *>(message);
    // Other selections are ignored. An owner of NONE covers the owner's window being destroyed and
    // its client closing.
    if (notice->selection == traySelection)
        update([&] { xembed = notice->owner != XCB_WINDOW_NONE; });
    // Always false, so Qt goes on processing the event.
    return false;
}

// ---- StatusNotifierItem: the watcher and its hosts on the session bus

void NotificationArea::watchTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher and the hosts' names, coming and going ("org.kde*" is the
    // namespace of both).
    auto *names = new QDBusServiceWatcher(QStringLiteral("org.kde*"), bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NotificationArea::nameOwnerChanged);
    // Both signals only trigger a fresh asynchronous question; their arguments are not used.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(kWatcher, kWatcherPath, kWatcher, QLatin1String(signal), this,
                    SLOT(askTheWatcher()));
    // Hosts already on the bus seed hostNames before any name change is heard.
    const QStringList onTheBus = bus.interface()->registeredServiceNames().value();
    for (const QString &name : onTheBus) {
        if (name.startsWith(kHostPrefix))
            hostNames.insert(name);
    }
    // With host names present, hostNameSeen is true, so the watcher's yes holds only while one
    // remains. With none, a yes is trusted: registered, empty, unseen answers true.
    hostNameSeen = !hostNames.isEmpty();
    // The first answer is waited for (briefly): the window's first showing
    // depends on it.
    if (onTheBus.contains(kWatcher)) {
        const QDBusReply<QDBusVariant> answer =
            bus.call(hostQuestion(), QDBus::Block, kFirstAnswerMs);
        // A timeout after kFirstAnswerMs or an error reply counts as no host.
        hostRegistered = answer.isValid() && answer.value().variant().toBool();
    }
}

void NotificationArea::nameOwnerChanged(const QString &name, const QString &, const QString &now)
{
    if (name == kWatcher) {
        // A new watcher (or none): what the last one said no longer holds.
        update([&] {
            hostRegistered = false;
            // hostNameSeen is recomputed from the names now listed, so a watcher that hosts icons
            // itself is again taken at its word when no host name remains.
            hostNameSeen = !hostNames.isEmpty();
        });
        // An empty new owner means the watcher left and there is no one to ask.
        if (!now.isEmpty())
            askTheWatcher();
    } else if (name.startsWith(kHostPrefix)) {
        update([&] {
            if (now.isEmpty()) {
                // hostNameSeen stays true here, so once the last host name goes, the watcher's
                // lingering yes no longer counts.
                hostNames.remove(name);
            } else {
                hostNames.insert(name);
                hostNameSeen = true;
            }
        });
    }
}

void NotificationArea::askTheWatcher()
{
    // Asked without waiting: a watcher that never answers holds nothing up.
    const quint64 number = ++asked;
    auto *pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(hostQuestion()), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, number](QDBusPendingCallWatcher *call) {
                // The watcher is deleted later, not inside its own finished signal.
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (number == asked)
                    update([&] {
                        hostRegistered = reply.isValid() && reply.value().variant().toBool();
                    });
            });
}
