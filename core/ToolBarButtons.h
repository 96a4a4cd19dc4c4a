#pragma once

#include "core/Commands.h"

#include <array>

// One button of the main window's tool bar. It shows the action of a menu
// item of the pane's menu: its command, with the hint and image given here.
struct ToolBarButton {
    int number;       // the button "Butt" + number
    Command command;  // the menu item it shows
    const char *hint; // also its caption in the customisation list
    int image;        // index into the image list
};

// The tool bar's twenty buttons in their order on the bar: Butt20, the
// capture switch, stands seventh. Butt1 to Butt19 can be hidden by the user
// and are listed, by number, in the customisation dialog; Butt20 always
// shows, with the image and hint of its state.
extern const std::array<ToolBarButton, 20> kToolBarButtons;

// The capture switch's hint and image while capture is on and while it is
// off.
struct CaptureSwitchFace {
    const char *hint;
    int image;
};
inline constexpr CaptureSwitchFace kCaptureOnFace = {"Désactiver", 18};
inline constexpr CaptureSwitchFace kCaptureOffFace = {"Activer", 19};

// The button "Butt" + number, 1 to 20.
const ToolBarButton &toolBarButton(int number);
