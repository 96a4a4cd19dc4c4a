#include "dialogs/Grabnote3.h"

#include "core/ToolBarButtons.h"
#include "dialogs/FixedDialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QScreen>

TForm3::TForm3(QWidget *mainWindow, Options &options, const QList<QIcon> &images)
    : QDialog(mainWindow), mainWindow(mainWindow), options(options)
{
    const QFont font = setUpFixedDialog(
        this, "Form3", QStringLiteral(" Personnaliser la barre d'outils"), QSize(578, 320));

    ListView1 = new QListWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Boutons affichés"));
    ListView1->setGeometry(8, 8, 560, 276);
    // Top to bottom, then the next column.
    ListView1->setViewMode(QListView::ListMode);
    ListView1->setFlow(QListView::TopToBottom);
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setFont(font); // item views otherwise take the theme's own font
    ListView1->setIconSize(QSize(24, 24));
    // Two columns of ten that fit the list: the one long caption takes two
    // lines rather than a column too wide to leave room for the second.
    ListView1->setGridSize(QSize(ListView1->width() / 2 - 2, 27));
    ListView1->setWordWrap(true);
    ListView1->setTextElideMode(Qt::ElideNone);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Entry i governs the button "Butt" + (i + 1), and shows its hint.
    for (int i = 0; i < kEntries; ++i) {
        const ToolBarButton &button = toolBarButton(i + 1);
        auto *item = new QListWidgetItem(images.value(button.image), QString::fromUtf8(button.hint),
                                         ListView1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(264, 292, 75, 21);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TForm3::OKButtonClick);
}

void TForm3::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TForm3::FormShow()
{
    const QScreen *screen = mainWindow->screen();
    move(centredPosition(mainWindow->frameGeometry(), mainWindow->isVisible(), screen->geometry(),
                         frameGeometry().size()));
    // The ticks are the buttons shown.
    for (int i = 0; i < kEntries; ++i)
        ListView1->item(i)->setCheckState(options.buttonShown(i + 1) ? Qt::Checked : Qt::Unchecked);
}

void TForm3::OKButtonClick()
{
    for (int i = 0; i < kEntries; ++i)
        options.setButtonShown(i + 1, ListView1->item(i)->checkState() == Qt::Checked);
    accept();
}
