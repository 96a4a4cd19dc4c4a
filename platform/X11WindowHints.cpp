#include "platform/X11WindowHints.h"

#include "platform/XcbDisplay.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{

xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms of a property that holds a list of them.
std::vector<xcb_atom_t> atomList(xcb_connection_t *connection, xcb_window_t window,
                                 xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM)
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        std::free(reply);
    }
    return atoms;
}

bool holds(const std::vector<xcb_atom_t> &atoms, xcb_atom_t atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

} // namespace

void setTaskbarEntry(QWidget *window, bool entry)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    // The native window of now: a change of the stay-on-top flag makes it
    // anew, and the widget's own id still names the old one.
    window->winId();
    const auto id = xcb_window_t(window->windowHandle()->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};

    // Keep the states that are already set (Qt sets its own before mapping).
    std::vector<xcb_atom_t> atoms = atomList(connection, id, state);
    for (const xcb_atom_t atom : wanted) {
        const auto found = std::find(atoms.begin(), atoms.end(), atom);
        if (entry && found != atoms.end())
            atoms.erase(found);
        else if (!entry && atom != XCB_ATOM_NONE && found == atoms.end())
            atoms.push_back(atom);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());

    // A window already mapped asks the window manager, which reads the
    // property only when it takes a window on.
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = entry ? 0 : 1; // remove or add the states
    message.data.data32[1] = wanted[0];
    message.data.data32[2] = wanted[1];
    message.data.data32[3] = 1; // from an application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

void setStaysOnTop(QWidget *window, bool onTop)
{
    // Changing the widget's flags would hide and recreate the window; the
    // native window takes the change as it is.
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    window->overrideWindowFlags(flags);
    window->winId();
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

MinimiseRefusal::MinimiseRefusal(QWidget *window) : QObject(window), window(window)
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    // Only where the window manager speaks of allowed actions, minimising
    // among them: elsewhere a missing action says nothing.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (!holds(atomList(connection, root, internAtom(connection, "_NET_SUPPORTED")),
               internAtom(connection, "_NET_WM_ACTION_MINIMIZE")))
        return;
    allowedActions = internAtom(connection, "_NET_WM_ALLOWED_ACTIONS");
    QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
}

MinimiseRefusal::~MinimiseRefusal()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->removeNativeEventFilter(this);
}

bool MinimiseRefusal::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (seen || !window || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notice = static_cast<const xcb_property_notify_event_t *>(message);
    const QWindow *handle = window->windowHandle();
    if (notice->atom != allowedActions || !handle ||
        notice->window != xcb_window_t(handle->winId()))
        return false;
    xcb_connection_t *connection = qtConnection();
    const std::vector<xcb_atom_t> states =
        atomList(connection, notice->window, internAtom(connection, "_NET_WM_STATE"));
    const std::vector<xcb_atom_t> allowed = atomList(connection, notice->window, allowedActions);
    if (holds(states, internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR")) && !allowed.empty() &&
        !holds(allowed, internAtom(connection, "_NET_WM_ACTION_MINIMIZE"))) {
        seen = true;
        emit refusedNow();
    }
    return false;
}
