/*
 * Non-modal find dialog. Execute fills the fields from findText and options and shows the dialog,
 * or brings forward one already open. Suivant runs findNext, which stores the text and options
 * back and calls OnFind. hideEvent keeps the position, so the next Execute opens where the dialog
 * closed. The first opening uses firstPlacement on the active window's screen.
 */
#include "dialogs/FindDialog.h"

#include "core/TextEncoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Dial1"));
    setWindowTitle(QStringLiteral("Rechercher"));
    setModal(false);

    auto *label = new QLabel(QStringLiteral("Rechercher :"), this);
    field = new QLineEdit(this);
    // The same limit as the cut in setFindText, so a typed text is not cut a second time there.
    field->setMaxLength(kMaxFindText);
    label->setBuddy(field);
    wholeWord = new QCheckBox(QStringLiteral("Mot entier uniquement"), this);
    matchCase = new QCheckBox(QStringLiteral("Respecter la casse"), this);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    up = new QRadioButton(QStringLiteral("Haut"), direction);
    down = new QRadioButton(QStringLiteral("Bas"), direction);
    auto *directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);
    next = new QPushButton(QStringLiteral("Suivant"), this);
    next->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Annuler"), this);

    auto *boxes = new QVBoxLayout;
    boxes->addWidget(wholeWord);
    boxes->addWidget(matchCase);
    boxes->addStretch();
    auto *layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(field, 0, 1, 1, 2);
    layout->addWidget(next, 0, 3);
    layout->addLayout(boxes, 1, 0, 1, 2);
    layout->addWidget(direction, 1, 2);
    layout->addWidget(cancel, 1, 3, Qt::AlignTop);
    layout->setColumnMinimumWidth(1, 120);
    // The size is fixed from the layout's hint once every widget is in it.
    setFixedSize(sizeHint());

    // "Suivant" is offered only while there is something to find.
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString &text) { next->setEnabled(!text.isEmpty()); });
    connect(next, &QPushButton::clicked, this, &TFindDialog::findNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFindDialog::setFindText(const QString &text)
{
    // The pane's line breaks are CR LF, and what it copies has LF: every
    // line end becomes CR LF. The cut never parts a CR from its LF.
    findText = toCrLf(text).left(kMaxFindText);
    // If the kMaxFindText-th unit kept is a CR whose LF was cut off, the CR goes too, leaving one
    // unit fewer.
    if (findText.size() == kMaxFindText && findText.endsWith(u'\r'))
        findText.chop(1);
}

QPoint TFindDialog::firstPlacement(const QRect &screen, const QSize &size)
{
    // Centred across and a third of the way down, by integer division. For example, a screen 0,0
    // 1920×1080 and a size of 400×200 give (760, 293).
    return {screen.x() + (screen.width() - size.width()) / 2,
            screen.y() + (screen.height() - size.height()) / 3};
}

void TFindDialog::Execute()
{
    // An open dialog keeps what the user has typed and checked.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    field->setText(findText);
    field->selectAll();
    // Set here because textChanged is not emitted when setText gives the same text as before.
    next->setEnabled(!findText.isEmpty());
    (options & frDown ? down : up)->setChecked(true);
    matchCase->setChecked(options & frMatchCase);
    wholeWord->setChecked(options & frWholeWord);
    // placed stays false until the first hide; with no active window, the primary screen is used.
    if (!placed) {
        QWidget *active = QApplication::activeWindow();
        QScreen *screen = active ? active->screen() : QGuiApplication::primaryScreen();
        move(firstPlacement(screen->availableGeometry(), frameGeometry().size()));
    } else {
        move(closedAt);
    }
    show();
    raise();
    activateWindow();
    field->setFocus();
}

void TFindDialog::findNext()
{
    // With an empty field, findText, options and OnFind are left as they were.
    if (field->text().isEmpty())
        return;
    setFindText(field->text());
    // Rebuilt from frFindNext each time, so a box left unchecked clears its flag.
    options = frFindNext;
    if (down->isChecked())
        options |= frDown;
    if (matchCase->isChecked())
        options |= frMatchCase;
    if (wholeWord->isChecked())
        options |= frWholeWord;
    if (OnFind)
        OnFind(this);
}

void TFindDialog::hideEvent(QHideEvent *event)
{
    // Runs on every hide, whether by Annuler or by closing. pos() is the frame's top-left, the
    // same point that move takes.
    placed = true;
    closedAt = pos();
    QDialog::hideEvent(event);
}
