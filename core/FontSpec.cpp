#include "core/FontSpec.h"

#include "core/IntegerText.h"

#include <QStringList>

QString FontToSpec(const FontSpec &font)
{
    QString style;
    if (font.Bold)
        style += QStringLiteral("Bold");
    if (font.Italic)
        style += QStringLiteral(" Italic");
    if (font.Underline)
        style += QStringLiteral(" Underline");
    if (font.StrikeOut)
        style += QStringLiteral(" Strikeout");
    const QChar sep = FontSpec::Separator;
    return font.Name + sep + QString::number(font.Size) + sep + style + sep +
           QString::number(font.Color) + sep + QString::number(font.Background) + sep + sep;
}

bool SpecToFont(const QString &fontSpec, FontSpec &font, QString &error)
{
    // The last character closes the font fontSpec and is never looked at.
    QStringList fields{QString()};
    for (qsizetype i = 0; i + 1 < fontSpec.size() && fields.size() <= 5; ++i) {
        if (fontSpec[i] == FontSpec::Separator)
            fields.append(QString());
        else
            fields.last().append(fontSpec[i]);
    }
    while (fields.size() < 5)
        fields.append(QString());

    FontSpec result;
    result.Name = fields[0];
    qint32 *integers[] = {&result.Size, &result.Color, &result.Background};
    const int integerFields[] = {1, 3, 4};
    for (int k = 0; k < 3; ++k) {
        const QString &field = fields[integerFields[k]];
        const std::optional<qint32> value = parseInteger(field);
        if (!value) {
            error = QStringLiteral("'%1' is not a valid integer value").arg(field);
            return false;
        }
        *integers[k] = *value;
    }
    const QString &style = fields[2];
    result.Bold = style.contains(QStringLiteral("Bold"));
    result.Italic = style.contains(QStringLiteral("Italic"));
    result.Underline = style.contains(QStringLiteral("Underline"));
    result.StrikeOut = style.contains(QStringLiteral("Strikeout"));
    font = result;
    return true;
}
