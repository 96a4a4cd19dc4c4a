#include "core/Capture.h"

#include "core/MainState.h"
#include "core/TextEncoding.h"
#include "core/TextFile.h"

#include <QFileInfo>

std::optional<QString> insertCapture(MainState &state, CapturePane &pane,
                                     const QString &clipboardText, bool besideUser)
{
    const QString text = toCrLf(clipboardText);
    if (text == state.LastCaptured || state.CaptureOff)
        return std::nullopt;
    state.LastCaptured = text;

    const QString joint = pane.textLength() > 0 ? state.Separator : QString();
    if (besideUser) {
        const bool atStart = state.InsertAtStart == 1;
        const QString inserted = atStart ? text + joint : joint + text;
        pane.insertAside(inserted, atStart);
        return inserted;
    }
    if (state.InsertAtStart == 1) {
        pane.insertAtStart(text + joint);
        pane.select(0, text.size());
        pane.showFrom(0);
        return text + joint;
    }
    const qsizetype n = pane.textLength();
    pane.insertAtEnd(joint + text);
    pane.select(n, joint.size() + text.size());
    pane.showFrom(n + joint.size());
    return joint + text;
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
