#pragma once

#include <QRgb>
#include <QString>

// Colour values as the settings file keeps them: 0x00BBGGRR, or a system
// colour (top byte 0x80, the low byte naming the colour), which follows the
// desktop's theme and reads negative as a decimal.
namespace ColorValue
{
constexpr qint32 WindowText = qint32(0x80000008); // text of a window or a pane
constexpr qint32 Window = qint32(0x80000005);     // background of a window or a pane
inline bool isSystem(qint32 value)
{
    return (quint32(value) >> 24) == 0x80;
}
inline int systemIndex(qint32 value)
{
    return int(quint32(value) & 0xFF);
}
inline QRgb toRgb(qint32 value)
{
    const auto v = quint32(value);
    return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
inline qint32 fromRgb(QRgb rgb)
{
    return qint32(quint32(qRed(rgb)) | quint32(qGreen(rgb)) << 8 | quint32(qBlue(rgb)) << 16);
}
} // namespace ColorValue

// The pane's font and colours, as the one-line font spec of the settings
// file holds them: five fields, each closed by the separator, and one more
// separator at the end.
struct FontSpec {
    // What byte 0x95 of the settings file reads as.
    static constexpr QChar Separator = QChar(0x2022);

    QString Name = QStringLiteral("MS Sans Serif");
    int Size = 8; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    qint32 Color = ColorValue::WindowText;
    qint32 Background = ColorValue::Window;
};

QString FontToSpec(const FontSpec &font);

// Reads a font spec. Returns false, with the message to show in error, when
// the size or a colour is not an integer.
bool SpecToFont(const QString &fontSpec, FontSpec &font, QString &error);
