#pragma once

#include "MainState.h"

#include <QIcon>
#include <QList>
#include <QWidget>
#include <array>

class FlowToolBar;
class QAction;
class QMenu;
class QMimeData;
class QToolButton;
class TextPane;
class ThkClipboardMonitor;

// The main window: the text pane that collects the captures, the tool bar,
// the pane's command menu and the tray menu. Its handlers are glue: each
// calls into the logic it names and sets check marks and buttons.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // programDir: the folder of the program's files; found from the
    // program's own location when empty.
    explicit TForm1(const QString &programDir = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    MainState State;

    TextPane *Memo1 = nullptr;
    FlowToolBar *ToolBar1 = nullptr;
    ThkClipboardMonitor *Clpbrd = nullptr;
    QMenu *Popup1 = nullptr;
    QMenu *Popup2 = nullptr;
    QList<QIcon> ImageList1;
    std::array<QIcon, 2> StateIcons;

    // Whether the window is shown at start; false when starting in the tray.
    bool ShowMainForm = true;

    // Tool bar button "Butt" + number, and the menu item of that name.
    QToolButton *Butt(int number) const;
    QAction *Item(const char *name) const;

    void ClpbrdChange(QObject *Sender);
    void ShowText(const QString &text);
    void AppMessage(const QStringList &droppedFiles);
    void UpdateFichSauv();
    void Enabled_Disabled();
    void SaveSettings();
    void Quitter1Click();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildToolBar();
    void FormCreate(const QString &programDir);
    void FormClose();
    void LoadCaptureFile();
    void ApplyWrap();
    void SetCheck(const char *item, int button, std::uint8_t value);

    // False when the capture file exists but could not be read: it is then
    // never written over, so that its content is not lost.
    bool CaptureFileWritable = true;
};
