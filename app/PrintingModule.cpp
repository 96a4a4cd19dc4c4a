// The module the program loads when it first prints (see Printing.h): the
// system's printers through Qt's printing library, which only this module
// links to.

#include "app/QtPrintDevice.h"

#include <QPrinterInfo>

extern "C" Q_DECL_EXPORT void grabnoteDefaultPrinterName(QString *name)
{
    *name = QPrinterInfo::defaultPrinterName();
}

extern "C" Q_DECL_EXPORT PrintDevice *grabnoteMakePrinter(const QString *printerName)
{
    return new QtPrintDevice(*printerName);
}
