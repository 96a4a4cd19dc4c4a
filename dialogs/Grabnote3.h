#pragma once

#include "core/Options.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <array>
#include <cstdint>

class QListWidget;
class QPushButton;

// The tool bar customisation dialog: a list of nineteen of the tool bar's
// buttons (all but the capture on/off one), each ticked when the button is
// to be shown. Only "OK" applies the ticks.
class TForm3 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kEntries = 19;

    // mainWindow: the window it is centred on; options: which buttons of
    // the window's tool bar show; images: the window's image list.
    TForm3(QWidget *mainWindow, Options &options, const QList<QIcon> &images);

    QListWidget *ListView1;
    QPushButton *OKButton;

    void FormShow();
    void OKButtonClick();

    void setVisible(bool visible) override;

private:
    QWidget *mainWindow;
    Options &options;
};
