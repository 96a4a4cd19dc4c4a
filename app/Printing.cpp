/*
 * Finds and loads the printing module on first use and keeps two entry points from it.
 * defaultPrinterName and makePrinter each call load first, so a missing module throws PrinterError
 * before either pointer is called.
 */
#include "app/Printing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

const char *const Printing::ModuleName = "grabnote-printing.so";

Printing::Printing(QStringList folders) : folders(std::move(folders)) {}

QStringList Printing::programFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // For /opt/g/bin this gives /opt/g/bin and /opt/g/lib/grabnote.
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../lib/grabnote"))};
}

void Printing::load()
{
    if (loaded())
        return;
    QString failure;
    for (const QString &folder : std::as_const(folders)) {
        const QString path = QDir(folder).absoluteFilePath(QLatin1String(ModuleName));
        if (!QFileInfo::exists(path))
            continue;
        QLibrary module(path);
        auto name =
            reinterpret_cast<void (*)(QString *)>(module.resolve("grabnoteDefaultPrinterName"));
        auto make = reinterpret_cast<PrintDevice *(*)(const QString *)>(
            module.resolve("grabnoteMakePrinter"));
        if (name && make) {
            // Never unloaded: the print jobs it makes run its code.
            defaultName = name;
            makeDevice = make;
            return;
        }
        // A module lacking either entry point leaves its error here, and the search goes on. An
        // empty failure after the loop means that no folder held the file at all.
        failure = module.errorString();
    }
    if (failure.isEmpty())
        throw PrinterError{
            QStringLiteral("Impossible d'imprimer : le module d'impression de Grabnote "
                           "(%1) est introuvable")
                .arg(QLatin1String(ModuleName))};
    throw PrinterError{
        QStringLiteral(
            "Impossible d'imprimer : le module d'impression de Grabnote ne se charge pas : %1")
            .arg(failure)};
}

QString Printing::defaultPrinterName()
{
    load();
    QString name;
    defaultName(&name);
    return name;
}

std::unique_ptr<PrintDevice> Printing::makePrinter(const QString &printerName)
{
    load();
    // The caller owns the device the module made.
    return std::unique_ptr<PrintDevice>(makeDevice(&printerName));
}
