#include "core/ClipboardMarks.h"

#include <QMimeData>

namespace
{
const QString kOwnFormat = QStringLiteral("application/x-grabnote-own");
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
const QString kHistoryHint = QStringLiteral("CanIncludeInClipboardHistory");
const char *const kSecretMarks[] = {
    "application/x-nspasteboard-concealed-type", "org.nspasteboard.ConcealedType",
    "ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"};
} // namespace

QMimeData *newOwnMimeData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    markAsOwn(data);
    return data;
}

void markAsOwn(QMimeData *data)
{
    data->setData(kOwnFormat, QByteArray("1"));
}

bool isOwnContent(const QStringList &formats)
{
    return formats.contains(kOwnFormat);
}

bool hasSecretMark(const QStringList &formats)
{
    for (const char *concealed : kSecretMarks) {
        if (formats.contains(QLatin1String(concealed)))
            return true;
    }
    return false;
}

QStringList clipboardMarkFormats()
{
    QStringList formats{kOwnFormat, kPasswordManagerHint, kHistoryHint};
    for (const char *concealed : kSecretMarks)
        formats.append(QLatin1String(concealed));
    return formats;
}

QStringList secretHintFormats(const QStringList &formats)
{
    QStringList offered;
    for (const QString &hint : {kPasswordManagerHint, kHistoryHint}) {
        if (formats.contains(hint))
            offered.append(hint);
    }
    return offered;
}

bool isSecretHint(const QString &format, const QByteArray &value)
{
    if (format == kPasswordManagerHint)
        return value.trimmed() == "secret";
    // A 32-bit value of 0: not to be kept in any history.
    if (format == kHistoryHint)
        return value.size() >= 4 && value.left(4) == QByteArray(4, '\0');
    return false;
}
