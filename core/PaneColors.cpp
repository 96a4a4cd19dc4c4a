#include "core/PaneColors.h"

#include "core/FontSpec.h"

#include <algorithm>
#include <cmath>

namespace
{

// The theme's counterpart of each system colour, by its index.
QPalette::ColorRole systemColorRole(int index)
{
    switch (index) {
    case 5: // window
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 7:  // menu text
    case 19: // inactive caption text
        return QPalette::WindowText;
    case 9:  // caption text
    case 14: // highlight text
        return QPalette::HighlightedText;
    case 2:  // active caption
    case 13: // highlight
    case 27: // active caption gradient
    case 29: // menu highlight
        return QPalette::Highlight;
    case 15: // button face
        return QPalette::Button;
    case 18: // button text
        return QPalette::ButtonText;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 20: // button highlight
        return QPalette::Light;
    case 22: // 3-D light
        return QPalette::Midlight;
    case 0:  // scroll bar
    case 3:  // inactive caption
    case 12: // application workspace
    case 16: // button shadow
    case 28: // inactive caption gradient
        return QPalette::Mid;
    case 6:  // window frame
    case 21: // 3-D dark shadow
        return QPalette::Shadow;
    case 23: // tool tip text
        return QPalette::ToolTipText;
    case 24: // tool tip background
        return QPalette::ToolTipBase;
    case 26: // hot-tracked item
        return QPalette::Link;
    default: // desktop, menu, borders, menu bar
        return QPalette::Window;
    }
}

} // namespace

QColor resolveColor(qint32 value, const QPalette &theme)
{
    if (ColorValue::isSystem(value))
        return theme.color(systemColorRole(ColorValue::systemIndex(value)));
    return QColor(ColorValue::toRgb(value));
}

namespace
{

double relativeLuminance(const QColor &color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &wanted, const QColor &background, double ratio)
{
    const bool lighter = relativeLuminance(background) < 0.18;
    QColor color = wanted.toHsl();
    for (int step = 0; step <= 100 && contrastRatio(color, background) < ratio; ++step) {
        const float lightness = lighter ? std::min(1.0f, color.lightnessF() + 0.01f)
                                        : std::max(0.0f, color.lightnessF() - 0.01f);
        color.setHslF(color.hslHueF(), color.hslSaturationF(), lightness);
    }
    return color.toRgb();
}
