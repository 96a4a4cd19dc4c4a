#pragma once

#include "components/Common/ComponentEvents.h"

#include <QColor>
#include <QLabel>

// A text label that behaves as a hyperlink: while the mouse rests over it,
// its text takes the link colour, and a click raises OnClick, which the
// owner uses to open the link; so do Enter and Space when it has the
// keyboard focus, which Tab gives it. Its background shows what lies behind
// it.
class TMMLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TMMLabel(QWidget *owner = nullptr);

    // A further colour, kept with the label; nothing of the label reads it.
    QColor FollowedColor() const { return FFollowedColor; }
    void setFollowedColor(const QColor &value) { FFollowedColor = value; }
    // While true, the hover colouring is suspended; clearing it restores the
    // normal colour.
    bool IsClicked() const { return FIsClicked; }
    void setIsClicked(bool value);
    // The text's colour while the mouse is over the label; for a label that
    // is not mouse-sensitive, its colour for good.
    QColor LinkColor() const { return FLinkColor; }
    void setLinkColor(const QColor &value) { FLinkColor = value; }
    // Whether entering and leaving the label with the mouse recolours it.
    bool MouseSensitive() const { return FMouseSensitive; }
    void setMouseSensitive(bool value) { FMouseSensitive = value; }

    // The colour of the label's text (its font's colour).
    QColor FontColor() const;
    void setFontColor(const QColor &color);

    // Runs once the owner has set the label's properties.
    void Loaded();

    // The mouse entered or left the label.
    void MouseEnter();
    void MouseLeave();

    TNotifyEvent OnClick;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FFollowedColor;
    bool FIsClicked = false;
    QColor FLinkColor;
    bool FMouseSensitive = true;
    QColor NormalColor; // the colour to return to when the mouse leaves
};
