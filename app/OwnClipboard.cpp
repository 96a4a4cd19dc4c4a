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
    return data && data->hasFormat(kOwnFormat);
}
