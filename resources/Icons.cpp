#include "resources/Icons.h"

QList<QIcon> loadImageList()
{
    static const char *const files[] = {
        "00-new",
        "01-copy",
        "02-cut",
        "03-paste",
        "04-select-all",
        "05-find",
        "06-copy-selection",
        "07-wrap",
        "08-insert-at-start",
        "09-on-top",
        "10-auto-save",
        "11-save-as",
        "12-save",
        "13-font",
        "14-background-colour",
        "15-toolbar-position",
        "16-help",
        "17-about",
        "18-capture-off",
        "19-capture-on",
        "20-print",
    };
    QList<QIcon> images;
    for (const char *file : files)
        images.append(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))));
    return images;
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/icons/grabnote.svg"));
}

QIcon captureOffIcon()
{
    return QIcon(QStringLiteral(":/icons/grabnote-off.svg"));
}
