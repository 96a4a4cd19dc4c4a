#include "Grabnote1.h"

#include "Capture.h"
#include "ClipboardCapture.h"
#include "CoolTrayIcon.h"
#include "ErrorBox.h"
#include "FindDialog.h"
#include "FlowToolBar.h"
#include "FontDialog.h"
#include "Grabnote2.h"
#include "Grabnote3.h"
#include "ImageList.h"
#include "OwnClipboard.h"
#include "PrinterTextFile.h"
#include "ProgramDir.h"
#include "QtPrintDevice.h"
#include "SettingsFile.h"
#include "StandHintWin.h"
#include "TerminationSignals.h"
#include "TextEncoding.h"
#include "TextFile.h"
#include "TextPane.h"
#include "TextSearch.h"
#include "WaylandClipboard.h"
#include "WindowManager.h"
#include "hkClipboardMonitor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

using Handler = void (TForm1::*)();

struct MenuItem {
    const char *name;
    const char *caption;
    const char *shortcut = "";
    bool check = false;
    bool ruleAfter = false;
    Handler handler = nullptr;
};

// The pane's context menu, which holds every command of the program.
const MenuItem kPopup1[] = {
    {"Effacer1", "Nouveau", "Ctrl+N", false, true, &TForm1::Effacer1Click},
    {"Copier1", "Copier", "Ctrl+C", false, false, &TForm1::Copier1Click},
    {"Couper1", "Couper", "Ctrl+X", false, false, &TForm1::Couper1Click},
    {"Coller1", "Coller", "Ctrl+V", false, true, &TForm1::Coller1Click},
    {"Select1", "Sélectionner tout", "Ctrl+A", false, false, &TForm1::Select1Click},
    {"Rechercher1", "Rechercher", "Ctrl+F", false, true, &TForm1::Rechercher1Click},
    {"CopierClipboard1", "Copier directement la sélection dans le presse papier", "", true, false,
     &TForm1::CopierClipboard1Click},
    {"Retourligne1", "Retour à la ligne", "", true, false, &TForm1::Retourligne1Click},
    {"Ajouterdebut1", "Insérer au début - Ajouter à la fin", "", true, false,
     &TForm1::Ajouterdebut1Click},
    {"toujoursvisible1", "Toujours visible", "", true, false, &TForm1::toujoursvisible1Click},
    {"DMini1", "Démarrer minimisé", "", true, true, &TForm1::DMini1Click},
    {"EnregistrementAuto1", "Enregistrement automatique", "", true, false,
     &TForm1::EnregistrementAuto1Click},
    {"Enregistrer1", "Enregistrer sous ...", "", false, false, &TForm1::Enregistrer1Click},
    {"Enregistrer2", "Enregistrer", "", false, true, &TForm1::Enregistrer2Click},
    {"Print1", "Imprimer", "Ctrl+P", false, true, &TForm1::Print1Click},
    {"Police1", "Style de la police", "", false, false, &TForm1::Police1Click},
    {"Couleur1", "Couleur du fond", "", false, true, &TForm1::Couleur1Click},
    {"Positiondesicones1", "Position de la barre d'outils", "", false, false,
     &TForm1::Positiondesicones1Click},
    {"Personnaliserlabarredoutils1", "Personnaliser la barre d'outils", "", false, false,
     &TForm1::Personnaliserlabarredoutils1Click},
    {"Aide1", "Aide", "F1", false, false, &TForm1::Aide1Click},
    {"AproposdeGrabnote1", "A propos de Grabnote ...", "", false, true,
     &TForm1::AproposdeGrabnote1Click},
    {"Desactiver1", "Activer / Désactiver", "Ctrl+D", false, false, &TForm1::Desactiver1Click},
    {"Quitter1", "Quitter", "", false, false, &TForm1::Quitter1Click},
};

// The tray icon's menu; items with the same caption as in the pane's menu
// run the same handler.
const MenuItem kPopup2[] = {
    {"Ouvrir1", "Ouvrir", "", false, true, &TForm1::Ouvrir1Click},
    {"Aide2", "Aide", "", false, false, &TForm1::Aide1Click},
    {"AproposdeGrabnote2", "A propos de Grabnote ...", "", false, true,
     &TForm1::AproposdeGrabnote1Click},
    {"Dsactiver1", "Activer / Désactiver", "Ctrl+D", false, false, &TForm1::Desactiver1Click},
    {"Fermer1", "Quitter", "", false, false, &TForm1::Quitter1Click},
};

struct ToolButton {
    int number; // Butt1 to Butt20
    const char *hint;
    int image;        // index into the image list
    bool check;       // stays down while its option is on
    const char *item; // the menu item whose handler it runs
};

// The tool bar's buttons in their order on the bar.
const ToolButton kToolBar[] = {
    {1, "Nouveau", 0, false, "Effacer1"},
    {2, "Copier", 1, false, "Copier1"},
    {3, "Couper", 2, false, "Couper1"},
    {4, "Coller", 3, false, "Coller1"},
    {5, "Sélectionner tout", 4, false, "Select1"},
    {6, "Rechercher", 5, false, "Rechercher1"},
    {20, "Désactiver", 18, false, "Desactiver1"},
    {7, "Copier directement la sélection dans le presse papier", 6, true, "CopierClipboard1"},
    {8, "Retour à la ligne", 7, true, "Retourligne1"},
    {9, "Insérer au début - Ajouter à la fin", 8, true, "Ajouterdebut1"},
    {10, "Toujours visible", 9, true, "toujoursvisible1"},
    {11, "Enregistrement automatique", 10, true, "EnregistrementAuto1"},
    {12, "Enregistrer sous ...", 11, false, "Enregistrer1"},
    {13, "Enregistrer", 12, false, "Enregistrer2"},
    {14, "Imprimer", 20, false, "Print1"},
    {15, "Style de la police", 13, false, "Police1"},
    {16, "Couleur du fond", 14, false, "Couleur1"},
    {17, "Position de la barre d'outils", 15, false, "Positiondesicones1"},
    {18, "Aide", 16, false, "Aide1"},
    {19, "A propos de Grabnote ...", 17, false, "AproposdeGrabnote1"},
};

Handler handlerOf(const char *item)
{
    for (const MenuItem &entry : kPopup1) {
        if (qstrcmp(entry.name, item) == 0)
            return entry.handler;
    }
    return nullptr;
}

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

TForm1::TForm1(const QString &programDir, QWidget *parent) : QWidget(parent)
{
    Ask.SaveFileName = [this](const QString &current) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Enregistrer sous ..."), current,
                                            QStringLiteral("Fichier Texte (*.txt)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite |
                                                QFileDialog::DontUseNativeDialog);
    };
    Ask.SaveBeforeEnding = [this](const QString &captureFile) {
        return int(QMessageBox::question(
            this, QStringLiteral("Grabnote"),
            QStringLiteral("Le texte n'a pas pu être enregistré dans « %1 » et ne se trouve "
                           "dans aucun fichier.\n\nVoulez-vous l'enregistrer sous un autre nom "
                           "avant de quitter ?")
                .arg(QDir::toNativeSeparators(captureFile)),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes));
    };
    Ask.ReplaceHeldFile = [this](const QString &captureFile) {
        return QMessageBox::question(
                   this, QStringLiteral("Grabnote"),
                   QStringLiteral("Le fichier « %1 » a été modifié par un autre programme ou ne "
                                  "peut pas être lu : l'enregistrement automatique l'a laissé "
                                  "intact.\n\nVoulez-vous le remplacer par le texte de Grabnote ?")
                       .arg(QDir::toNativeSeparators(captureFile)),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    Ask.Font = [this](QFont &font, const QColor &current, std::optional<QColor> &color) {
        return TFontDialog(this).Execute(font, current, color);
    };
    DefaultPrinterName = [] { return QPrinterInfo::defaultPrinterName(); };
    // The default printer found at the first print serves the whole run;
    // while there is none, it is looked for again at each print.
    MakePrinter = [this, printer = QString()]() mutable {
        if (printer.isEmpty())
            printer = DefaultPrinterName();
        return std::make_unique<QtPrintDevice>(printer);
    };
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    Ask.Color = [this](const QColor &current) -> std::optional<QColor> {
        // The custom colours belong to this one use: none are kept.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, Qt::white);
        const QColor chosen =
            QColorDialog::getColor(current, this, QString(), QColorDialog::DontUseNativeDialog);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };

    // The monitor exists before start-up runs, but its handler is bound
    // only afterwards: what is on the clipboard at start is not captured.
    Clpbrd =
        new ThkClipboardMonitor(this, sessionClipboardSource(&ClipboardCapture::formatsToRead));
    Captures = std::make_unique<ClipboardCapture>(
        *Clpbrd->Source(), [this](const std::optional<QString> &text) { CaptureRead(text); });
    buildLayout();
    buildTrayIcon();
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

void TForm1::buildLayout()
{
    setWindowTitle(QStringLiteral(" Grabnote"));
    setObjectName(QStringLiteral("Form1"));
    ImageList1 = loadImageList();

    Memo1 = new TextPane(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ApplyFont(FontSpec());
    Memo1->setWrapped(false);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    ToolBar1 = new FlowToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));

    MainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    MainLayout->setContentsMargins(0, 0, 0, 0);
    MainLayout->setSpacing(0);
    MainLayout->addWidget(ToolBar1);
    MainLayout->addWidget(Memo1, 1);

    buildMenus();
    buildToolBar();
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Popup1->popup(Memo1->viewport()->mapToGlobal(pos)); });
    connect(Memo1, &TextPane::mouseMoved, this, &TForm1::Memo1MouseMove);
    connect(Memo1, &TextPane::mouseReleased, this, &TForm1::Memo1MouseUp);
    // "Nouveau" and the other edits undone or redone are saved at once: the
    // file follows the pane back.
    connect(Memo1, &TextPane::undoneOrRedone, this, &TForm1::UpdateFichSauv);

    Dial1 = new TFindDialog(this);
    Dial1->OnFind = [this](QObject *sender) { Dial1Find(sender); };
}

void TForm1::buildMenus()
{
    auto fill = [this](QMenu *menu, const auto &items, bool windowShortcuts) {
        for (const MenuItem &entry : items) {
            auto *action = new QAction(QString::fromUtf8(entry.caption), this);
            action->setObjectName(QLatin1String(entry.name));
            action->setShortcut(QKeySequence(QLatin1String(entry.shortcut)));
            action->setCheckable(entry.check);
            if (entry.handler)
                connect(action, &QAction::triggered, this, entry.handler);
            menu->addAction(action);
            if (windowShortcuts)
                addAction(action);
            if (entry.ruleAfter)
                menu->addSeparator();
        }
    };
    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    // Typing and selecting with the keyboard do not work availability out:
    // the menu does before it opens.
    connect(Popup1, &QMenu::aboutToShow, this, &TForm1::Enabled_Disabled);
    fill(Popup1, kPopup1, true);
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    fill(Popup2, kPopup2, false);
    Popup2->setDefaultAction(Item("Ouvrir1"));
}

void TForm1::buildToolBar()
{
    for (const ToolButton &entry : kToolBar) {
        auto *button = new QToolButton(ToolBar1);
        button->setObjectName(QStringLiteral("Butt%1").arg(entry.number));
        button->setToolTip(QString::fromUtf8(entry.hint));
        button->setIcon(ImageList1.value(entry.image));
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(32, 32);
        button->setAutoRaise(true);
        button->setCheckable(entry.check);
        button->setFocusPolicy(Qt::NoFocus);
        if (const Handler handler = handlerOf(entry.item))
            connect(button, &QToolButton::clicked, this, handler);
        ToolBar1->addButton(button);
    }
}

void TForm1::buildTrayIcon()
{
    CoolTrayIcon1 = new TCoolTrayIcon(this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setCycleInterval(0);
    CoolTrayIcon1->setHint(QStringLiteral("Grabnote"));
    CoolTrayIcon1->setIcon(programIcon());
    CoolTrayIcon1->setIconIndex(0);
    CoolTrayIcon1->setPopupMenu(Popup2);
    CoolTrayIcon1->OnMouseDown = [this](QObject *sender, TMouseButton button, TShiftState shift,
                                        int x, int y) {
        CoolTrayIcon1MouseDown(sender, button, shift, x, y);
    };
    CoolTrayIcon1->LayoutLoaded();
}

QToolButton *TForm1::Butt(int number) const
{
    return ToolBar1->findChild<QToolButton *>(QStringLiteral("Butt%1").arg(number));
}

QAction *TForm1::Item(const char *name) const
{
    return findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

void TForm1::SetCheck(const char *item, int button, std::uint8_t value)
{
    Item(item)->setChecked(value == 1);
    if (button)
        Butt(button)->setChecked(value == 1);
}

void TForm1::FormCreate(const QString &programDir)
{
    // Drops of files anywhere on the window reach AppMessage.
    setAcceptDrops(true);
    qApp->installEventFilter(this);
    // The tool bar's hints show in the program's own hint window.
    Hints = new HintWindowManager(this);
    for (QToolButton *button : ToolBar1->findChildren<QToolButton *>())
        Hints->watch(button);

    State.ProgramDir = programDir.isEmpty() ? findProgramDir() : programDir;
    State.CaptureFile = State.ProgramDir + QStringLiteral("Grab_All.txt");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Settings stored;
    stored.Left = screen.width() / 2 - 648 / 2;
    stored.Top = screen.height() / 2 - 400 / 2;
    stored.Width = 648;
    stored.Height = 400;
    StateIcons = {programIcon(), captureOffIcon()};

    ReadSettings(stored);
    move(stored.Left, stored.Top);
    resize(stored.Width, stored.Height);
    PlaceToolBar(State.ToolbarPos);
    ApplyWrap();
    SetCheck("Ajouterdebut1", 9, State.InsertAtStart);
    SetCheck("toujoursvisible1", 10, State.AlwaysOnTop);
    if (State.AlwaysOnTop == 1)
        OnTop();
    SetCheck("EnregistrementAuto1", 11, State.AutoSave);
    SetCheck("CopierClipboard1", 7, State.CopySelection);
    SetCheck("DMini1", 0, State.MinimizedStart);
    if (!stored.FontSpec.isEmpty())
        SpecToFont(stored.FontSpec);

    LoadCaptureFile();
    State.Separator = separatorFromFile(State.ProgramDir + QStringLiteral("Grabnote.txt"));
    Enabled_Disabled();
    for (int n = 1; n <= MainState::kButtonCount; ++n)
        Butt(n)->setVisible(State.ButtonShown[n - 1] == 1);
    CoolTrayIcon1->StartMinimized = State.MinimizedStart == 1;
    ShowMainForm = State.MinimizedStart != 1;
}

QString TForm1::SettingsFile() const
{
    return State.ProgramDir + QStringLiteral("Grabnote.ini");
}

void TForm1::ReadSettings(Settings &stored)
{
    QFile file(SettingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString error = readSettings(file.readAll(), State, stored);
    // A file cut short names no capture file: keep the usual one.
    if (State.CaptureFile.isEmpty())
        State.CaptureFile = State.ProgramDir + QStringLiteral("Grab_All.txt");
    // The values read before an error stand; start-up goes on with the rest.
    if (!error.isEmpty())
        showErrorBox(error);
}

void TForm1::ApplyWrap()
{
    if (State.WrapLines > 1)
        return;
    const bool wrap = State.WrapLines == 1;
    Memo1->setWrapped(wrap);
    SetCheck("Retourligne1", 8, State.WrapLines);
}

void TForm1::LoadCaptureFile()
{
    const LoadedText file = CaptureStore.load(State.CaptureFile);
    if (file.status == LoadedText::Unreadable) {
        showErrorBox(QStringLiteral("Le fichier « %1 » existe mais ne peut pas être lu. Il ne sera "
                                    "pas modifié : l'enregistrement automatique est suspendu "
                                    "jusqu'à la fin de cette session")
                         .arg(QDir::toNativeSeparators(State.CaptureFile)));
    }
    if (file.status == LoadedText::Loaded) {
        Memo1->setText(file.text);
        if (State.InsertAtStart != 0) {
            Memo1->select(0, 0);
        } else {
            const qsizetype end = Memo1->textLength();
            Memo1->setSelStart(end);
            Memo1->setSelLength(end);
        }
    }
    // From now on, the store learns of every change to the pane.
    connect(Memo1, &TextPane::changing, this, &TForm1::PaneChanged);
}

void TForm1::PaneChanged()
{
    if (!Capturing)
        CaptureStore.noteEdited();
}

void TForm1::ClpbrdChange(QObject *)
{
    if (State.CaptureOff)
        return;
    // Not the pane's own copy, not secret, holding text: its text is read,
    // and arrives in CaptureRead.
    Captures->take();
}

void TForm1::CaptureRead(const std::optional<QString> &text)
{
    try {
        // What the clipboard holds is known now: command availability need
        // not ask the clipboard's owner again.
        ClipboardHoldsText = text.has_value();
        // An owner that went away while asked gives no text: a failed read,
        // not a capture.
        if (text)
            ShowText(*text);
    } catch (...) {
        // A capture that fails is dropped without a word; saving goes on.
    }
    ClipboardHoldsText.reset();
    UpdateFichSauv();
}

void TForm1::ShowText(const QString &text)
{
    const bool atStart = State.InsertAtStart == 1;
    std::optional<QString> inserted;
    {
        // The pane's notices of this change are not the user's edits, also
        // when the insertion fails.
        Capturing = true;
        const auto captured = qScopeGuard([this] { Capturing = false; });
        inserted = insertCapture(State, *Memo1, text);
    }
    if (!inserted)
        return;
    // The capture file learns exactly what was added.
    if (atStart)
        CaptureStore.noteInsertedAtStart(*inserted);
    else
        CaptureStore.noteAppended(*inserted);
    if (isVisible())
        Memo1->setFocus();
    Enabled_Disabled();
}

void TForm1::AppMessage(const QStringList &droppedFiles)
{
    // The names take the road of any copied text: the clipboard monitor
    // reports the change and the names are captured, unless capture is off.
    QGuiApplication::clipboard()->setText(droppedFileList(droppedFiles));
    UpdateFichSauv();
}

void TForm1::UpdateFichSauv()
{
    if (State.AutoSave == 0)
        return;
    const auto saved = CaptureStore.autoSave([this] { return Memo1->text(); });
    AutoSaveFailed = saved != CaptureFileStore::AutoSaved::Saved;
    if (saved == CaptureFileStore::AutoSaved::ChangedOnDisk) {
        showErrorBox(
            QStringLiteral("Le fichier « %1 » a été modifié par un autre programme. Il ne sera "
                           "pas écrasé : l'enregistrement automatique est suspendu. « Enregistrer "
                           "sous ... » garde le texte dans un autre fichier, « Enregistrer » "
                           "remplace le fichier")
                .arg(QDir::toNativeSeparators(State.CaptureFile)));
    }
}

void TForm1::Enregistrer2Click()
{
    SaveAs(State.CaptureFile);
}

void TForm1::Enregistrer1Click()
{
    const QString path = Ask.SaveFileName(State.CaptureFile);
    if (path.isEmpty())
        return;
    // The file that auto-save left intact (changed by another program, or
    // unreadable) is replaced only when the user says so.
    const auto same = [](const QString &a, const QString &b) {
        const QFileInfo x(a), y(b);
        return x.exists() && y.exists() ? x.canonicalFilePath() == y.canonicalFilePath()
                                        : x.absoluteFilePath() == y.absoluteFilePath();
    };
    if (CaptureStore.isHeld() && same(path, State.CaptureFile) &&
        !Ask.ReplaceHeldFile(State.CaptureFile))
        return;
    // The chosen file becomes the capture file once the text is in it.
    if (SaveAs(path))
        State.CaptureFile = path;
}

bool TForm1::SaveAs(const QString &path)
{
    QString reason;
    if (!CaptureStore.saveAs(path, Memo1->text(), &reason)) {
        showErrorBox(QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    AutoSaveFailed = false;
    return true;
}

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
    const qsizetype start = Memo1->selStart();
    const qsizetype length = toCrLf(QGuiApplication::clipboard()->text()).size();
    Memo1->paste();
    Enabled_Disabled();
    UpdateFichSauv();
    Memo1->setSelStart(start + length);
    Memo1->setFocus();
}

void TForm1::Select1Click()
{
    Memo1->selectAll();
    Enabled_Disabled();
}

void TForm1::CopierClipboard1Click()
{
    State.CopySelection ^= 1;
    SetCheck("CopierClipboard1", 7, State.CopySelection);
    Enabled_Disabled();
}

void TForm1::Retourligne1Click()
{
    State.WrapLines ^= 1;
    ApplyWrap();
}

void TForm1::Ajouterdebut1Click()
{
    State.InsertAtStart ^= 1;
    SetCheck("Ajouterdebut1", 9, State.InsertAtStart);
}

void TForm1::Police1Click()
{
    QFont font = Memo1->font();
    std::optional<QColor> color;
    if (!Ask.Font(font, Memo1->palette().color(QPalette::Text), color))
        return;
    // Shown as it will be stored: a weight the settings file cannot hold
    // would otherwise change at the next start.
    FontSpec chosen = PaneFontSpec(font);
    if (color)
        chosen.Color = ColorValue::fromRgb(color->rgb());
    ApplyFont(chosen);
}

void TForm1::Couleur1Click()
{
    if (const std::optional<QColor> color = Ask.Color(Memo1->palette().color(QPalette::Base)))
        Memo1->setBackColor(ColorValue::fromRgb(color->rgb()));
}

void TForm1::Memo1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // While the user drags a selection with the left button alone, the
    // selection follows on the clipboard (never captured: it is the pane's).
    if (buttons != Qt::LeftButton || modifiers != Qt::NoModifier || State.CopySelection == 0)
        return;
    const QString selection = Memo1->selectionForClipboard();
    if (!selection.isEmpty() && selection != QGuiApplication::clipboard()->text())
        Memo1->copy();
}

void TForm1::Memo1MouseUp()
{
    Enabled_Disabled();
}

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
        Memo1->setSelStart(found);
        Memo1->setSelLength(what.size());
    }
    // The pane shows its selection only while it has the focus.
    if (isVisible()) {
        Memo1->setFocus();
        if (!isActiveWindow())
            activateWindow();
    }
}

void TForm1::OnTop()
{
    if (State.AlwaysOnTop <= 1)
        setStaysOnTop(this, State.AlwaysOnTop == 1);
}

void TForm1::toujoursvisible1Click()
{
    State.AlwaysOnTop ^= 1;
    SetCheck("toujoursvisible1", 10, State.AlwaysOnTop);
    OnTop();
}

void TForm1::changeEvent(QEvent *event)
{
    // The minimise box never minimises: it hides the window, which lives on
    // in the notification area. (A hidden window gets no minimise request
    // here, so a late echo of one only hides it again.)
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
    QWidget::changeEvent(event);
}

void TForm1::ShowInFront()
{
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

void TForm1::DMini1Click()
{
    State.MinimizedStart ^= 1;
    SetCheck("DMini1", 0, State.MinimizedStart);
}

void TForm1::Desactiver1Click()
{
    State.CaptureOff ^= 1;
    const bool off = State.CaptureOff != 0;
    Butt(20)->setToolTip(off ? QStringLiteral("Activer") : QStringLiteral("Désactiver"));
    CoolTrayIcon1->setIcon(StateIcons[off ? 1 : 0]);
    Butt(20)->setIcon(ImageList1.value(off ? 19 : 18));
}

void TForm1::Aide1Click()
{
    // The help page stands in the current folder, or else beside the
    // program, or else among an installed program's shared files.
    const QString name = QStringLiteral("Grabnote.html");
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString page = QDir::current().absoluteFilePath(name);
    if (!QFileInfo::exists(page))
        page = QDir(programFolder).absoluteFilePath(name);
    if (!QFileInfo::exists(page)) {
        const QString installed = QDir(installedDataDir(programFolder)).absoluteFilePath(name);
        if (QFileInfo::exists(installed))
            page = installed;
    }
    if (!OpenUrl(QUrl::fromLocalFile(page)))
        showErrorBox(QStringLiteral("La page d'aide « %1 » n'a pas pu être ouverte : aucun "
                                    "navigateur n'a pu être lancé")
                         .arg(QDir::toNativeSeparators(page)));
}

// The About box and the customisation dialog block the main window only:
// the tray icon and its menu go on working while they are open.
void TForm1::AproposdeGrabnote1Click()
{
    if (Form2->isVisible())
        Form2->close();
    else
        Form2->open();
}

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

void TForm1::Personnaliserlabarredoutils1Click()
{
    Form3->open();
}

void TForm1::EnregistrementAuto1Click()
{
    State.AutoSave ^= 1;
    SetCheck("EnregistrementAuto1", 11, State.AutoSave);
}

QString TForm1::FontToSpec() const
{
    return ::FontToSpec(PaneFontSpec(Memo1->font()));
}

FontSpec TForm1::PaneFontSpec(const QFont &font) const
{
    FontSpec fontSpec;
    fontSpec.Name = font.family();
    fontSpec.Size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    fontSpec.Bold = font.weight() >= QFont::Bold;
    fontSpec.Italic = font.italic();
    fontSpec.Underline = font.underline();
    fontSpec.StrikeOut = font.strikeOut();
    fontSpec.Color = Memo1->fontColor();
    fontSpec.Background = Memo1->backColor();
    return fontSpec;
}

void TForm1::SpecToFont(const QString &fontSpec)
{
    FontSpec font;
    QString error;
    if (!::SpecToFont(fontSpec, font, error)) {
        showErrorBox(error);
        return;
    }
    ApplyFont(font);
}

void TForm1::ApplyFont(const FontSpec &fontSpec)
{
    QFont font(fontSpec.Name);
    if (fontSpec.Size > 0)
        font.setPointSize(fontSpec.Size);
    font.setBold(fontSpec.Bold);
    font.setItalic(fontSpec.Italic);
    font.setUnderline(fontSpec.Underline);
    font.setStrikeOut(fontSpec.StrikeOut);
    Memo1->setFont(font);
    Memo1->setFontColor(fontSpec.Color);
    Memo1->setBackColor(fontSpec.Background);
}

void TForm1::Enabled_Disabled()
{
    const auto set = [this](const char *item, int button, bool enabled) {
        Item(item)->setEnabled(enabled);
        Butt(button)->setEnabled(enabled);
    };
    const bool hasText = !Memo1->isEmpty();
    const bool hasSelection = Memo1->hasSelectedText();
    const bool clipboardText =
        ClipboardHoldsText.value_or(!QGuiApplication::clipboard()->text().isEmpty());
    set("Effacer1", 1, hasText);
    set("Select1", 5, hasText);
    set("Print1", 14, hasText);
    set("Couper1", 3, hasSelection);
    set("Copier1", 2, hasSelection);
    set("Coller1", 4, clipboardText);
}

void TForm1::SaveSettings()
{
    UpdateFichSauv();
    Settings stored;
    stored.Left = x();
    stored.Top = y();
    stored.Width = width();
    stored.Height = height();
    stored.FontSpec = FontToSpec();
    writeFile(SettingsFile(), writeSettings(State, stored));
}

void TForm1::Quitter1Click()
{
    SaveSettings();
    close();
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

bool TForm1::MayEnd()
{
    // Auto-save could not write and the pane holds text that no file has:
    // the user decides before that text is lost.
    UpdateFichSauv();
    if (!AutoSaveFailed || !CaptureStore.hasUnsavedText() || Memo1->isEmpty())
        return true;
    switch (Ask.SaveBeforeEnding(State.CaptureFile)) {
    case QMessageBox::No:
        return true;
    case QMessageBox::Yes:
        Enregistrer1Click();
        return !CaptureStore.hasUnsavedText();
    default:
        return false;
    }
}

void TForm1::EndNow()
{
    if (!Closed)
        FormClose();
    QCoreApplication::quit();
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

void TForm1::setVisible(bool visible)
{
    if (visible && !isVisible())
        keepOffTaskbar(this);
    QWidget::setVisible(visible);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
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
