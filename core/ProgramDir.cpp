#include "core/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString findProgramDir()
{
    return findProgramDir(QCoreApplication::applicationDirPath());
}

QString findProgramDir(const QString &programFolder)
{
    QString dir = programFolder;
    const bool installed = QFileInfo(installedDataDir(programFolder)).isDir();
    if (installed || !QFileInfo(dir).isWritable()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dir);
    }
    return QDir(dir).absolutePath() + QLatin1Char('/');
}

QString installedDataDir(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/grabnote"));
}

QString helpPagePath()
{
    const QString name = QStringLiteral("Grabnote.html");
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString candidates[] = {QDir::current().absoluteFilePath(name),
                                  QDir(programFolder).absoluteFilePath(name),
                                  QDir(installedDataDir(programFolder)).absoluteFilePath(name)};
    for (const QString &page : candidates) {
        if (QFileInfo::exists(page))
            return page;
    }
    return candidates[1];
}
