// Laying out lines of text in the pane's editing component, Scintilla 5
// with the program's bidirectional layout. Each step measures where every
// line of the text ends, with the component's caches off, so that every line
// is laid out again: lines of Latin words, or of Latin and Arabic words,
// with the bidirectional layout off or on.

#include "bench/BenchMain.h"

#include "Scintilla.h"
#include "ScintillaEditBase.h"
using Editor = ScintillaEditBase;
long send(Editor &editor, unsigned int message, unsigned long w = 0, long l = 0)
{
    return long(editor.send(message, uptr_t(w), sptr_t(l)));
}

namespace
{

// 1,000 lines of about 100 characters: Latin words, or Latin words with
// every other one Arabic.
QByteArray lines(bool arabic)
{
    const QStringList latin = {"capture", "of", "the", "clipboard", "text", "kept", "in", "order"};
    const QStringList other = {u"نص"_qs, u"الحافظة"_qs, u"محفوظ"_qs, u"بالترتيب"_qs};
    QString text;
    for (int line = 0; line < 1000; ++line) {
        QString row;
        for (int word = 0; row.size() < 100; ++word)
            row += (arabic && word % 2 ? other[(line + word) % other.size()]
                                       : latin[(line + word) % latin.size()]) +
                   ' ';
        text += row + "\r\n";
    }
    return text.toUtf8();
}

void BM_LayOutLines(benchmark::State &bench)
{
    const bool arabic = bench.range(0) != 0;
    const bool bidirectional = bench.range(1) != 0;
    Editor editor;
    editor.resize(800, 600);
    send(editor, SCI_SETCODEPAGE, SC_CP_UTF8);
    send(editor, SCI_SETLAYOUTCACHE, SC_CACHE_NONE);
    send(editor, SCI_SETPOSITIONCACHE, 0);
    send(editor, SCI_SETBIDIRECTIONAL, bidirectional ? SC_BIDIRECTIONAL_L2R : 0);
    const QByteArray text = lines(arabic);
    send(editor, SCI_SETTEXT, 0, long(text.constData()));
    const long count = send(editor, SCI_GETLINECOUNT);
    for (auto _ : bench) {
        long sum = 0;
        for (long line = 0; line < count; ++line)
            sum +=
                send(editor, SCI_POINTXFROMPOSITION, 0, send(editor, SCI_GETLINEENDPOSITION, line));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LayOutLines)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

GRABNOTE_BENCHMARK_MAIN()
