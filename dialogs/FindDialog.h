#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modeless find dialog: the search text, the direction, match case and
// whole word. Each press of "Suivant" hands the dialog's state to OnFind.
class TFindDialog : public QDialog
{
    Q_OBJECT

public:
    enum Option {
        frDown = 0x1,
        frWholeWord = 0x2,
        frMatchCase = 0x4,
        frFindNext = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    static constexpr int kMaxFindText = 255;

    explicit TFindDialog(QWidget *parent = nullptr);

    QString FindText() const { return findText; }
    void setFindText(const QString &text); // keeps the first 255 characters
    Options options = {frDown, frFindNext};

    // Opens the dialog, or only brings it to the front when it is open.
    void Execute();

    // Raised on each press of "Suivant", with this dialog as Sender.
    std::function<void(QObject *Sender)> OnFind;

    // Where the dialog opens the first time in a run: centred across the
    // screen, with a third of the free height above it.
    static QPoint firstPlacement(const QRect &screen, const QSize &size);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void findNext();

    QString findText;
    bool placed = false;
    QPoint closedAt;
    QLineEdit *field;
    QCheckBox *wholeWord;
    QCheckBox *matchCase;
    QRadioButton *up;
    QRadioButton *down;
    QPushButton *next;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFindDialog::Options)
