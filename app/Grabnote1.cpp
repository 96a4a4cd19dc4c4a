#include "app/Grabnote1.h"

#include "app/CaptureAnnouncer.h"
#include "app/FlowToolBar.h"
#include "app/Printing.h"
#include "app/StandHintWin.h"
#include "app/TextPane.h"
#include "app/TextPaneAccessible.h"
#include "components/CoolTrayIcon/CoolTrayIcon.h"
#include "components/hkClipboardMonitor/ClipboardSource.h"
#include "components/hkClipboardMonitor/hkClipboardMonitor.h"
#include "core/Capture.h"
#include "core/CaptureFileLoader.h"
#include "core/ClipboardCapture.h"
#include "core/ClipboardMarks.h"
#include "core/PrinterTextFile.h"
#include "core/ProgramDir.h"
#include "core/SettingsFile.h"
#include "core/TextEncoding.h"
#include "core/TextFile.h"
#include "core/TextSearch.h"
#include "core/ToolBarButtons.h"
#include "core/WindowPlace.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/FindDialog.h"
#include "dialogs/Grabnote2.h"
#include "dialogs/Grabnote3.h"
#include "platform/SessionClipboard.h"
#include "platform/TerminationSignals.h"
#include "platform/X11WindowHints.h"
#include "resources/Icons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{

// The local files of a drag, or nothing when it carries anything else.
QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

// -------- Start-up

TForm1::TForm1(const QString &programDir, QWidget *parent) : QWidget(parent)
{
    Ask = askingTheUser(this);
    SystemPrinters = std::make_unique<Printing>();
    DefaultPrinterName = [this] { return SystemPrinters->defaultPrinterName(); };
    // The default printer found at the first print serves the whole run;
    // while there is none, it is looked for again at each print.
    MakePrinter = [this, printer = QString()]() mutable {
        if (printer.isEmpty())
            printer = DefaultPrinterName();
        return SystemPrinters->makePrinter(printer);
    };
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    connect(&CaptureStore, &CaptureFileStore::rewritten, this, &TForm1::Rewritten);
    connect(&CaptureStore, &CaptureFileStore::changedOnDisk, this, &TForm1::FollowFile);
    connect(&CaptureStore, &CaptureFileStore::followed, this, &TForm1::FileFollowed);
    // The folder back (a stick put in again): the text goes into it.
    connect(&CaptureStore, &CaptureFileStore::folderBack, this, &TForm1::UpdateFichSauv);

    // The monitor exists before start-up runs, but its handler is bound
    // only afterwards: what is on the clipboard at start is not captured.
    Clpbrd =
        new ThkClipboardMonitor(this, sessionClipboardSource(ClipboardCapture::formatsConsidered(),
                                                             &ClipboardCapture::formatsToRead));
    Captures = std::make_unique<ClipboardCapture>(
        *Clpbrd->Source(), [this](std::optional<QByteArray> text, std::size_t digest) {
            CaptureArrived(text, digest);
        });
    // Said from the event loop: the message waits for the user, the
    // captures do not.
    connect(Clpbrd->Source(), &ClipboardSource::tooLarge, this, &TForm1::CaptureTooLarge,
            Qt::QueuedConnection);
    connect(Clpbrd->Source(), &ClipboardSource::lost, this, &TForm1::ClipboardLost,
            Qt::QueuedConnection);
    ReadingNotice = new QTimer(this);
    ReadingNotice->setSingleShot(true);
    ReadingNotice->setInterval(ReadingNoticeMs);
    // Looked at again while a copy is read: one may end without a capture
    // (a secret).
    connect(ReadingNotice, &QTimer::timeout, this, [this] {
        ShowReading(Captures->reading());
        if (Captures->reading())
            ReadingNotice->start();
    });
    Opt = new Options(State, this);
    buildLayout();
    buildTrayIcon();
    connect(Opt, &Options::changed, this, &TForm1::OptionChanged);
    connect(Opt, &Options::buttonShownChanged, this,
            [this](int number, bool shown) { Butt(number)->setVisible(shown); });
    FormCreate(programDir);
    Clpbrd->OnChange = [this](QObject *sender) { ClpbrdChange(sender); };

    // Asked to end by the system (logging out, SIGTERM): save as closing does.
    connect(new TerminationSignals(this), &TerminationSignals::endRequested, this, &TForm1::EndNow);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveSettings(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!Closed)
            FormClose();
    });
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
}

void TForm1::FormCreate(const QString &programDir)
{
    // Drops of files anywhere on the window reach AppMessage.
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    // The tool bar's hints show in the program's own hint window.
    Hints = new HintWindowManager(this);
    for (QToolButton *button : Buttons)
        Hints->watch(button);

    State.ProgramDir = programDir.isEmpty() ? findProgramDir() : programDir;
    State.CaptureFile = State.defaultCaptureFile();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Settings stored;
    stored.Left = screen.width() / 2 - 648 / 2;
    stored.Top = screen.height() / 2 - 400 / 2;
    stored.Width = 648;
    stored.Height = 400;
    StateIcons = {programIcon(), captureOffIcon()};

    ReadSettings(stored);
    StoredPlace = QRect(stored.Left, stored.Top, stored.Width, stored.Height);
    PlaceOnScreens();
    PlaceToolBar(State.ToolbarPos);
    // The options as read: their check marks, and what they govern.
    for (const auto &[action, option] : OptionItems)
        action->setChecked(Opt->isOn(option));
    ApplyWrap();
    if (State.AlwaysOnTop == 1)
        OnTop();
    if (!stored.FontSpec.isEmpty())
        SpecToFont(stored.FontSpec);

    LoadCaptureFile();
    State.Separator = separatorFromFile(State.separatorFile());
    Enabled_Disabled();
    for (int n = 1; n <= MainState::kButtonCount; ++n)
        Butt(n)->setVisible(Opt->buttonShown(n));
    // The tray component's own start minimised (read as its layout loads,
    // before this) is not used: the window decides how it shows.
    ShowMainForm = State.MinimizedStart != 1;
}

void TForm1::ReadSettings(Settings &stored)
{
    QFile file(State.settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString error = readSettings(file.readAll(), State, stored);
    // A file cut short names no capture file: keep the usual one.
    if (State.CaptureFile.isEmpty())
        State.CaptureFile = State.defaultCaptureFile();
    // The values read before an error stand; start-up goes on with the rest.
    if (!error.isEmpty())
        showErrorBox(error);
}

void TForm1::LoadCaptureFile()
{
    // The file is read on a thread of its own, into a document that the
    // pane takes once it is all in; the pane is empty and read-only
    // meanwhile.
    CaptureStore.beginLoad(State.CaptureFile);
    Memo1->beginLoad();
    StartLoading();
}

void TForm1::StartLoading()
{
    if (LoadedDocument)
        LoadedDocument->abandon();
    Loader.reset();
    const qint64 size = QFileInfo(CaptureStore.path()).size();
    LoadedDocument = Memo1->newDocument(size);
    if (!LoadedDocument) {
        LoadEnded(LoadedText::TooLarge, false);
        return;
    }
    Loader = std::make_unique<CaptureFileLoader>(CaptureStore.path(), LoadPieceBytes);
    connect(Loader.get(), &CaptureFileLoader::ready, this, &TForm1::LoadStep);
    LoadProgress->setRange(0, int(qMin(size / 1024, qint64(INT_MAX))));
    LoadProgress->setValue(0);
    Loader->start(LoadedDocument.get());
    if (size <= LoadPieceBytes) {
        FinishLoading();
    } else {
        LoadProgress->show();
        LoadProgressTimer.start();
    }
}

void TForm1::ShowLoadProgress()
{
    if (Loader)
        LoadProgress->setValue(
            int(qMin(Loader->handedOver() / 1024, qint64(LoadProgress->maximum()))));
}

void TForm1::LoadStep()
{
    while (Loader) {
        std::optional<CaptureFileLoader::Event> event = Loader->take();
        if (!event)
            return;
        TakeLoaded(std::move(*event));
    }
}

void TForm1::FinishLoading()
{
    while (Loader)
        TakeLoaded(Loader->wait());
    while (LargeCapture)
        CaptureStep();
    Memo1->finishRebuild();
}

void TForm1::TakeLoaded(CaptureFileLoader::Event &&event)
{
    switch (event.kind) {
    case CaptureFileLoader::Event::Piece:
        // Pieces go into the document on the loader's thread.
        break;
    case CaptureFileLoader::Event::Restart:
        // The file is read again through the decoder, into a new document.
        LoadedDocument = Memo1->newDocument(QFileInfo(CaptureStore.path()).size());
        if (!LoadedDocument) {
            LoadEnded(LoadedText::TooLarge, false);
            return;
        }
        LoadProgress->setValue(0);
        Loader->resume(LoadedDocument.get());
        break;
    case CaptureFileLoader::Event::Finished:
        LoadEnded(event.status, event.asWritten);
        break;
    }
}

void TForm1::LoadEnded(LoadedText::Status status, bool asWritten)
{
    Loader.reset();
    LoadProgressTimer.stop();
    // The pieces' memory, given back to the system as a whole.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    LoadProgress->hide();
    Memo1->endLoad(status == LoadedText::Loaded ? std::move(LoadedDocument) : nullptr);
    LoadedDocument.reset();
    if (status == LoadedText::Unreadable) {
        Memo1->setText(QString());
        showErrorBox(QStringLiteral("Le fichier « %1 » existe mais ne peut pas être lu. Il ne sera "
                                    "pas modifié : l'enregistrement automatique est suspendu "
                                    "jusqu'à la fin de cette session")
                         .arg(QDir::toNativeSeparators(CaptureStore.path())));
    }
    CaptureStore.endLoad(status, asWritten);
    if (status == LoadedText::TooLarge) {
        // Nothing of the file is touched.
        Memo1->setText(QString());
        showErrorBox(QStringLiteral("Text exceeds memo capacity"));
    } else if (status == LoadedText::Loaded) {
        Memo1->setCaret(State.InsertAtStart != 0 ? 0 : Memo1->byteLength());
    }
    // From now on, the store learns of every change to the pane.
    connect(Memo1, &TextPane::changing, this, &TForm1::PaneChanged);
    connect(Memo1, &TextPane::rebuilt, this, &TForm1::TextAllIn);
    TextAllIn();
}

void TForm1::TextAllIn()
{
    // Another program's change to the file is followed first; what was
    // copied meanwhile lands after it, as it came; a save asked for
    // meanwhile is made.
    if (FollowOnceIn && !Loading())
        FollowFile();
    LandWaitingCaptures();
    if (SaveOnceIn && !Loading())
        UpdateFichSauv();
    Enabled_Disabled();
}

// -------- The road of a capture: a change reported, its text read, inserted and saved

void TForm1::ClpbrdChange(QObject *)
{
    if (State.CaptureOff)
        return;
    // Not the pane's own copy, not secret, holding text: its text is read,
    // and arrives in CaptureArrived.
    Captures->take();
    if (Captures->reading() && !ReadingNotice->isActive())
        ReadingNotice->start();
}

void TForm1::CaptureArrived(const std::optional<QByteArray> &text, std::size_t digest)
{
    Arrived.push_back({text, digest});
    if (Landing)
        return;
    {
        Landing = true;
        const auto landed = qScopeGuard([this] { Landing = false; });
        // Keys typed before the copy was made land before it: the window's
        // pending input is handled first (X events are taken in one pass
        // and delivered in the next). Captures that come meanwhile wait
        // their turn here.
        for (int pass = 0; pass < 2; ++pass)
            QCoreApplication::processEvents();
        while (!Arrived.empty()) {
            const ReadText next = std::move(Arrived.front());
            Arrived.pop_front();
            CaptureRead(next);
        }
    }
    if (!Captures->reading()) {
        ReadingNotice->stop();
        ShowReading(false);
    }
}

void TForm1::ShowReading(bool reading)
{
    Reading = reading;
    ShowHint();
}

void TForm1::ShowHint()
{
    // Said where the program's state is shown: the icon's hint, and the
    // window's description for a screen reader.
    QString hint = QStringLiteral("Grabnote");
    if (Reading)
        hint = QStringLiteral("Grabnote : lecture d'une copie en cours");
    else if (!NoticeBar->isHidden())
        hint = QStringLiteral("Grabnote : ") + NoticeText->text();
    if (CoolTrayIcon1->Hint() == hint)
        return;
    CoolTrayIcon1->setHint(hint);
    setAccessibleDescription(hint == QStringLiteral("Grabnote") ? QString() : hint);
}

void TForm1::CaptureTooLarge()
{
    showErrorBox(QStringLiteral("Une copie de plus de %1 Mo n'a pas été capturée : elle est trop "
                                "grande.")
                     .arg(ClipboardSource::MaxCopyBytes >> 20));
}

void TForm1::ClipboardLost()
{
    if (State.CaptureOff == 0)
        Desactiver1Click();
    showErrorBox(QStringLiteral("La capture est arrêtée : la liaison avec le presse-papiers est "
                                "perdue. « Activer / Désactiver » (Ctrl+D) la relance."));
}

void TForm1::CaptureRead(const ReadText &read)
{
    if (Loading()) {
        if (read.text)
            CapturedWhileLoading.push_back(read);
        return;
    }
    try {
        // An owner that went away while asked gives no text: a failed read,
        // not a capture.
        if (read.text)
            ShowText(*read.text, read.digest);
    } catch (...) {
        // A capture that fails is dropped without a word; saving goes on.
    }
    // A large capture is saved once it is all in.
    if (!Loading())
        UpdateFichSauv();
}

void TForm1::ShowText(const QByteArray &text, std::size_t digest)
{
    const std::optional<CaptureInsertion> insertion =
        planCapture(State, Memo1->byteLength(), text, digest);
    if (!insertion)
        return;
    Announcer->announce(text);
    // While the user works in the window, the capture goes in aside.
    const bool aside = isActiveWindow();
    if (insertion->bytes.size() > CapturePieceBytes) {
        BeginLargeCapture(*insertion, aside);
        return;
    }
    {
        // The pane's notices of this change are not the user's edits, also
        // when the insertion fails.
        Capturing = true;
        const auto captured = qScopeGuard([this] { Capturing = false; });
        placeCapture(*Memo1, *insertion, aside);
    }
    CaptureInserted(*insertion);
}

void TForm1::CaptureInserted(const CaptureInsertion &insertion)
{
    // The capture file learns exactly what was added.
    if (insertion.atStart)
        CaptureStore.noteInsertedAtStart(insertion.bytes);
    else
        CaptureStore.noteAppended(insertion.bytes);
    if (isVisible())
        Memo1->setFocus();
    Enabled_Disabled();
}

// A large capture, cut where its pieces end, and how far it is in.
struct TForm1::PiecewiseCapture {
    CaptureInsertion insertion;
    bool aside = false;
    qsizetype at = 0;            // where it begins in the pane once all in
    std::vector<qsizetype> ends; // of its pieces, in its bytes
    std::size_t done = 0;        // pieces in
};

void TForm1::BeginLargeCapture(const CaptureInsertion &insertion, bool aside)
{
    auto capture = std::make_unique<PiecewiseCapture>();
    capture->insertion = insertion;
    capture->aside = aside;
    capture->at = insertion.atStart ? 0 : Memo1->byteLength();
    const QByteArray &bytes = insertion.bytes;
    for (qsizetype from = 0; from < bytes.size();) {
        const qsizetype size = qMin(CapturePieceBytes, bytes.size() - from);
        qsizetype cut = size;
        if (from + size < bytes.size())
            cut = pieceCut(QByteArray::fromRawData(bytes.constData() + from, size));
        from += cut > 0 ? cut : size;
        capture->ends.push_back(from);
    }
    LargeCapture = std::move(capture);
    Memo1->reserve(bytes.size());
    Memo1->setReadOnly(true);
    // What the user sees stays as it is until the capture is all in, and is
    // not drawn again meanwhile: a long line that grows a piece at a time
    // would otherwise be laid out again after each piece.
    Memo1->viewport()->setUpdatesEnabled(false);
    Enabled_Disabled();
    ScheduleCaptureStep();
}

void TForm1::ScheduleCaptureStep()
{
    // Each piece once the window has had its turn.
    if (LargeCapture && !CaptureStepScheduled) {
        CaptureStepScheduled = true;
        QTimer::singleShot(1, this, [this] {
            CaptureStepScheduled = false;
            CaptureStep();
        });
    }
}

void TForm1::CaptureStep()
{
    if (!LargeCapture)
        return;
    PiecewiseCapture &capture = *LargeCapture;
    // At the end, the pieces in order; at the start, the last piece first,
    // each then going in before those already in. Each goes in aside: what
    // the user sees stays, and the capture is shown once it is all in.
    const std::size_t piece =
        capture.insertion.atStart ? capture.ends.size() - 1 - capture.done : capture.done;
    const qsizetype from = piece == 0 ? 0 : capture.ends[piece - 1];
    {
        Capturing = true;
        const auto captured = qScopeGuard([this] { Capturing = false; });
        Memo1->insertAside(QByteArray::fromRawData(capture.insertion.bytes.constData() + from,
                                                   capture.ends[piece] - from),
                           capture.insertion.atStart);
    }
    if (++capture.done < capture.ends.size()) {
        ScheduleCaptureStep();
        return;
    }
    const std::unique_ptr<PiecewiseCapture> done = std::move(LargeCapture);
    Memo1->setReadOnly(false);
    Memo1->viewport()->setUpdatesEnabled(true);
    if (!done->aside)
        showCapture(*Memo1, done->insertion, done->at);
    CaptureInserted(done->insertion);
    UpdateFichSauv();
    LandWaitingCaptures();
}

void TForm1::LandWaitingCaptures()
{
    // In order; one that goes in a piece at a time holds back the rest.
    while (!CapturedWhileLoading.empty() && !Loading()) {
        const ReadText next = std::move(CapturedWhileLoading.front());
        CapturedWhileLoading.pop_front();
        CaptureRead(next);
    }
}

void TForm1::PaneChanged(qsizetype position)
{
    CaptureStore.noteChangeAt(position);
    if (!Capturing)
        CaptureStore.noteEdited(*Memo1);
}

void TForm1::Rewritten(bool ok)
{
    AutoSaveFailed = !ok;
    // What was captured meanwhile follows.
    if (ok && CaptureStore.hasUnsavedText())
        UpdateFichSauv();
}

void TForm1::UpdateFichSauv()
{
    // Nothing is saved before the whole text is in the pane, and nothing
    // waits for it: the save comes once it is in. Ending the program and
    // the explicit saves finish it first.
    if (Loading()) {
        SaveOnceIn = true;
        return;
    }
    SaveOnceIn = false;
    if (State.AutoSave == 0)
        return;
    const auto saved = CaptureStore.autoSave(*Memo1);
    // A rewrite under way tells how it ended once it has (Rewritten).
    if (saved == CaptureFileStore::AutoSaved::Writing)
        return;
    // Another program's change is taken into the pane first, then saved
    // with it (FollowFile saves again).
    if (saved == CaptureFileStore::AutoSaved::ChangedOnDisk) {
        SaveWhenFollowed = true;
        // Changed again as it was followed: once its events settle.
        if (Following)
            QTimer::singleShot(CaptureFileWatch::SettleMs, this, &TForm1::FollowFile);
        else
            FollowFile();
        return;
    }
    AutoSaveFailed = saved != CaptureFileStore::AutoSaved::Saved;
    // The file is there again.
    if (!AutoSaveFailed && FileGoneTold)
        HideNotice();
}

void TForm1::FollowFile()
{
    // Nothing changes under a load, a large capture or a rebuild: the
    // change is followed once the text is all in.
    if (Loading()) {
        FollowOnceIn = true;
        return;
    }
    FollowOnceIn = false;
    CaptureStore.setCaptureJoint(State.Separator.toUtf8(), State.InsertAtStart != 0);
    const CaptureFileStore::Followed what = CaptureStore.follow(*Memo1);
    if (what != CaptureFileStore::Followed::Later) {
        FileFollowed(what);
    } else if (CaptureStore.isMerging()) {
        // A big file is merged away from the window: the pane waits.
        Memo1->setReadOnly(true);
        PaneHeldForMerge = true;
        Enabled_Disabled();
    }
}

void TForm1::FileFollowed(CaptureFileStore::Followed what)
{
    using Followed = CaptureFileStore::Followed;
    const QString file = QDir::toNativeSeparators(CaptureStore.path());
    if (std::exchange(PaneHeldForMerge, false))
        Memo1->setReadOnly(false);
    switch (what) {
    case Followed::BothKept:
        ShowNotice(QStringLiteral("Le fichier « %1 » a été modifié par un autre programme pendant "
                                  "que le texte l'était ici. Là où les deux ont changé les mêmes "
                                  "lignes, les deux versions sont gardées, l'une après l'autre.")
                       .arg(file));
        break;
    case Followed::CopyMerged:
        ShowNotice(QStringLiteral("Une copie en conflit du fichier « %1 », laissée par un outil de "
                                  "synchronisation, a été réunie au texte : rien de ce qu'elle "
                                  "contenait n'est perdu.")
                       .arg(file));
        break;
    case Followed::Unreadable:
        ShowNotice(QStringLiteral("Le fichier « %1 » a été modifié par un autre programme et ne "
                                  "peut plus être lu : il ne sera pas écrasé, l'enregistrement "
                                  "automatique est suspendu. « Enregistrer » le remplace par le "
                                  "texte.")
                       .arg(file));
        break;
    case Followed::Gone:
        // Told once. The text is written whole at the next save: this one
        // when a save found the file gone, into the folder once it is back.
        if (!FileGoneTold)
            ShowNotice(CaptureStore.folderThere()
                           ? QStringLiteral("Le fichier « %1 » a été supprimé par un autre "
                                            "programme. Le texte reste ici ; il sera enregistré "
                                            "de nouveau à la prochaine capture.")
                                 .arg(file)
                           : QStringLiteral("Le dossier du fichier « %1 » est introuvable. Le "
                                            "texte reste ici, captures comprises ; il sera "
                                            "enregistré dès que le dossier sera de retour.")
                                 .arg(file));
        FileGoneTold = true;
        if (!SaveWhenFollowed) {
            Enabled_Disabled();
            return;
        }
        break;
    default:
        break;
    }
    SaveWhenFollowed = false;
    // What the pane holds that the file lacks goes into it; what was
    // copied meanwhile follows.
    {
        Following = true;
        const auto followed = qScopeGuard([this] { Following = false; });
        UpdateFichSauv();
    }
    LandWaitingCaptures();
    Enabled_Disabled();
}

void TForm1::ShowNotice(const QString &text)
{
    NoticeText->setText(text);
    NoticeBar->show();
    ShowHint();
}

void TForm1::HideNotice()
{
    NoticeBar->hide();
    FileGoneTold = false;
    ShowHint();
}

// -------- Editing commands

void TForm1::Effacer1Click()
{
    Memo1->clear();
    Enabled_Disabled();
    UpdateFichSauv();
}

void TForm1::Copier1Click()
{
    Memo1->copy();
    Enabled_Disabled();
}

void TForm1::Couper1Click()
{
    Memo1->cut();
    Enabled_Disabled();
    UpdateFichSauv();
}

void TForm1::Coller1Click()
{
    const qsizetype start = Memo1->selStartByte();
    const qsizetype length = toCrLf(QGuiApplication::clipboard()->text()).size();
    Memo1->paste();
    Enabled_Disabled();
    UpdateFichSauv();
    Memo1->setCaret(Memo1->bytePosAfter(start, length));
    Memo1->setFocus();
}

void TForm1::Select1Click()
{
    Memo1->selectAll();
    Enabled_Disabled();
}

void TForm1::Enabled_Disabled()
{
    // While the capture file goes into the pane, what needs its whole text,
    // or changes it, waits.
    const bool ready = !Loading();
    const bool hasText = !Memo1->isEmpty() && ready;
    const bool hasSelection = Memo1->hasSelection();
    Act(Command::Effacer1)->setEnabled(hasText);
    Act(Command::Select1)->setEnabled(hasText);
    Act(Command::Print1)->setEnabled(hasText);
    Act(Command::Couper1)->setEnabled(hasSelection && ready);
    Act(Command::Copier1)->setEnabled(hasSelection);
    Act(Command::Coller1)->setEnabled(ClipboardHasText() && ready);
    for (const Command item : {Command::Rechercher1, Command::Enregistrer1, Command::Enregistrer2})
        Act(item)->setEnabled(ready);
}

bool TForm1::ClipboardHasText() const
{
    // Known without asking the clipboard's owner, which may hang: the pane's
    // own copy is at hand, any other content's formats were learned when it
    // came.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard())
        return clipboard->mimeData() && clipboard->mimeData()->hasText();
    return !ClipboardCapture::textFormat(Clpbrd->Source()->formats()).isEmpty();
}

void TForm1::Memo1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // While the user drags a selection with the left button alone, the
    // selection follows on the clipboard (never captured: it is the pane's).
    if (buttons != Qt::LeftButton || modifiers != Qt::NoModifier || State.CopySelection == 0)
        return;
    // Compared with the pane's own copy only: another owner's content is
    // never fetched here.
    const QString selection = Memo1->selectionForClipboard();
    const QClipboard *clipboard = QGuiApplication::clipboard();
    if (!selection.isEmpty() && (!clipboard->ownsClipboard() || selection != clipboard->text()))
        Memo1->copy();
}

void TForm1::Memo1MouseUp()
{
    Enabled_Disabled();
}

// -------- Find

void TForm1::Rechercher1Click()
{
    Dial1->setFindText(Memo1->selText());
    Dial1->Execute();
}

void TForm1::Dial1Find(QObject *)
{
    FindOptions options;
    options.Down = Dial1->options & TFindDialog::frDown;
    options.MatchCase = Dial1->options & TFindDialog::frMatchCase;
    options.WholeWord = Dial1->options & TFindDialog::frWholeWord;
    const QString what = Dial1->FindText();
    const qsizetype found = Memo1->find(what, options);
    if (found < 0) {
        QApplication::beep();
    } else {
        Memo1->selectBytes(found, Memo1->bytePosAfter(found, what.size()));
    }
    // The pane shows its selection only while it has the focus.
    if (isVisible()) {
        Memo1->setFocus();
        if (!isActiveWindow())
            activateWindow();
    }
}

// -------- Options

// The checkable items switch their options themselves (their check marks
// are the options); what an option governs follows here. The others are
// read where they are used.
void TForm1::OptionChanged(Option option)
{
    switch (option) {
    case Option::WrapLines:
        ApplyWrap();
        break;
    case Option::AlwaysOnTop:
        OnTop();
        break;
    case Option::CopySelection:
        Enabled_Disabled();
        break;
    case Option::CaptureOff:
        CaptureSwitched();
        break;
    default:
        break;
    }
}

void TForm1::ApplyWrap()
{
    if (State.WrapLines <= 1)
        Memo1->setWrapped(State.WrapLines == 1);
}

void TForm1::OnTop()
{
    if (State.AlwaysOnTop <= 1)
        setStaysOnTop(this, State.AlwaysOnTop == 1);
}

void TForm1::Desactiver1Click()
{
    Opt->toggle(Option::CaptureOff);
}

void TForm1::CaptureSwitched()
{
    const bool off = State.CaptureOff != 0;
    // While capture is off the monitor stops listening: no owner is asked
    // for data it would not capture.
    Clpbrd->setEnabled(!off);
    // Butt20 shows the action's hint and image.
    const CaptureSwitchFace &face = off ? kCaptureOffFace : kCaptureOnFace;
    QAction *capture = Act(Command::Desactiver1);
    capture->setToolTip(QString::fromUtf8(face.hint));
    capture->setIcon(ImageList1.value(face.image));
    Butt(20)->setAccessibleName(QString::fromUtf8(face.hint));
    CoolTrayIcon1->setIcon(StateIcons[off ? 1 : 0]);
}

// -------- Saving

void TForm1::Enregistrer1Click()
{
    const QString path = Ask.SaveFileName(CaptureStore.path());
    if (path.isEmpty())
        return;
    // The file that auto-save left intact (unreadable) is replaced only
    // when the user says so.
    const auto same = [](const QString &a, const QString &b) {
        const QFileInfo x(a), y(b);
        return x.exists() && y.exists() ? x.canonicalFilePath() == y.canonicalFilePath()
                                        : x.absoluteFilePath() == y.absoluteFilePath();
    };
    if (CaptureStore.isHeld() && same(path, CaptureStore.path()) &&
        !Ask.ReplaceHeldFile(CaptureStore.path()))
        return;
    // The chosen file becomes the capture file once the text is in it.
    SaveAs(path);
}

void TForm1::Enregistrer2Click()
{
    SaveAs(CaptureStore.path());
}

bool TForm1::SaveAs(const QString &path)
{
    FinishLoading();
    QString reason;
    if (!CaptureStore.saveAs(path, Memo1->bytes(), &reason)) {
        showErrorBox(QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    AutoSaveFailed = false;
    return true;
}

// -------- Printing

void TForm1::Print1Click()
{
    // The lines as the pane shows them, taken at once: a capture that lands
    // during a long print does not change what is printed.
    const QStringList lines = Memo1->lines();
    if (!lines.isEmpty())
        PrintLines(lines);
}

void TForm1::PrintLines(const QStringList &lines)
{
    try {
        const std::unique_ptr<PrintDevice> printer = MakePrinter();
        printLines(*printer, lines);
    } catch (const PrinterOutputError &) {
        showMessageBox(QStringLiteral("\n      L'imprimante ne répond pas.\n"
                                      "Annulation de l'impression en cours."));
    } catch (const PrinterError &error) {
        showErrorBox(error.message);
    }
}

// -------- Font and colours

void TForm1::Police1Click()
{
    QFont font = Memo1->font();
    std::optional<QColor> color;
    if (!Ask.Font(font, Memo1->palette().color(QPalette::Text), color))
        return;
    // Shown as it will be stored: a weight the settings file cannot hold
    // would otherwise change at the next start.
    FontSpec chosen = Memo1->fontSpec(font);
    if (color)
        chosen.Color = ColorValue::fromRgb(color->rgb());
    Memo1->setFontSpec(chosen);
}

void TForm1::Couleur1Click()
{
    if (const std::optional<QColor> color = Ask.Color(Memo1->palette().color(QPalette::Base)))
        Memo1->setBackColor(ColorValue::fromRgb(color->rgb()));
}

QString TForm1::FontToSpec() const
{
    return ::FontToSpec(Memo1->fontSpec());
}

void TForm1::SpecToFont(const QString &fontSpec)
{
    FontSpec font;
    QString error;
    if (!::SpecToFont(fontSpec, font, error)) {
        showErrorBox(error);
        return;
    }
    Memo1->setFontSpec(font);
}

// -------- The tool bar

void TForm1::Positiondesicones1Click()
{
    State.ToolbarPos = (State.ToolbarPos + 1) & 3;
    PlaceToolBar(State.ToolbarPos);
}

void TForm1::PlaceToolBar(std::uint8_t side)
{
    static const QBoxLayout::Direction directions[] = {
        QBoxLayout::TopToBottom, QBoxLayout::RightToLeft, QBoxLayout::BottomToTop,
        QBoxLayout::LeftToRight};
    if (side > 3)
        return;
    MainLayout->setDirection(directions[side]);
    ToolBar1->setOrientation(side % 2 == 0 ? Qt::Horizontal : Qt::Vertical);
}

// Like the About box, the dialog blocks the main window only.
void TForm1::Personnaliserlabarredoutils1Click()
{
    // Made when first asked for: until then the program needs none of it.
    if (!Form3)
        Form3 = new TForm3(this, *Opt, ImageList1);
    Form3->open();
}

// -------- Help and About

void TForm1::Aide1Click()
{
    const QString page = helpPagePath();
    if (!OpenUrl(QUrl::fromLocalFile(page)))
        showErrorBox(QStringLiteral("La page d'aide « %1 » n'a pas pu être ouverte : aucun "
                                    "navigateur n'a pu être lancé")
                         .arg(QDir::toNativeSeparators(page)));
}

// The About box blocks the main window only: the tray icon and its menu go
// on working while it is open.
void TForm1::AproposdeGrabnote1Click()
{
    if (!Form2)
        Form2 = new TForm2(this);
    if (Form2->isVisible())
        Form2->close();
    else
        Form2->open();
}

// -------- The window and the tray icon

void TForm1::TrayIconShown(bool shown)
{
    // The icon came into a notification area: the window leaves the task
    // bar (minimised, the tray component hides it into the area). The area
    // went away: the window comes back to the task bar, minimised if it was
    // hidden, so that nothing is left out of reach.
    if (Closed)
        return;
    if (!isVisible()) {
        if (!shown)
            showMinimized();
        return;
    }
    setTaskbarEntry(this, TaskbarEntryWanted());
}

bool TForm1::TaskbarEntryWanted() const
{
    // Off the task bar while the icon is in a notification area; on it
    // where the window manager would not minimise the window otherwise
    // (hidden, it is listed nowhere all the same).
    return !CoolTrayIcon1->IconShown() || MinimiseRefused->refused();
}

void TForm1::ShowAtStart()
{
    if (ShowMainForm)
        show();
    else if (!CoolTrayIcon1->IconShown())
        showMinimized(); // no notification area to start in
}

void TForm1::PlaceOnScreens()
{
    // The stored place on a screen that is there now, whatever the screens
    // were when it was stored; with the frame once the window manager has
    // put one around the window.
    QList<QRect> areas;
    for (const QScreen *each : QGuiApplication::screens())
        areas.append(each->availableGeometry());
    const QRect frame = frameGeometry();
    const QSize frameSize = frame.size() - size();
    const QRect placed =
        placedOnScreens(QRect(StoredPlace.topLeft(), StoredPlace.size() + frameSize), areas);
    if (placed != frame) {
        move(placed.topLeft());
        resize(placed.size() - frameSize);
    }
    StartPlace = QRect(pos(), size());
}

void TForm1::PlaceWithFrame()
{
    // Placed again with the frame, the first time it is known, unless moved
    // or resized since.
    if (FramePlaced || frameGeometry() == geometry())
        return;
    FramePlaced = true;
    if (QRect(pos(), size()) == StartPlace)
        PlaceOnScreens();
}

void TForm1::changeEvent(QEvent *event)
{
    // The window manager tells the frame's size apart from its moves, and
    // it may come after the last of them: looked for again once the window
    // is active.
    if (event->type() == QEvent::ActivationChange)
        PlaceWithFrame();
    QWidget::changeEvent(event);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    if (frameGeometry() != geometry()) {
        PlaceWithFrame();
        // The frame of a maximised window may be thinner.
        if (windowState() == Qt::WindowNoState)
            NormalFrameOffset = geometry().topLeft() - pos();
    }
    QWidget::moveEvent(event);
}

void TForm1::setVisible(bool visible)
{
    // In the task bar only while no notification area holds the icon.
    const bool showing = visible && !isVisible();
    if (showing)
        setTaskbarEntry(this, TaskbarEntryWanted());
    QWidget::setVisible(visible);
    // Shown after a change of the stay-on-top flag, the window is a native
    // window made anew without the hints: they are asked for again.
    if (showing)
        setTaskbarEntry(this, TaskbarEntryWanted());
}

void TForm1::ShowInFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::CoolTrayIcon1MouseDown(QObject *, TMouseButton Button, TShiftState, int, int)
{
    if (Button != TMouseButton::mbLeft)
        return;
    if (!isVisible() || !isActiveWindow())
        ShowInFront();
}

void TForm1::Ouvrir1Click()
{
    if (!isVisible())
        ShowInFront();
}

// -------- Closing

void TForm1::Quitter1Click()
{
    SaveSettings();
    close();
}

void TForm1::SaveSettings()
{
    // Asked as the program ends (or the session is saved): the whole text
    // goes in first, and so into the file.
    FinishLoading();
    UpdateFichSauv();
    CaptureStore.finishWriting();
    Settings stored;
    // A maximised window keeps the place and size it comes back to.
    QRect place(pos(), size());
    if (isMaximized() || isFullScreen())
        place = QRect(normalGeometry().topLeft() - NormalFrameOffset, normalGeometry().size());
    stored.Left = place.x();
    stored.Top = place.y();
    stored.Width = place.width();
    stored.Height = place.height();
    stored.FontSpec = FontToSpec();
    State.CaptureFile = CaptureStore.path();
    writeFile(State.settingsFile(), writeSettings(State, stored));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (!Closed && !MayEnd()) {
        event->ignore();
        return;
    }
    if (!Closed)
        FormClose();
    event->accept();
    // The main window is the application's: closing it ends the program.
    QCoreApplication::quit();
}

bool TForm1::MayEnd()
{
    // Auto-save could not write and the pane holds text that no file has:
    // the user decides before that text is lost.
    FinishLoading();
    UpdateFichSauv();
    CaptureStore.finishWriting();
    if (!AutoSaveFailed || !CaptureStore.hasUnsavedText() || Memo1->isEmpty())
        return true;
    switch (Ask.SaveBeforeEnding(CaptureStore.path())) {
    case QMessageBox::No:
        return true;
    case QMessageBox::Yes:
        Enregistrer1Click();
        return !CaptureStore.hasUnsavedText();
    default:
        return false;
    }
}

void TForm1::FormClose()
{
    Closed = true;
    SaveSettings();
    // Dropped files are refused only once the program really ends: saving
    // for the session, or a quit the user cancelled, goes on taking them.
    setAcceptDrops(false);
    StateIcons = {};
}

void TForm1::EndNow()
{
    if (!Closed)
        FormClose();
    QCoreApplication::quit();
}

// -------- The keyboard focus

void TForm1::DialogHidden(QObject *watched)
{
    // A dialog of the window's closed: the window takes the keyboard again,
    // as window managers do not always give it back to a window without a
    // task bar entry.
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (!dialog || !dialog->isWindow() || !dialog->parentWidget() ||
        dialog->parentWidget()->window() != this)
        return;
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            activateWindow();
    });
}

// -------- Dropped files

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide)
        DialogHidden(watched);
    if (type == QEvent::Resize && watched == Memo1)
        LoadProgress->setGeometry(0, 0, Memo1->width(), LoadProgress->height());
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this || !acceptDrops())
        return QWidget::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    const QStringList files = localFiles(drop->mimeData());
    if (files.isEmpty())
        return QWidget::eventFilter(watched, event);
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        AppMessage(files);
    return true;
}

void TForm1::AppMessage(const QStringList &droppedFiles)
{
    // The names go on the clipboard as the program's own content, and are
    // captured here as a copied text would be (unless capture is off): read
    // back from the clipboard, they could come through a pipe that the
    // window's thread would both write and read, and a long list would
    // never arrive.
    const QString names = droppedFileList(droppedFiles);
    QGuiApplication::clipboard()->setMimeData(newOwnMimeData(names));
    CaptureRead({names.toUtf8()});
}
