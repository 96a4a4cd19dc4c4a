// One capture into panes of growing size: what it costs should depend on
// the capture, not on the pane.

#include "Capture.h"
#include "MainState.h"
#include "TextPane.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace
{

QString textOfSize(qsizetype bytes)
{
    const QString line =
        QStringLiteral("Une ligne de texte copiée, comme tant d'autres : 0123456789\r\n");
    QString text;
    text.reserve(bytes + line.size());
    while (text.size() < bytes)
        text += line;
    return text;
}

// Arguments: pane size in MB, then 0 to append or 1 to insert at the start.
void BM_Capture(benchmark::State &bench)
{
    TextPane pane;
    pane.setText(textOfSize(bench.range(0) * 1024 * 1024));
    MainState state;
    state.InsertAtStart = std::uint8_t(bench.range(1));
    int n = 0;
    for (auto _ : bench)
        insertCapture(state, pane,
                      QStringLiteral("Texte copié numéro %1\nsur deux lignes").arg(++n));
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_Capture)->ArgsProduct({{0, 1, 10, 50}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
