// What the program does often or with much text: one capture, saving,
// loading the capture file at start, find, the settings file.

#include "app/CaptureAnnouncer.h"
#include "app/Grabnote1.h"
#include "app/TextPane.h"
#include "app/TextPaneAccessible.h"
#include "core/CaptureFileLoader.h"
#include "core/CaptureFileStore.h"
#include "core/ClipboardCapture.h"
#include "core/MainState.h"
#include "core/SettingsFile.h"
#include "core/TextFile.h"
#include "core/TextSearch.h"

#include "bench/BenchMain.h"
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <benchmark/benchmark.h>
#include <functional>

namespace
{

constexpr qsizetype kMB = 1024 * 1024;

// Copied text as it piles up: lines of words, accents, a blank line between.
QString textOfSize(qsizetype size)
{
    const QString line =
        QStringLiteral("Une ligne de texte copiée, comme tant d'autres : 0123456789\r\n");
    QString text;
    text.reserve(size + line.size());
    for (int n = 0; text.size() < size; ++n)
        text += n % 5 == 4 ? QStringLiteral("\r\n") : line;
    return text;
}

// The capture file in dir, of that many MB (none for 0); its path.
QString writeCaptureFile(const QTemporaryDir &dir, qsizetype megabytes)
{
    const QString path = dir.filePath("Grab_All.txt");
    QFile::remove(path);
    if (megabytes > 0)
        writeTextFile(path, textOfSize(megabytes * kMB));
    return path;
}

// One capture as the window takes it: the text joined to the pane, then
// auto-save. Arguments: the pane's size in MB, then 0 to append or 1 to
// insert at the start.
void BM_Capture(benchmark::State &bench)
{
    QTemporaryDir dir;
    writeCaptureFile(dir, bench.range(0));
    TForm1 form(dir.path() + "/");
    form.State.InsertAtStart = std::uint8_t(bench.range(1));
    int n = 0;
    for (auto _ : bench) {
        form.ShowText(QStringLiteral("Texte copié numéro %1\r\nsur deux lignes").arg(++n).toUtf8());
        form.UpdateFichSauv();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_Capture)->ArgsProduct({{0, 1, 10, 50}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Auto-save after a capture: appended to the file, or (argument 1) the
// whole file rewritten, as after an edit. Argument 0: the size in MB.
void BM_AutoSave(benchmark::State &bench)
{
    QTemporaryDir dir;
    const QString path = writeCaptureFile(dir, bench.range(0));
    CaptureFileStore store;
    TextPane pane;
    store.beginLoad(path);
    const LoadedText file = readTextFile(path);
    store.endLoad(file.status, file.asWritten);
    pane.setText(file.text);
    const bool rewrite = bench.range(1) == 1;
    int n = 0;
    for (auto _ : bench) {
        const QByteArray capture =
            QStringLiteral("\r\n\r\nTexte copié numéro %1").arg(++n).toUtf8();
        pane.insertAtEnd(capture);
        if (rewrite)
            store.noteEdited(pane);
        else
            store.noteAppended(capture);
        // A big rewrite is made away from the window's thread; here, until
        // it is on disk.
        store.autoSave(pane);
        store.finishWriting();
    }
}
BENCHMARK(BM_AutoSave)->ArgsProduct({{0, 1, 10, 50}, {0, 1}})->Unit(benchmark::kMicrosecond);

// What a screen reader costs: one capture, and one caret move (shown),
// on a 50 MB pane, without (0) and with (1) a listener of the pane's
// changes.
void benchHeard(benchmark::State &bench, const std::function<void(TForm1 &, int)> &step)
{
    QTemporaryDir dir;
    writeCaptureFile(dir, bench.range(0));
    TForm1 form(dir.path() + "/");
    form.show();
    // Active, as when the user works in it: captures are announced.
    form.activateWindow();
    QCoreApplication::processEvents();
    if (bench.range(1))
        TextPaneAccessible::setListener(
            [](QAccessibleEvent *event) { benchmark::DoNotOptimize(event->type()); });
    form.FinishLoading();
    // Captures announced (a notification shown: one a second at most).
    int told = 0;
    QObject::connect(form.Announcer, &CaptureAnnouncer::told, [&told] { ++told; });
    int n = 0;
    for (auto _ : bench) {
        step(form, ++n);
        QCoreApplication::processEvents();
    }
    bench.counters["announced"] = told;
    TextPaneAccessible::setListener(nullptr);
}

void BM_CaptureHeard(benchmark::State &bench)
{
    benchHeard(bench, [](TForm1 &form, int n) {
        form.ShowText(QStringLiteral("Texte copié numéro %1").arg(n).toUtf8());
    });
}
BENCHMARK(BM_CaptureHeard)->ArgsProduct({{50}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One capture on a shown pane whose text is one line of 15 MB (a copy of
// a file with no line breaks), the view at the line's start (argument 0)
// or at its end (1): what each capture costs beside the line, which is laid
// out once.
void BM_CaptureAfterLongLine(benchmark::State &bench)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("Grab_All.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray words = "une ligne sans fin ";
    file.write(words.repeated(15 * kMB / words.size()));
    file.close();
    TForm1 form(dir.path() + "/");
    form.show();
    // Active: the captures go in beside the view, which stays on the line.
    form.activateWindow();
    form.FinishLoading();
    form.Memo1->setCaret(bench.range(0) ? form.Memo1->byteLength() : 0);
    // The line is measured a slice at a time while the window is idle: it
    // is given ten seconds to be measured whole (about six here).
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int n = 0;
    for (auto _ : bench) {
        form.ShowText(QStringLiteral("Texte copié numéro %1").arg(++n).toUtf8());
        QCoreApplication::processEvents();
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_CaptureAfterLongLine)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A repeat of a 15 MB capture (an owner offering the same text again and
// again): told by the digest made with it where the text was made ready
// (argument 1), or by comparing its bytes (0).
void BM_LargeRepeat(benchmark::State &bench)
{
    QTemporaryDir dir;
    TForm1 form(dir.path() + "/");
    const QByteArray large = QByteArray("une ligne copiée\r\n").repeated(15 * kMB / 18);
    const std::size_t digest = bench.range(0) ? ClipboardCapture::textDigest(large) : 0;
    form.ShowText(large, digest);
    form.FinishLoading();
    // Another array with the same bytes, as a new read brings.
    const QByteArray again(large.constData(), large.size());
    for (auto _ : bench)
        form.ShowText(again, digest);
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_LargeRepeat)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Word moves (Ctrl+Right, then Ctrl+Left, a key each) in the middle of a
// line of 10 MB of words.
void BM_WordMove(benchmark::State &bench)
{
    QByteArray line = QByteArrayLiteral("d’où vient l’œuvre, dit-elle ? ");
    line = line.repeated(10 * kMB / line.size());
    TextPane pane;
    pane.setBytes(line);
    pane.show();
    pane.setCaret(line.indexOf(' ', line.size() / 2) + 1);
    QCoreApplication::processEvents();
    bool right = true;
    for (auto _ : bench) {
        QKeyEvent key(QEvent::KeyPress, right ? Qt::Key_Right : Qt::Key_Left, Qt::ControlModifier);
        QApplication::sendEvent(&pane, &key);
        right = !right;
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_WordMove)->Unit(benchmark::kMicrosecond);

void BM_CaretMoveHeard(benchmark::State &bench)
{
    benchHeard(bench, [](TForm1 &form, int n) {
        form.Memo1->setCaret(form.Memo1->byteLength() - 100 - n % 50);
    });
}
BENCHMARK(BM_CaretMoveHeard)->ArgsProduct({{50}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Another program appends 1 KB to the capture file (a script's >>, another
// computer's captures brought by a sync tool) while the program runs with
// that many MB (argument) in its pane: the time until the pane shows it,
// and (longest_held_ms) the longest the window's thread was held meanwhile,
// as a timer due every millisecond sees it.
void BM_FollowAddition(benchmark::State &bench)
{
    QTemporaryDir dir;
    const QString path = writeCaptureFile(dir, bench.range(0));
    TForm1 form(dir.path() + "/");
    form.FinishLoading();
    const QByteArray addition = "\r\n\r\n" + QByteArray(1020, 'x');
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    for (auto _ : bench) {
        const qsizetype before = form.Memo1->byteLength();
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.write(addition) != addition.size()) {
            bench.SkipWithError("the file could not be appended to");
            break;
        }
        file.close();
        sinceTick.start();
        ticks.start();
        while (form.Memo1->byteLength() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticks.stop();
    }
    bench.counters["longest_held_ms"] = double(longest);
}
BENCHMARK(BM_FollowAddition)->Arg(50)->Arg(500)->Iterations(20)->Unit(benchmark::kMillisecond);

// Start-up: a capture file (argument: MB) of the program's own, loaded
// from its path.
template <typename Load> void benchLoad(benchmark::State &bench, Load load)
{
    QTemporaryDir dir;
    const QString path = writeCaptureFile(dir, bench.range(0));
    for (auto _ : bench)
        load(path);
}

// The load before: read whole, decoded, its line ends made CR LF, and put
// into the pane.
void BM_LoadCaptureFile(benchmark::State &bench)
{
    benchLoad(bench, [](const QString &path) {
        TextPane pane;
        pane.setText(readTextFile(path).text);
        benchmark::DoNotOptimize(pane.textLength());
    });
}
BENCHMARK(BM_LoadCaptureFile)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The file as the program loads it now: read and checked in pieces on a
// thread of its own, which puts them into a document of the pane's; the
// pane takes the document at the end.
void loadAsTheProgramDoes(TextPane &pane, const QString &path)
{
    pane.beginLoad();
    std::unique_ptr<TextPane::Document> document = pane.newDocument(QFileInfo(path).size());
    CaptureFileLoader loader(path);
    loader.start(document.get());
    while (loader.wait().kind != CaptureFileLoader::Event::Finished) {
    }
    pane.endLoad(std::move(document));
}

// Argument 1: with (1) a listener of the pane's changes, as a screen reader
// is.
void BM_LoadInPieces(benchmark::State &bench)
{
    if (bench.range(1) == 1)
        TextPaneAccessible::setListener([](QAccessibleEvent *) {});
    benchLoad(bench, [](const QString &path) {
        TextPane pane;
        loadAsTheProgramDoes(pane, path);
        benchmark::DoNotOptimize(pane.byteLength());
    });
    TextPaneAccessible::setListener(nullptr);
}
BENCHMARK(BM_LoadInPieces)->ArgsProduct({{50, 500}, {0, 1}})->Unit(benchmark::kMillisecond);

// An offset in UTF-16 units (as a screen reader tells them) turned into a
// position in the pane's text and back, at its start (0), middle (1) and
// end (2), on a pane of the size given second.
void BM_OffsetConversion(benchmark::State &bench)
{
    static TextPane pane;
    const QByteArray line = QStringLiteral("Une ligne copiée, été 😀\r\n").toUtf8();
    if (pane.byteLength() < bench.range(1) * kMB)
        pane.setBytes(line.repeated(bench.range(1) * kMB / line.size()));
    // Inside a line, a little way into a stretch of the index or short of
    // its next mark.
    const qsizetype units = pane.textLength();
    const qsizetype offset = std::array{qsizetype(1000), units / 2 + 7, units - 7}[bench.range(0)];
    for (auto _ : bench) {
        const qsizetype pos = pane.toBytePos(offset);
        benchmark::DoNotOptimize(pane.toOffset(pos));
    }
}
BENCHMARK(BM_OffsetConversion)->ArgsProduct({{0, 1, 2}, {500}})->Unit(benchmark::kMicrosecond);

// The pane's part alone: bytes already in memory go into the pane.
void BM_PaneFill(benchmark::State &bench)
{
    const QByteArray bytes = textOfSize(bench.range(0) * kMB).toUtf8();
    for (auto _ : bench) {
        TextPane pane;
        benchmark::DoNotOptimize(pane.setBytes(bytes));
    }
}
BENCHMARK(BM_PaneFill)->Arg(50)->Unit(benchmark::kMillisecond);

// The check alone: are the bytes what the program writes?
void BM_CheckBytes(benchmark::State &bench)
{
    const QByteArray bytes = textOfSize(bench.range(0) * kMB).toUtf8();
    for (auto _ : bench)
        benchmark::DoNotOptimize(isAsWritten(bytes));
}
BENCHMARK(BM_CheckBytes)->Arg(50)->Unit(benchmark::kMillisecond);

// What the disk allows: the same file's bytes read into memory.
void BM_ReadBytes(benchmark::State &bench)
{
    benchLoad(bench, [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll().size());
    });
}
BENCHMARK(BM_ReadBytes)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

// The reference for the load above: the same text in a QPlainTextEdit, the
// widget the pane was built on before, measured in the same run.
void BM_LoadReference(benchmark::State &bench)
{
    benchLoad(bench, [](const QString &path) {
        QPlainTextEdit pane;
        pane.setPlainText(readTextFile(path).text);
        benchmark::DoNotOptimize(pane.document()->characterCount());
    });
}
BENCHMARK(BM_LoadReference)->Arg(50)->Unit(benchmark::kMillisecond);

// One press of "Suivant" over a 10 MB pane, from the start, searched in the
// pane's buffer. Argument: 0 no match, 1 match at the end, 2 whole
// word (no match), 3 match case (no match).
void BM_Find(benchmark::State &bench)
{
    TextPane pane;
    QString text = textOfSize(10 * kMB);
    text += QStringLiteral("aiguille");
    pane.setText(text);
    FindOptions options;
    options.WholeWord = bench.range(0) == 2;
    options.MatchCase = bench.range(0) == 3;
    const QString what = bench.range(0) == 1   ? QStringLiteral("aiguille")
                         : bench.range(0) == 3 ? QStringLiteral("UNE LIGNE X")
                                               : QStringLiteral("introuvable");
    for (auto _ : bench)
        benchmark::DoNotOptimize(pane.find(what, options));
}
BENCHMARK(BM_Find)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SettingsFile(benchmark::State &bench)
{
    MainState state;
    state.CaptureFile = QStringLiteral("/home/élise/Documents/Grab_All.txt");
    Settings settings;
    settings.Width = 648;
    settings.Height = 400;
    settings.FontSpec =
        QStringLiteral("MS Sans Serif\u20228\u2022\u2022-2147483640\u2022-2147483643\u2022\u2022");
    for (auto _ : bench) {
        const QByteArray bytes = writeSettings(state, settings);
        MainState read;
        Settings readBack;
        benchmark::DoNotOptimize(readSettings(bytes, read, readBack));
    }
}
BENCHMARK(BM_SettingsFile)->Unit(benchmark::kMicrosecond);

} // namespace

GRABNOTE_BENCHMARK_MAIN()
