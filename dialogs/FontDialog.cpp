#include "dialogs/FontDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace
{

struct NamedColor {
    const char *name;
    QRgb rgb;
};

const NamedColor kColors[] = {
    {"Noir", 0x000000},     {"Marron", 0x800000},      {"Vert", 0x008000},
    {"Olive", 0x808000},    {"Bleu marine", 0x000080}, {"Violet", 0x800080},
    {"Sarcelle", 0x008080}, {"Gris", 0x808080},        {"Argent", 0xC0C0C0},
    {"Rouge", 0xFF0000},    {"Citron vert", 0x00FF00}, {"Jaune", 0xFFFF00},
    {"Bleu", 0x0000FF},     {"Fuchsia", 0xFF00FF},     {"Bleu clair", 0x00FFFF},
    {"Blanc", 0xFFFFFF},
};

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// The font with the name of its family's style that draws it ("Book",
// "Bold Italic", ...): the chooser selects a style by name, and without one
// takes a name such as "Normal" that many families lack, and then selects
// some other style. Among the styles of the same weight and slant, the one
// of normal width.
QFont withStyleName(QFont font)
{
    const QString family = font.family();
    QString best;
    int bestStretch = 0;
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont candidate = QFontDatabase::font(family, style, font.pointSize());
        if (candidate.weight() != font.weight() || candidate.italic() != font.italic())
            continue;
        const int stretch = qAbs((candidate.stretch() ? candidate.stretch() : 100) - 100);
        if (best.isEmpty() || stretch < bestStretch ||
            (stretch == bestStretch && style.size() < best.size())) {
            best = style;
            bestStretch = stretch;
        }
    }
    if (!best.isEmpty())
        font.setStyleName(best);
    return font;
}

} // namespace

TFontDialog::TFontDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Police"));
    chooser = new QFontDialog(this);
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOption(QFontDialog::NoButtons);
    chooser->setOption(QFontDialog::DontUseNativeDialog);

    // The family, style and size fields and lists are named, for assistive
    // technologies, by the labels over them ("Police", "Style de police",
    // "Taille"), which the chooser makes in that order, as the fields and
    // the lists; the sample by its frame's title.
    QStringList fieldNames;
    for (QLabel *label : chooser->findChildren<QLabel *>()) {
        if (qobject_cast<QListView *>(label->buddy()) || qobject_cast<QLineEdit *>(label->buddy()))
            fieldNames.append(label->text().remove(u'&').remove(u':').trimmed());
    }
    QList<QWidget *> fields;
    for (QLineEdit *edit : chooser->findChildren<QLineEdit *>()) {
        if (auto *box = qobject_cast<QGroupBox *>(edit->parentWidget()))
            edit->setAccessibleName(box->title().remove(u'&'));
        else
            fields.append(edit);
    }
    const QList<QListView *> lists = chooser->findChildren<QListView *>();
    for (qsizetype i = 0; i < fieldNames.size(); ++i) {
        if (i < fields.size())
            fields[i]->setAccessibleName(fieldNames[i]);
        if (i < lists.size())
            lists[i]->setAccessibleName(fieldNames[i]);
    }

    colors = new QComboBox(this);
    auto *colorLabel = new QLabel(QStringLiteral("Couleur :"), this);
    colorLabel->setBuddy(colors);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors);
    colorRow->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The chooser is a dialog of its own: Enter and Escape in its lists
    // would close it alone and leave this one empty. They act as "OK" and
    // "Annuler" here.
    connect(chooser, &QDialog::finished, this, &QDialog::done);

    // The sample text (the one line edit in a group box) shows the chosen
    // colour.
    for (const QGroupBox *box : chooser->findChildren<QGroupBox *>()) {
        if (auto *sample = box->findChild<QLineEdit *>()) {
            connect(colors, &QComboBox::currentIndexChanged, sample, [this, sample] {
                QPalette colored = sample->palette();
                colored.setColor(QPalette::Text, colors->currentData().value<QColor>());
                sample->setPalette(colored);
            });
        }
    }

    // Another family keeps the style chosen (its weight and slant), under
    // that family's own name for it: the chooser would keep the name, and
    // take the family's first style where the name is missing (an italic
    // one, often).
    connect(chooser, &QFontDialog::currentFontChanged, this, [this](const QFont &font) {
        if (font.family() == shown.family()) {
            shown = font;
            return;
        }
        QFont kept = shown;
        kept.setFamily(font.family());
        kept = withStyleName(kept);
        shown = kept;
        if (kept.styleName() != font.styleName())
            chooser->setCurrentFont(kept);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chooser);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
}

bool TFontDialog::Execute(QFont &font, const QColor &current, std::optional<QColor> &color)
{
    shown = withStyleName(font);
    chooser->setCurrentFont(shown);
    colors->clear();
    int initial = -1;
    for (const NamedColor &entry : kColors) {
        const QColor named(entry.rgb);
        colors->addItem(swatch(named), QString::fromUtf8(entry.name), named);
        if (named.rgb() == current.rgb() && initial < 0)
            initial = colors->count() - 1;
    }
    if (initial < 0) {
        colors->insertItem(0, swatch(current), QStringLiteral("Couleur actuelle"), current);
        initial = 0;
    }
    colors->setCurrentIndex(initial);

    color.reset();
    if (exec() != QDialog::Accepted)
        return false;
    font = chooser->currentFont();
    if (colors->currentIndex() != initial)
        color = colors->currentData().value<QColor>();
    return true;
}
