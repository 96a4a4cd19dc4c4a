// Laying out a long print-out: 100,000 lines of the pane on a device that
// measures text with a real font but draws nothing.

#include "core/PrinterTextFile.h"

#include "bench/BenchMain.h"
#include <QApplication>
#include <QFontMetrics>

#include <benchmark/benchmark.h>

namespace
{

class MeasuringDevice : public PrintDevice
{
public:
    MeasuringDevice() : metrics(QFont(QStringLiteral("DejaVu Sans"), 8)) {}
    void beginDocument() override {}
    // A4 at 600 dots per inch, the printable area of a common laser printer.
    int pageWidth() const override { return 4760; }
    int pageHeight() const override { return 6814; }
    int textHeight() const override { return metrics.height(); }
    int averageCharWidth() const override { return metrics.averageCharWidth(); }
    QSize extent(QStringView text) override
    {
        return {metrics.horizontalAdvance(text.toString()), metrics.height()};
    }
    void draw(int, int, QStringView) override {}
    void newPage() override { ++pages; }
    void endDocument() override {}

    QFontMetrics metrics;
    int pages = 0;
};

void BM_PrintLayout(benchmark::State &bench)
{
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines.append(QStringLiteral("Ligne %1 d'un texte copié\tavec une tabulation").arg(i));
    for (auto _ : bench) {
        MeasuringDevice device;
        printLines(device, lines);
        benchmark::DoNotOptimize(device.pages);
    }
    bench.SetItemsProcessed(bench.iterations() * lines.size());
}
BENCHMARK(BM_PrintLayout)->Unit(benchmark::kMillisecond);

} // namespace

GRABNOTE_BENCHMARK_MAIN()
