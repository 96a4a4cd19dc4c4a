#pragma once

#include <QColor>
#include <QPalette>

// The colour a colour value (ColorValue) stands for: an ordinary colour as
// it is, a system colour as the theme's counterpart.
QColor resolveColor(qint32 value, const QPalette &theme);
