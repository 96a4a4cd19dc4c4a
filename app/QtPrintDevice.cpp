/*
 * Prints text through QPrinter and QPainter. beginDocument checks and opens the printer, then sets
 * the font and pen and builds the metrics that every measuring and drawing call uses, so it must
 * come first. endDocument closes the job, or else the destructor's finish does. The file-wide busy
 * flag allows one job across all devices, while printing tells whether this device owns it.
 */
#include "app/QtPrintDevice.h"

#include <QCoreApplication>
#include <QPrinterInfo>

namespace
{
bool busy = false; // a print job of the program is under way
}

QtPrintDevice::QtPrintDevice(const QString &printerName)
    : printerName(printerName), printer(QPrinter::HighResolution)
{
}

QtPrintDevice::~QtPrintDevice()
{
    finish();
}

void QtPrintDevice::beginDocument()
{
    if (busy)
        throw PrinterError{QStringLiteral("Printing in progress")};
    if (printerName.isEmpty())
        throw PrinterError{QStringLiteral("There is no default printer currently selected")};
    // A printer that the print service no longer knows cannot be opened.
    if (!QPrinterInfo::availablePrinterNames().contains(printerName))
        throw PrinterError{QStringLiteral("Printer selected is not valid")};
    printer.setPrinterName(printerName);
    printer.setDocName(QString());
    if (!printer.isValid() || !painter.begin(&printer))
        throw PrinterError{QStringLiteral("Printer selected is not valid")};
    busy = printing = true;

    QFont font(QStringLiteral("MS Sans Serif"), 8);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    // Paper is white whatever the desktop's colours: ink is black.
    painter.setPen(Qt::black);
    metrics = std::make_unique<QFontMetrics>(font, &printer);
}

int QtPrintDevice::pageWidth() const
{
    return printer.width();
}

int QtPrintDevice::pageHeight() const
{
    return printer.height();
}

int QtPrintDevice::textHeight() const
{
    return metrics->height();
}

int QtPrintDevice::averageCharWidth() const
{
    return metrics->averageCharWidth();
}

QSize QtPrintDevice::extent(QStringView text)
{
    return {metrics->horizontalAdvance(text.toString()), metrics->height()};
}

void QtPrintDevice::draw(int x, int y, QStringView text)
{
    // y is the line's top and the baseline lies an ascent below, so with an ascent of 30, draw(0,
    // 100) writes at y 130.
    painter.drawText(QPoint(x, y + metrics->ascent()), text.toString());
}

void QtPrintDevice::newPage()
{
    const bool taken = printer.newPage();
    QCoreApplication::processEvents();
    if (!taken)
        throw PrinterOutputError();
}

void QtPrintDevice::endDocument()
{
    const bool ended = painter.end();
    busy = printing = false;
    QCoreApplication::processEvents();
    if (!ended)
        throw PrinterOutputError();
}

void QtPrintDevice::finish()
{
    // A device that never began, or has already ended, leaves the shared flag alone.
    if (!printing)
        return;
    if (painter.isActive())
        painter.end();
    busy = printing = false;
}
