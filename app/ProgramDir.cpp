/*
 * Chooses the folder for the program's files from where the executable sits.
 */
#include "ProgramDir.h"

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
    // An installed program, with share/grabnote beside its folder (/usr/bin gives
    // /usr/share/grabnote), keeps its files in the user's data folder even when its own folder is
    // writable.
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
