#pragma once

#include <QDialog>
#include <QFont>
#include <optional>

class QComboBox;
class QFontDialog;

// The font dialog of the pane: face, style, size, underline and strike-out,
// and the text's colour among sixteen, as the system's font dialog offers.
class TFontDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TFontDialog(QWidget *parent = nullptr);

    // Shows the dialog, modal, starting from font and the colour the text
    // has now. Returns whether the user confirmed; then font holds the
    // choice, and color the new colour when the user picked another one.
    bool Execute(QFont &font, const QColor &current, std::optional<QColor> &color);

    QFontDialog *fontChooser() const { return chooser; }
    QComboBox *colorChooser() const { return colors; }

private:
    QFontDialog *chooser;
    QComboBox *colors;
    QFont shown; // the chooser's font, as last seen
};
