#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a dialog of the given outer size stands when it opens: centred over
// the main window's outer bounds when the main window is shown, otherwise
// on the screen. Each half is an integer halving that truncates towards
// zero.
inline QPoint centredPosition(const QRect &mainBounds, bool mainVisible, const QRect &screen,
                              const QSize &size)
{
    if (mainVisible)
        return {mainBounds.left() + mainBounds.width() / 2 - size.width() / 2,
                mainBounds.top() + mainBounds.height() / 2 - size.height() / 2};
    return {screen.left() + screen.width() / 2 - size.width() / 2,
            screen.top() + screen.height() / 2 - size.height() / 2};
}
