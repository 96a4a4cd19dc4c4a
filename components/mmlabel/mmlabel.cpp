#include "components/mmlabel/mmlabel.h"

#include <QMouseEvent>

TMMLabel::TMMLabel(QWidget *owner) : QLabel(owner)
{
    FIsClicked = false;
    FMouseSensitive = true;
    FFollowedColor = QColor(0xFF, 0, 0);
    FLinkColor = QColor(0, 0, 0xFF);
    NormalColor = FontColor();
    setAutoFillBackground(false); // transparent
}

QColor TMMLabel::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TMMLabel::setFontColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    setPalette(colors);
    update();
}

void TMMLabel::Loaded()
{
    if (FMouseSensitive) {
        NormalColor = FontColor();
    } else {
        NormalColor = FLinkColor;
        setFontColor(FLinkColor);
    }
}

void TMMLabel::setIsClicked(bool value)
{
    if (value == FIsClicked)
        return;
    FIsClicked = value;
    if (!value)
        setFontColor(NormalColor);
}

void TMMLabel::MouseEnter()
{
    if (!FMouseSensitive || FIsClicked)
        return;
    NormalColor = FontColor();
    setFontColor(FLinkColor);
}

void TMMLabel::MouseLeave()
{
    if (!FMouseSensitive || FIsClicked)
        return;
    setFontColor(NormalColor);
}

void TMMLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    MouseEnter();
}

void TMMLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    MouseLeave();
}

void TMMLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick(this);
}
