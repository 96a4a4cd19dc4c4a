/*
 * Chooses the screen area for a stored window rectangle, then keeps the rectangle or fits it
 * inside that area. Each non-empty area is scored by how much of the window it covers, or, when
 * none covers any of it, by the squared distance from the window's centre. The rectangle stays as
 * it is only when its top edge is on that area, half or more of it lies there, and it fits.
 */
#include "core/WindowPlace.h"

#include <algorithm>
#include <limits>

namespace
{

// The product is taken in qint64 so that large areas do not overflow int.
qint64 coverage(const QRect &window, const QRect &area)
{
    const QRect common = window.intersected(area);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The distance is zero when the point is inside. QRect's right() and bottom() are left + width − 1
// and top + height − 1.
qint64 distanceSquared(const QPoint &point, const QRect &area)
{
    const qint64 dx = point.x() < area.left()    ? area.left() - point.x()
                      : point.x() > area.right() ? point.x() - area.right()
                                                 : 0;
    const qint64 dy = point.y() < area.top()      ? area.top() - point.y()
                      : point.y() > area.bottom() ? point.y() - area.bottom()
                                                  : 0;
    return dx * dx + dy * dy;
}

} // namespace

QRect placedOnScreens(const QRect &window, const QList<QRect> &areas)
{
    const QRect *nearest = nullptr;
    qint64 mostCovered = 0;
    qint64 closest = std::numeric_limits<qint64>::max();
    for (const QRect &area : areas) {
        if (area.isEmpty())
            continue;
        const qint64 covered = coverage(window, area);
        const qint64 distance = distanceSquared(window.center(), area);
        // The comparisons are strict, so on a tie the earlier area in the list is kept. Once an
        // area covers any of the window, distance no longer decides.
        if (covered > mostCovered || (mostCovered == 0 && covered == 0 && distance < closest)) {
            nearest = &area;
            mostCovered = covered;
            closest = distance;
        }
    }
    if (!nearest)
        return window;
    const QRect &area = *nearest;
    // Mostly on the screen, its top edge (where it is taken to move it)
    // too: where the user put it.
    const bool reachable = window.top() >= area.top() && window.top() <= area.bottom() &&
                           2 * mostCovered >= qint64(window.width()) * window.height();
    if (reachable && window.width() <= area.width() && window.height() <= area.height())
        return window;
    const int width = std::min(window.width(), area.width());
    const int height = std::min(window.height(), area.height());
    // For example, with the area 0,0 1920×1080 and a window at left 1800 with width 400, the width
    // stays 400 and the left is clamped to 1520.
    const int left = std::clamp(window.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(window.top(), area.top(), area.top() + area.height() - height);
    return {left, top, width, height};
}
