// Laying out lines of text in the editing component: QScintilla's (the
// pane's today) or Scintilla 5's with the program's bidirectional layout,
// as the build chooses (LAYOUT_SCINTILLA5). Each step measures where every
// line of the text ends, with the component's caches off, so that every line
// is laid out again: lines of Latin words, or of Latin and Arabic words,
// with the bidirectional layout off or on (Scintilla 5 only).

#include "bench/BenchMain.h"

#ifdef LAYOUT_SCINTILLA5
#include "Scintilla.h"
#include "ScintillaEditBase.h"
using Editor = ScintillaEditBase;
long send(Editor &editor, unsigned int message, unsigned long w = 0, long l = 0)
{
    return long(editor.send(message, uptr_t(w), sptr_t(l)));
}
#else
#include <Qsci/qsciscintillabase.h>
using Editor = QsciScintillaBase;
// The messages, as QScintilla names them.
#define MESSAGE(name) constexpr auto name = QsciScintillaBase::name;
MESSAGE(SCI_SETCODEPAGE)
MESSAGE(SC_CP_UTF8)
MESSAGE(SCI_SETLAYOUTCACHE)
MESSAGE(SC_CACHE_NONE)
MESSAGE(SCI_SETPOSITIONCACHE)
MESSAGE(SCI_SETTEXT)
MESSAGE(SCI_GETLINECOUNT)
MESSAGE(SCI_POINTXFROMPOSITION)
MESSAGE(SCI_GETLINEENDPOSITION)
#undef MESSAGE
long send(Editor &editor, unsigned int message, unsigned long w = 0, long l = 0)
{
    return editor.SendScintilla(message, w, l);
}
#endif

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
#ifdef LAYOUT_SCINTILLA5
    send(editor, SCI_SETBIDIRECTIONAL, bidirectional ? SC_BIDIRECTIONAL_L2R : 0);
#else
    if (bidirectional) {
        bench.SkipWithError("QScintilla has no bidirectional layout");
        return;
    }
#endif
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
