#include "components/hkClipboardMonitor/ClipboardSource.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QtClipboardSource::QtClipboardSource(QObject *parent, QClipboard *clipboard)
    : ClipboardSource(parent), clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    // The clipboard proper: the X11 primary selection follows every mouse
    // selection and is no copy.
    connect(this->clipboard, &QClipboard::dataChanged, this, [this] { noteChange(listening); });
}

QStringList QtClipboardSource::formats() const
{
    const QMimeData *data = clipboard->mimeData();
    return data ? data->formats() : QStringList();
}

void QtClipboardSource::read(const QString &format, ReadDone done)
{
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasFormat(format)) {
        done(std::nullopt);
        return;
    }
    // Plain text goes through the toolkit's own text conversion, which
    // knows the X11 text targets and their encodings.
    if (format == QLatin1String("text/plain"))
        done(data->text().toUtf8());
    else
        done(data->data(format));
}

void QtClipboardSource::setListening(bool value)
{
    listening = value;
}
