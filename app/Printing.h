#pragma once

#include "core/PrinterTextFile.h"

#include <QString>
#include <QStringList>
#include <memory>

// The system's printers, from a module of the program's own
// (grabnote-printing.so) loaded when the program first prints: Qt's printing
// library stays out of the program's memory until the user prints, which
// most runs never do. The module is looked for in the given folders, in
// order; it stays loaded once found.
class Printing
{
public:
    explicit Printing(QStringList folders = programFolders());

    // Beside the program (a build, or a copy carried on a stick), then where
    // an installed program keeps it: <program folder>/../lib/grabnote.
    static QStringList programFolders();
    static const char *const ModuleName;

    // The system's default printer; empty when there is none.
    QString defaultPrinterName();
    // A print job on the named printer (empty: none).
    std::unique_ptr<PrintDevice> makePrinter(const QString &printerName);

    // Loads the module if it is not yet; throws PrinterError (in French)
    // when it cannot be. Both calls above load it.
    void load();
    bool loaded() const { return makeDevice != nullptr; }

private:
    QStringList folders;
    void (*defaultName)(QString *) = nullptr;
    PrintDevice *(*makeDevice)(const QString *) = nullptr;
};
