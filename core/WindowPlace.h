#pragma once

#include <QList>
#include <QRect>

// Where a window stored at this place and size shows on these screens
// (their areas left free by panels). On the nearest one (the one it covers
// most, else the one closest to its centre) it stays where it is when that
// screen shows most of it and its top edge; otherwise it is moved in whole
// onto that screen. It is shrunk only where it is larger than the screen.
// No screens: the place as it is.
QRect placedOnScreens(const QRect &window, const QList<QRect> &areas);
