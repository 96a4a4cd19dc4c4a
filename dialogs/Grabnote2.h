#pragma once

#include <QDialog>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TMMLabel;

// The About box: the program's icon, name and version, a credit line, a
// link to the maker's web page and "OK". It fades in each time it shows.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    // The maker's web page, which the link opens.
    static const char *const WebAddress;

    explicit TForm2(QWidget *mainWindow = nullptr);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *Label1;
    QLabel *Label2;
    TMMLabel *Label3 = nullptr;
    QPushButton *OKButton;
    QTimer *Timer1;
    int Tag = 0; // the fade level

    // Opens a page in the user's browser.
    std::function<bool(const QUrl &)> OpenUrl;
    // Tells the user what went wrong (the error box).
    std::function<void(const QString &)> ShowError;

    void FormShow();
    void Timer1Timer();
    void Label3Click();

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void ApplyColors();

    QWidget *mainWindow;
};
