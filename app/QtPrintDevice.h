#pragma once

#include "core/PrinterTextFile.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <memory>

// A print job on a printer of the system's print service: QPainter on a
// QPrinter, the font "MS Sans Serif" at 8 points (the system's sans face
// where it is missing) in black. While the printer takes a page or the
// document, pending events are processed, so that the program goes on
// capturing during a long print; a second print meanwhile fails with
// "Printing in progress".
class QtPrintDevice : public PrintDevice
{
public:
    // printerName: empty when the system has no default printer.
    explicit QtPrintDevice(const QString &printerName);
    ~QtPrintDevice() override;

    void beginDocument() override;
    int pageWidth() const override;
    int pageHeight() const override;
    int textHeight() const override;
    int averageCharWidth() const override;
    QSize extent(QStringView text) override;
    void draw(int x, int y, QStringView text) override;
    void newPage() override;
    void endDocument() override;

private:
    void finish();

    QString printerName;
    QPrinter printer;
    QPainter painter;
    std::unique_ptr<QFontMetrics> metrics;
    bool printing = false;
};
