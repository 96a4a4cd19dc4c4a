// The main window's layout: the pane, the tool bar and its buttons, the
// two menus and the tray icon, with the handler each command runs.

#include "app/CaptureAnnouncer.h"
#include "app/FlowToolBar.h"
#include "app/Grabnote1.h"
#include "app/MenuItemAccessible.h"
#include "app/TextPane.h"
#include "components/CoolTrayIcon/CoolTrayIcon.h"
#include "core/ToolBarButtons.h"
#include "dialogs/FindDialog.h"
#include "platform/X11WindowHints.h"
#include "resources/Icons.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <optional>

namespace
{

using Handler = void (TForm1::*)();

// A command and its name.
#define ITEM(command) Command::command, #command

struct MenuItem {
    Command command;
    const char *name; // its object name
    const char *caption;
    const char *shortcut = "";
    // A checkable item's check mark is its option, both ways; it runs no
    // handler of its own: what the option governs follows its changes.
    std::optional<Option> option = {};
    bool ruleAfter = false;
    Handler handler = nullptr;
};

const std::optional<Option> NoCheck; // an item that is not checkable

// The pane's context menu, which holds every command of the program.
const MenuItem kPopup1[] = {
    {ITEM(Effacer1), "Nouveau", "Ctrl+N", NoCheck, true, &TForm1::Effacer1Click},
    {ITEM(Copier1), "Copier", "Ctrl+C", NoCheck, false, &TForm1::Copier1Click},
    {ITEM(Couper1), "Couper", "Ctrl+X", NoCheck, false, &TForm1::Couper1Click},
    {ITEM(Coller1), "Coller", "Ctrl+V", NoCheck, true, &TForm1::Coller1Click},
    {ITEM(Select1), "Sélectionner tout", "Ctrl+A", NoCheck, false, &TForm1::Select1Click},
    {ITEM(Rechercher1), "Rechercher", "Ctrl+F", NoCheck, true, &TForm1::Rechercher1Click},
    {ITEM(CopierClipboard1), "Copier directement la sélection dans le presse papier", "",
     Option::CopySelection},
    {ITEM(Retourligne1), "Retour à la ligne", "", Option::WrapLines},
    {ITEM(Ajouterdebut1), "Insérer au début - Ajouter à la fin", "", Option::InsertAtStart},
    {ITEM(toujoursvisible1), "Toujours visible", "", Option::AlwaysOnTop},
    {ITEM(DMini1), "Démarrer minimisé", "", Option::MinimizedStart, true},
    {ITEM(EnregistrementAuto1), "Enregistrement automatique", "", Option::AutoSave},
    {ITEM(Enregistrer1), "Enregistrer sous ...", "", NoCheck, false, &TForm1::Enregistrer1Click},
    {ITEM(Enregistrer2), "Enregistrer", "", NoCheck, true, &TForm1::Enregistrer2Click},
    {ITEM(Print1), "Imprimer", "Ctrl+P", NoCheck, true, &TForm1::Print1Click},
    {ITEM(Police1), "Style de la police", "", NoCheck, false, &TForm1::Police1Click},
    {ITEM(Couleur1), "Couleur du fond", "", NoCheck, true, &TForm1::Couleur1Click},
    {ITEM(Positiondesicones1), "Position de la barre d'outils", "", NoCheck, false,
     &TForm1::Positiondesicones1Click},
    {ITEM(Personnaliserlabarredoutils1), "Personnaliser la barre d'outils", "", NoCheck, false,
     &TForm1::Personnaliserlabarredoutils1Click},
    {ITEM(Aide1), "Aide", "F1", NoCheck, false, &TForm1::Aide1Click},
    {ITEM(AproposdeGrabnote1), "A propos de Grabnote ...", "", NoCheck, true,
     &TForm1::AproposdeGrabnote1Click},
    {ITEM(Desactiver1), "Activer / Désactiver", "Ctrl+D", NoCheck, false,
     &TForm1::Desactiver1Click},
    {ITEM(Quitter1), "Quitter", "", NoCheck, false, &TForm1::Quitter1Click},
};

// The tray icon's menu; items with the same caption as in the pane's menu
// run the same handler.
const MenuItem kPopup2[] = {
    {ITEM(Ouvrir1), "Ouvrir", "", NoCheck, true, &TForm1::Ouvrir1Click},
    {ITEM(Aide2), "Aide", "", NoCheck, false, &TForm1::Aide1Click},
    {ITEM(AproposdeGrabnote2), "A propos de Grabnote ...", "", NoCheck, true,
     &TForm1::AproposdeGrabnote1Click},
    {ITEM(Dsactiver1), "Activer / Désactiver", "Ctrl+D", NoCheck, false, &TForm1::Desactiver1Click},
    {ITEM(Fermer1), "Quitter", "", NoCheck, false, &TForm1::Quitter1Click},
};

// The main window is a frame with its title to a screen reader, as a main
// window is (a plain widget is a mere filler, whose title none reads out).
QAccessibleInterface *mainWindowAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("TForm1"))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

void TForm1::buildLayout()
{
    static const bool framed = (QAccessible::installFactory(mainWindowAccessible), true);
    Q_UNUSED(framed);
    setWindowTitle(QStringLiteral(" Grabnote"));
    setObjectName(QStringLiteral("Form1"));
    ImageList1 = loadImageList();

    Memo1 = new TextPane(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFontSpec(FontSpec());
    Memo1->setWrapped(false);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A thin bar along the pane's top while the capture file goes in.
    LoadProgress = new QProgressBar(Memo1);
    LoadProgress->setObjectName(QStringLiteral("LoadProgress"));
    LoadProgress->setTextVisible(false);
    LoadProgress->setFixedHeight(4);
    LoadProgress->setAccessibleName(QStringLiteral("Chargement du fichier"));
    LoadProgress->hide();
    LoadProgressTimer.setInterval(100);
    connect(&LoadProgressTimer, &QTimer::timeout, this, &TForm1::ShowLoadProgress);

    ToolBar1 = new FlowToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));

    MainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    MainLayout->setContentsMargins(0, 0, 0, 0);
    MainLayout->setSpacing(0);
    // Messages that need no answer: across the top, above the pane.
    NoticeBar = new QFrame(this);
    NoticeBar->setObjectName(QStringLiteral("NoticeBar"));
    NoticeBar->setAutoFillBackground(true);
    QPalette notice = NoticeBar->palette();
    notice.setColor(QPalette::Window, notice.color(QPalette::ToolTipBase));
    notice.setColor(QPalette::WindowText, notice.color(QPalette::ToolTipText));
    NoticeBar->setPalette(notice);
    NoticeText = new QLabel(NoticeBar);
    NoticeText->setWordWrap(true);
    NoticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *closeNotice = new QToolButton(NoticeBar);
    closeNotice->setText(QStringLiteral("×"));
    closeNotice->setAutoRaise(true);
    closeNotice->setAccessibleName(QStringLiteral("Fermer le message"));
    connect(closeNotice, &QToolButton::clicked, this, &TForm1::HideNotice);
    auto *noticeRow = new QHBoxLayout(NoticeBar);
    noticeRow->setContentsMargins(6, 3, 3, 3);
    noticeRow->addWidget(NoticeText, 1);
    noticeRow->addWidget(closeNotice, 0, Qt::AlignTop);
    NoticeBar->hide();
    Announcer = new CaptureAnnouncer(this);

    auto *paneColumn = new QVBoxLayout;
    paneColumn->setSpacing(0);
    paneColumn->addWidget(NoticeBar);
    paneColumn->addWidget(Memo1, 1);
    MainLayout->addWidget(ToolBar1);
    MainLayout->addLayout(paneColumn, 1);

    buildMenus();
    buildToolBar();
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { Popup1->popup(Memo1->viewport()->mapToGlobal(pos)); });
    connect(Memo1, &TextPane::mouseMoved, this, &TForm1::Memo1MouseMove);
    connect(Memo1, &TextPane::mouseReleased, this, &TForm1::Memo1MouseUp);
    // "Nouveau" and the other edits undone or redone are saved at once: the
    // file follows the pane back, and what can be done follows the text.
    connect(Memo1, &TextPane::undoneOrRedone, this, &TForm1::Enabled_Disabled);
    // What can be done follows the text and the selection, worked out once
    // the event that changed them is through (a change is told before it
    // is made; many come in one event).
    AvailabilityLater.setSingleShot(true);
    AvailabilityLater.setInterval(0);
    connect(&AvailabilityLater, &QTimer::timeout, this, &TForm1::Enabled_Disabled);
    connect(Memo1, &TextPane::changing, &AvailabilityLater, qOverload<>(&QTimer::start));
    connect(Memo1, &TextPane::selectionChanged, &AvailabilityLater, qOverload<>(&QTimer::start));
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
            Actions[std::size_t(entry.command)] = action;
            if (entry.option)
                bindOption(action, *entry.option);
            if (entry.handler)
                connect(action, &QAction::triggered, this, entry.handler);
            menu->addAction(action);
            if (windowShortcuts)
                addAction(action);
            if (entry.ruleAfter)
                menu->addSeparator();
        }
    };
    // Its checkable items tell a screen reader whether they are on.
    MenuItemAccessible::install();
    Popup1 = new QMenu(this);
    Popup1->setObjectName(QStringLiteral("Popup1"));
    // The clipboard's content may have changed since: the menu works
    // availability out before it opens.
    connect(Popup1, &QMenu::aboutToShow, this, &TForm1::Enabled_Disabled);
    fill(Popup1, kPopup1, true);
    Popup2 = new QMenu(this);
    Popup2->setObjectName(QStringLiteral("Popup2"));
    fill(Popup2, kPopup2, false);
    Popup2->setDefaultAction(Act(Command::Ouvrir1));
}

void TForm1::buildToolBar()
{
    // Each button shows the action of its menu item: the command, its check
    // mark and its availability are the item's.
    for (const ToolBarButton &entry : kToolBarButtons) {
        QAction *action = Act(entry.command);
        action->setToolTip(QString::fromUtf8(entry.hint));
        action->setIcon(ImageList1.value(entry.image));
        action->setIconVisibleInMenu(false);
        auto *button = new QToolButton(ToolBar1);
        button->setObjectName(QStringLiteral("Butt%1").arg(entry.number));
        Buttons[std::size_t(entry.number - 1)] = button;
        button->setDefaultAction(action);
        // Named for assistive technologies by its hint, as its image is.
        button->setAccessibleName(QString::fromUtf8(entry.hint));
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(32, 32);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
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
    // With a notification area, the minimise box hides the window into it;
    // without one, the window minimises as any window does.
    CoolTrayIcon1->MinimizeToTray = true;
    CoolTrayIcon1->LayoutLoaded();
    connect(CoolTrayIcon1, &TCoolTrayIcon::iconShown, this, &TForm1::TrayIconShown);
    MinimiseRefused = new MinimiseRefusal(this);
    connect(MinimiseRefused, &MinimiseRefusal::refusedNow, this,
            [this] { TrayIconShown(CoolTrayIcon1->IconShown()); });
}

void TForm1::bindOption(QAction *action, Option option)
{
    action->setCheckable(true);
    OptionItems.emplace_back(action, option);
    action->setChecked(Opt->isOn(option));
    connect(action, &QAction::toggled, Opt, [this, option](bool on) { Opt->setOn(option, on); });
    connect(Opt, &Options::changed, action, [action, option](Option changed, std::uint8_t value) {
        if (changed == option)
            action->setChecked(value == 1);
    });
}
