#pragma once

#include "app/TextPane.h"
#include "components/Common/ComponentEvents.h"
#include "core/Capture.h"
#include "core/CaptureFileLoader.h"
#include "core/CaptureFileStore.h"
#include "core/Commands.h"
#include "core/MainState.h"
#include "core/Options.h"
#include "core/ToolBarButtons.h"
#include "dialogs/Questions.h"

#include <QIcon>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class CaptureAnnouncer;
class FlowToolBar;
struct Settings;
class PrintDevice;
class Printing;
class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QToolButton;
class HintWindowManager;
class QBoxLayout;
class TCoolTrayIcon;
class MinimiseRefusal;
class TForm2;
class TForm3;
class TFindDialog;
class TextPane;
class ThkClipboardMonitor;
class ClipboardCapture;
class QProgressBar;
class QTimer;

// The main window: the text pane that collects the captures, the tool bar,
// the pane's command menu and the tray menu. Its handlers are glue: each
// calls into the logic it names and sets check marks and buttons.
class TForm1 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool ShowMainForm MEMBER ShowMainForm)

public:
    // programDir: the folder of the program's files; found from the
    // program's own location when empty.
    explicit TForm1(const QString &programDir = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    MainState State;
    // The only way its options and shown buttons change: check marks,
    // buttons and the window follow.
    Options *Opt = nullptr;

    TextPane *Memo1 = nullptr;
    // Tells a screen reader of each capture.
    CaptureAnnouncer *Announcer = nullptr;
    FlowToolBar *ToolBar1 = nullptr;
    ThkClipboardMonitor *Clpbrd = nullptr;
    TCoolTrayIcon *CoolTrayIcon1 = nullptr;
    MinimiseRefusal *MinimiseRefused = nullptr; // by a window manager, off the task bar
    QMenu *Popup1 = nullptr;
    QMenu *Popup2 = nullptr;
    TFindDialog *Dial1 = nullptr;
    HintWindowManager *Hints = nullptr;
    // The About box and the customisation dialog, made after the window.
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    QList<QIcon> ImageList1;
    std::array<QIcon, 2> StateIcons;

    // Whether the window is shown at start; false when starting in the tray.
    bool ShowMainForm = true;

    // The questions the window asks; tests put their own answers in.
    Questions Ask;

    // The printer a print job goes to; the program's is the system's
    // default printer at the first print of the run.
    std::function<std::unique_ptr<PrintDevice>()> MakePrinter;
    // The system's default printer; empty when there is none.
    std::function<QString()> DefaultPrinterName;
    // The system's printers, loaded at the first print; tests may say where
    // the module is.
    std::unique_ptr<Printing> SystemPrinters;

    // Opens a page in the user's browser; false when it cannot.
    std::function<bool(const QUrl &)> OpenUrl;

    // The file the pane is loaded from and saved to.
    QString CaptureFile() const { return CaptureStore.path(); }
    // Tool bar button "Butt" + number (1 to 20).
    QToolButton *Butt(int number) const { return Buttons[std::size_t(number - 1)]; }
    // The action of a menu item: its command, check mark and availability.
    QAction *Act(Command command) const { return Actions[std::size_t(command)]; }

    void ClpbrdChange(QObject *Sender);
    // A text read from the clipboard, as the pane takes it (UTF-8 with CR LF
    // line breaks), or none; digest: a large one's, made with it (else 0),
    // which tells a repeat of the last capture without the bytes being
    // compared.
    struct ReadText {
        std::optional<QByteArray> text;
        std::size_t digest = 0;
    };
    // Handed to CaptureRead in order.
    void CaptureArrived(const std::optional<QByteArray> &text, std::size_t digest = 0);
    void CaptureRead(const ReadText &read);
    // A copy that takes longer than this to read is said to be under way.
    static inline int ReadingNoticeMs = 3000;
    void ShowReading(bool reading);
    void CaptureTooLarge();
    void ClipboardLost();
    void ShowText(const QByteArray &text, std::size_t digest = 0);
    void AppMessage(const QStringList &droppedFiles);
    void UpdateFichSauv();
    // Another program changed the capture file: its change goes into the
    // pane, and what the pane holds more into the file.
    void FollowFile();
    void FileFollowed(CaptureFileStore::Followed what);
    // A message across the top of the window and in the icon's hint, until
    // the user closes it or it no longer holds.
    void ShowNotice(const QString &text);
    void HideNotice();
    void Enabled_Disabled();
    // The capture file is read in pieces of this many bytes, on a thread of
    // its own, into a document the pane takes once it is all in; a file of
    // one piece at most is in before the window shows.
    static inline qsizetype LoadPieceBytes = CaptureFileLoader::kPieceBytes;
    // A capture larger than this goes into the pane in pieces of this many
    // bytes, one each turn of the event loop, the pane read-only meanwhile.
    static inline qsizetype CapturePieceBytes = 4 << 20;
    // Whether text is still going into the pane: the capture file, a large
    // capture a piece at a time, the pane's text into a new document, or
    // another program's change to the file merged with it.
    // Captures meanwhile wait their turn.
    bool Loading() const
    {
        return Loader != nullptr || LargeCapture != nullptr || Memo1->isRebuilding() ||
               CaptureStore.isMerging();
    }
    // Waits until it is all in.
    void FinishLoading();
    void SaveSettings();
    void PlaceOnScreens();
    void PlaceWithFrame();
    void DialogHidden(QObject *watched);
    // Shows the window as the program starts: hidden in the notification
    // area when "Démarrer minimisé" is on, minimised when there is none.
    void ShowAtStart();
    void TrayIconShown(bool shown);
    bool TaskbarEntryWanted() const;
    void Quitter1Click();
    void Enregistrer2Click();
    void Enregistrer1Click();
    void Effacer1Click();
    void Copier1Click();
    void Couper1Click();
    void Coller1Click();
    void Select1Click();
    void Police1Click();
    void Couleur1Click();
    void Memo1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void Memo1MouseUp();
    void Print1Click();
    void PrintLines(const QStringList &lines);
    void Rechercher1Click();
    void Dial1Find(QObject *Sender);
    void OnTop();
    void CoolTrayIcon1MouseDown(QObject *Sender, TMouseButton Button, TShiftState Shift, int X,
                                int Y);
    void Ouvrir1Click();
    // Shows the window, raised and active.
    void ShowInFront();
    void Desactiver1Click();
    void Aide1Click();
    void AproposdeGrabnote1Click();
    void Positiondesicones1Click();
    void Personnaliserlabarredoutils1Click();
    // Docks the tool bar: 0 top, 1 right, 2 bottom, 3 left; any other value
    // leaves it where it is.
    void PlaceToolBar(std::uint8_t side);

    // The pane's font and colours as a font spec, and back.
    QString FontToSpec() const;
    void SpecToFont(const QString &fontSpec);

    void setVisible(bool visible) override;
    void moveEvent(QMoveEvent *event) override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildToolBar();
    void buildTrayIcon();
    QBoxLayout *MainLayout = nullptr;
    void FormCreate(const QString &programDir);
    void FormClose();
    bool MayEnd();
    void EndNow();
    void ReadSettings(Settings &stored);
    void LoadCaptureFile();
    void StartLoading();
    void LoadStep();
    void ShowLoadProgress();
    void TakeLoaded(CaptureFileLoader::Event &&event);
    void LoadEnded(LoadedText::Status status, bool asWritten);
    // What waited for the text to be all in follows.
    void TextAllIn();
    void CaptureInserted(const CaptureInsertion &insertion);
    void BeginLargeCapture(const CaptureInsertion &insertion, bool aside);
    void ScheduleCaptureStep();
    void CaptureStep();
    void LandWaitingCaptures();
    void PaneChanged(qsizetype position);
    void Rewritten(bool ok);
    bool SaveAs(const QString &path);
    void ApplyWrap();
    // Sets the check mark of a menu item, and so of its button.
    void bindOption(QAction *action, Option option);
    void OptionChanged(Option option);
    void CaptureSwitched();
    std::vector<std::pair<QAction *, Option>> OptionItems; // the checkable items
    // Whether the clipboard holds text, as far as known without asking its
    // owner.
    bool ClipboardHasText() const;

    std::array<QAction *, kCommandCount> Actions{};              // by command, made with the menus
    std::array<QToolButton *, kToolBarButtons.size()> Buttons{}; // Butt1 to Butt20
    CaptureFileStore CaptureStore;
    std::unique_ptr<ClipboardCapture> Captures;         // reads what the clipboard changes bring
    bool AutoSaveFailed = false;                        // the last auto-save could not write
    bool Capturing = false;                             // a capture is being added to the pane
    bool Closed = false;                                // FormClose has run
    std::unique_ptr<TextPane::Document> LoadedDocument; // the capture file goes into it
    std::unique_ptr<CaptureFileLoader> Loader;          // meanwhile, on a thread of its own
    QProgressBar *LoadProgress = nullptr;               // over the pane meanwhile
    QTimer LoadProgressTimer;
    QTimer AvailabilityLater;
    std::deque<ReadText> CapturedWhileLoading; // they land once it is all in, in order
    struct PiecewiseCapture;
    std::unique_ptr<PiecewiseCapture> LargeCapture; // going into the pane a piece at a time
    bool CaptureStepScheduled = false;
    bool SaveOnceIn = false;       // an auto-save waits for the text to be all in
    bool FollowOnceIn = false;     // so does another program's change to the file
    bool Following = false;        // a followed change is being saved
    bool SaveWhenFollowed = false; // a save found the file changed
    bool PaneHeldForMerge = false; // read-only while a big file is merged
    bool Reading = false;          // a copy has taken long to read
    bool FileGoneTold = false;     // the notice that the file is gone is up
    QWidget *NoticeBar = nullptr;
    QLabel *NoticeText = nullptr;
    // The icon's hint and the window's description: a copy long to read,
    // else the notice on show.
    void ShowHint();
    std::deque<ReadText> Arrived;    // read, waiting for the pending input
    bool Landing = false;            // CaptureArrived is handing them on
    QTimer *ReadingNotice = nullptr; // a copy has taken long to read
    QRect StartPlace;                // where it was placed, without its frame
    QRect StoredPlace;               // the window's place and size in the settings
    bool FramePlaced = false;        // placed on the screens with its frame
    QPoint NormalFrameOffset;        // where the frame puts the pane, not maximised
};
