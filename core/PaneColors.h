#pragma once

#include <QColor>
#include <QPalette>

// The colour a colour value (ColorValue) stands for: an ordinary colour as
// it is, a system colour as the theme's counterpart.
QColor resolveColor(qint32 value, const QPalette &theme);

// The contrast of two colours as readers' guidelines count it (WCAG 2):
// from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// The colour itself when it reads on this background with at least this
// contrast; otherwise the same hue made lighter (on a dark background) or
// darker (on a light one) until it does.
QColor readableOn(const QColor &wanted, const QColor &background, double ratio = 4.5);
