#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

// What printing needs of a printer: one document of pages, the page's
// printable size and the font's measures in device units (its dots), and
// drawing a run of text with its top-left corner at a point.
class PrintDevice
{
public:
    virtual ~PrintDevice() = default;
    // Start the print job and its first page. Throw PrinterError when there
    // is no usable printer.
    virtual void beginDocument() = 0;
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    virtual int textHeight() const = 0; // full height of a character
    virtual int averageCharWidth() const = 0;
    virtual QSize extent(QStringView text) = 0;
    virtual void draw(int x, int y, QStringView text) = 0;
    // Finish the page and start the next; the document ends the last one.
    // Throw PrinterOutputError when the printer does not take them.
    virtual void newPage() = 0;
    virtual void endDocument() = 0;
};

// The printer could not be used: the message says why.
struct PrinterError {
    QString message;
};

// The printer stopped taking what was sent to it.
struct PrinterOutputError {
};

// A text channel to a printer that lays the written characters out on
// pages: written text gathers in a buffer of 128 characters, laid out when
// it is full and at every line end. A run of text goes on along the line
// and is broken after the last character that fits; TAB moves to the next
// stop (every 8 average character widths), LF starts a line, FF a page, CR
// does nothing.
class PrinterTextFile
{
public:
    static constexpr int kBufferSize = 128;

    explicit PrinterTextFile(PrintDevice &device) : device(device) {}

    void open();
    void write(QStringView text);
    void endLine();
    void close();

private:
    void flush();
    void drawRun(QStringView run);
    void newLine();
    void newPage();

    PrintDevice &device;
    QString buffer;
    int width = 0;  // W
    int height = 0; // H
    int x = 0;
    int y = 0;
    int h = 0; // height of the printed line under way, 0 before anything is drawn on it
};

// Prints the lines on the device: a first blank line, then each line after
// one space. The job is ended also when writing fails.
void printLines(PrintDevice &device, const QStringList &lines);
