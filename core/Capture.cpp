#include "core/Capture.h"

#include "core/MainState.h"
#include "core/TextEncoding.h"
#include "core/TextFile.h"

#include <QFileInfo>

std::optional<QByteArray> insertCapture(MainState &state, CapturePane &pane,
                                        const QByteArray &copied, bool besideUser)
{
    if (copied == state.LastCaptured || state.CaptureOff)
        return std::nullopt;
    state.LastCaptured = copied;

    const QByteArray joint = pane.byteLength() > 0 ? state.Separator.toUtf8() : QByteArray();
    const bool atStart = state.InsertAtStart == 1;
    const QByteArray inserted = atStart ? copied + joint : joint + copied;
    if (besideUser) {
        pane.insertAside(inserted, atStart);
    } else if (atStart) {
        pane.insertAtStart(inserted);
        pane.selectBytes(0, copied.size());
        pane.showFromByte(0);
    } else {
        const qsizetype n = pane.byteLength();
        pane.insertAtEnd(inserted);
        pane.selectBytes(n, n + inserted.size());
        pane.showFromByte(n + joint.size());
    }
    return inserted;
}

QString separatorFromFile(const QString &path)
{
    const LoadedText file = readTextFile(path);
    if (file.status != LoadedText::Loaded)
        return QStringLiteral("\r\n\r\n");
    return "\r\n" + firstLine(file.text) + "\r\n";
}

QString droppedFileList(const QStringList &paths)
{
    QStringList names;
    names.reserve(paths.size());
    for (const QString &path : paths) {
        // Linux allows line ends in names: each name keeps to its one line.
        QString name = QFileInfo(path).fileName();
        names.append(name.replace(u'\r', u'?').replace(u'\n', u'?'));
    }
    return names.join(QStringLiteral("\r\n"));
}
