#pragma once

#include <QObject>
#include <functional>

// The events the program's components raise. An event is a handler bound
// to its receiver; the component tests that one is assigned before calling
// it and passes itself as Sender.

using TNotifyEvent = std::function<void(QObject *Sender)>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The keys and buttons held during a mouse event.
enum TShiftFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
using TShiftState = int; // a set of TShiftFlag

using TMouseEvent =
    std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;
