#include "core/PrinterTextFile.h"

void PrinterTextFile::open()
{
    device.beginDocument();
    width = device.pageWidth();
    height = device.pageHeight();
    x = y = h = 0;
    buffer.clear();
    buffer.reserve(kBufferSize);
}

void PrinterTextFile::write(QStringView text)
{
    while (!text.isEmpty()) {
        qsizetype take = qMin(kBufferSize - buffer.size(), text.size());
        // A character outside the BMP (two units) is never split between
        // two buffers: it waits for the next one.
        if (take < text.size() && text[take - 1].isHighSurrogate() && text[take].isLowSurrogate())
            --take;
        buffer.append(text.left(take));
        text = text.mid(take);
        // Full, or as full as it gets.
        if (!text.isEmpty() || buffer.size() == kBufferSize)
            flush();
    }
}

void PrinterTextFile::endLine()
{
    write(u"\r\n");
    flush();
}

void PrinterTextFile::close()
{
    flush();
    device.endDocument();
}

void PrinterTextFile::flush()
{
    // Taken out first: a failure half-way does not lay it out twice.
    QString pending;
    pending.reserve(kBufferSize);
    pending.swap(buffer);
    const QStringView text(pending);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar();
        const bool control = c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
        if (i < text.size() && !control)
            continue;
        drawRun(text.mid(runStart, i - runStart));
        runStart = i + 1;
        if (c == u'\t') {
            const int t = 8 * device.averageCharWidth();
            if (t > 0)
                x = x + t - ((x + t + 1) % t) + 1;
            if (x > width)
                newLine();
        } else if (c == u'\n') {
            newLine();
        } else if (c == u'\f') {
            newPage();
        }
    }
}

void PrinterTextFile::drawRun(QStringView run)
{
    if (run.isEmpty())
        return;
    for (;;) {
        qsizetype taken = run.size();
        QSize size = device.extent(run);
        while (taken > 0 && x + size.width() > width) {
            // Give back the last character, a surrogate pair as one.
            --taken;
            if (taken > 0 && run[taken].isLowSurrogate() && run[taken - 1].isHighSurrogate())
                --taken;
            size = device.extent(run.left(taken));
        }
        if (taken == 0 && x == 0) {
            // Not even one character fits on an empty line: it stands alone
            // on its line rather than never being placed.
            taken = run[0].isHighSurrogate() && run.size() > 1 && run[1].isLowSurrogate() ? 2 : 1;
            size = device.extent(run.left(taken));
        }
        if (size.height() > h)
            h = size.height() + 2;
        device.draw(x, y, run.left(taken));
        if (taken == run.size()) {
            x += size.width();
            return;
        }
        newLine();
        run = run.mid(taken);
    }
}

void PrinterTextFile::newLine()
{
    x = 0;
    y += h != 0 ? h : device.textHeight();
    if (y > height - 2 * h)
        newPage();
    h = 0;
}

void PrinterTextFile::newPage()
{
    x = 0;
    y = 0;
    device.newPage();
}

void printLines(PrintDevice &device, const QStringList &lines)
{
    PrinterTextFile out(device);
    out.open();
    try {
        out.write(u" ");
        out.endLine();
        for (const QString &line : lines) {
            out.write(u" ");
            out.write(line);
            out.endLine();
        }
    } catch (...) {
        // The job ends with what was already drawn; the first failure counts.
        try {
            out.close();
        } catch (...) {
        }
        throw;
    }
    out.close();
}
