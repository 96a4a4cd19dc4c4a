/*
 * Marks the program's own clipboard writes with a private format, and recognises content that
 * password managers or the system flag as not to be captured.
 */
#include "OwnClipboard.h"

#include <QMimeData>

namespace
{
const QString kOwnFormat = QStringLiteral("application/x-grabnote-own");
}

QMimeData *newOwnMimeData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(kOwnFormat, QByteArray("1"));
    return data;
}

bool isOwnMimeData(const QMimeData *data)
{
    // Only the format's presence counts; its value is not read.
    return data && data->hasFormat(kOwnFormat);
}

bool isMarkedSecret(const QMimeData *data)
{
    if (!data)
        return false;
    // Asked only when offered: each request goes to the clipboard's owner.
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    if (data->hasFormat(hint) && data->data(hint).trimmed() == "secret")
        return true;
    for (const char *concealed :
         {"application/x-nspasteboard-concealed-type", "org.nspasteboard.ConcealedType",
          "ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"}) {
        if (data->hasFormat(QLatin1String(concealed)))
            return true;
    }
    // A 32-bit value of 0: not to be kept in any history.
    const QString history = QStringLiteral("CanIncludeInClipboardHistory");
    // A present history format decides on its own: four zero bytes at the start mean secret, and
    // anything shorter or different means not.
    if (data->hasFormat(history)) {
        const QByteArray value = data->data(history);
        return value.size() >= 4 && value.left(4) == QByteArray(4, '\0');
    }
    return false;
}
