#pragma once

// What every client of the X display here needs: a connection with its
// screen's root window, atoms by name, and windows of its own that nobody
// sees.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct XcbDisplay {
    xcb_connection_t *connection = nullptr; // null when there is no display
    xcb_window_t root = XCB_NONE;
};

// Connects to the display named by DISPLAY.
inline XcbDisplay connectToDisplay()
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screen.rem > 1; ++i)
        xcb_screen_next(&screen);
    return {c, screen.data->root};
}

// The atom of that name, made when it does not exist yet.
inline xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// A window of 1 x 1 pixels that takes no input and is never shown, told of
// the given events.
inline xcb_window_t unseenWindow(xcb_connection_t *c, xcb_window_t root, std::uint32_t events)
{
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return window;
}
