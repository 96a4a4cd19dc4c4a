/*
 * Builds the About box with fixed geometry inside a sunken panel, and recolours the name and link
 * whenever the theme changes. Each time the box goes from hidden to shown, setVisible runs
 * FormShow, which centres it and starts Timer1, and Timer1Timer then raises its opacity step by
 * step. A click on the link goes through OpenUrl, and ShowError reports a failure; both are
 * members, so other code can replace them.
 */
#include "dialogs/Grabnote2.h"

#include "components/mmlabel/mmlabel.h"
#include "core/PaneColors.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/FixedDialog.h"
#include "resources/Icons.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

const char *const TForm2::WebAddress = "https://grabnote.example.org/";

TForm2::TForm2(QWidget *mainWindow) : QDialog(mainWindow), mainWindow(mainWindow)
{
    const QFont font = setUpFixedDialog(this, "Form2", QStringLiteral(" A propos de Grabnote ..."),
                                        QSize(298, 149));

    Panel1 = new QFrame(this);
    Panel1->setGeometry(8, 8, 281, 104);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken); // lowered outside, raised inside
    Panel1->setBackgroundRole(QPalette::Base);
    Panel1->setAutoFillBackground(true);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 48, 48);
    ProgramIcon->setPixmap(programIcon().pixmap(48, 48));

    Label1 = new QLabel(QStringLiteral("Grabnote  1.6"), Panel1);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(16);
    title.setBold(true);
    Label1->setFont(title);
    Label1->setForegroundRole(QPalette::WindowText);
    Label1->move(96, 16);
    Label1->adjustSize();

    Label2 =
        new QLabel(QStringLiteral("Écrit par l'équipe de Grabnote\n         Avril 2006"), Panel1);
    Label2->move(92, 40);
    Label2->adjustSize();

    Label3 = new TMMLabel(Panel1);
    Label3->setText(QString::fromLatin1(WebAddress));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setFont(font);
    Label3->move(92, 72);
    Label3->adjustSize();
    // Needs Panel1, Label1 and Label3 to exist already, because it reads the panel's colour and
    // writes to both labels.
    ApplyColors();
    Label3->OnClick = [this](QObject *) { Label3Click(); };

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(116, 120, 75, 21);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // "OK" has the keyboard first (Enter closes the box); Tab goes on to the
    // link.
    setTabOrder(OKButton, Label3);
    OKButton->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

    // Defaults only; because these are public members, other code can assign replacements.
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    ShowError = showErrorBox;
}

void TForm2::ApplyColors()
{
    // Green for the name and blue for the link, as they are on a light
    // panel; on a dark one, lighter, as far as reading them needs.
    const QColor panel = Panel1->palette().color(QPalette::Base);
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, readableOn(QColor(0, 0x80, 0), panel));
    Label1->setPalette(green);
    const QColor blue = readableOn(QColor(0, 0, 0xFF), panel);
    Label3->setFontColor(blue);
    Label3->setLinkColor(blue);
    Label3->setFollowedColor(blue);
    Label3->Loaded();
}

void TForm2::changeEvent(QEvent *event)
{
    // A new theme: the colours again, against its panel.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && Label3)
        ApplyColors();
    QDialog::changeEvent(event);
}

void TForm2::setVisible(bool visible)
{
    // Only the change from hidden to shown runs FormShow, so repeated show calls do not restart
    // the fade, and FormShow runs first so the window never appears opaque or in its old place.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TForm2::FormShow()
{
    const QScreen *screen = mainWindow ? mainWindow->screen() : this->screen();
    // Without a main window, an empty rect with visibility false centres the box on the screen: a
    // 300×180 frame on a 1920×1080 screen at the origin opens at (810, 450).
    move(centredPosition(mainWindow ? mainWindow->frameGeometry() : QRect(),
                         mainWindow && mainWindow->isVisible(), screen->geometry(),
                         frameGeometry().size()));
    // Fully transparent as it shows, then fading in.
    setWindowOpacity(0.0);
    Tag = 0;
    Timer1->start();
}

void TForm2::Timer1Timer()
{
    // Tag steps 0, 25, …, 250 once every 50 ms, so opacity reaches 250/255 on the eleventh tick;
    // the twelfth finds 275 and sets full opacity, about 600 ms after showing.
    if (Tag > 255) {
        setWindowOpacity(1.0);
        Timer1->stop();
        return;
    }
    setWindowOpacity(Tag / 255.0);
    Tag += 25;
}

void TForm2::Label3Click()
{
    // A false result from OpenUrl, meaning no browser could be started, becomes an error message
    // naming the address.
    if (!OpenUrl(QUrl(QString::fromLatin1(WebAddress))))
        ShowError(QStringLiteral("La page « %1 » n'a pas pu être ouverte : aucun navigateur n'a "
                                 "pu être lancé.")
                      .arg(QString::fromLatin1(WebAddress)));
}
