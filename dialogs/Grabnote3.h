#pragma once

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

    // mainWindow holds the buttons "Butt1" to "Butt19"; buttonShown is the
    // main window's record of which show; images is its image list.
    TForm3(QWidget *mainWindow, std::array<std::uint8_t, kEntries> &buttonShown,
           const QList<QIcon> &images);

    QListWidget *ListView1;
    QPushButton *OKButton;

    void FormShow();
    void OKButtonClick();

    void setVisible(bool visible) override;

private:
    QWidget *Butt(int number) const;

    QWidget *mainWindow;
    std::array<std::uint8_t, kEntries> &buttonShown;
};
