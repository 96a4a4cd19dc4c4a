/*
 * A label that acts as a hyperlink. It takes the link colour while hovered, and raises OnClick on
 * a left release inside it or on Enter, Return or Space with no modifier. It draws a focus frame
 * and appears to accessibility as a pressable link. Colours live in the palette's WindowText role.
 * NormalColor holds the colour to restore on leaving, and IsClicked freezes the shown colour until
 * it is cleared.
 */
#include "components/mmlabel/mmlabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace
{

// To assistive technologies the label is a link, named by its text, that
// can be followed.
class AccessibleLink : public QAccessibleWidget
{
public:
    explicit AccessibleLink(TMMLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text type) const override
    {
        // An explicit accessible name wins; otherwise the label's visible text is the name.
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TMMLabel *>(widget())->text();
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &action) override
    {
        auto *label = static_cast<TMMLabel *>(widget());
        if (action == pressAction() && label->OnClick)
            label->OnClick(label);
    }
};

QAccessibleInterface *accessibleLink(const QString &, QObject *object)
{
    if (auto *label = qobject_cast<TMMLabel *>(object))
        return new AccessibleLink(label);
    return nullptr;
}

} // namespace

TMMLabel::TMMLabel(QWidget *owner) : QLabel(owner)
{
    // The factory is installed once per process, on the first label made, through a function-local
    // static. accessibleLink returns null for every other object, so their usual interfaces apply.
    static const bool described = (QAccessible::installFactory(accessibleLink), true);
    Q_UNUSED(described);
    FIsClicked = false;
    FMouseSensitive = true;
    FFollowedColor = QColor(0xFF, 0, 0);
    FLinkColor = QColor(0, 0, 0xFF);
    // Its font colour is the one drawn, whatever the background it stands
    // on (a label on an edit-coloured panel would draw in the text colour).
    setForegroundRole(QPalette::WindowText);
    // Taken from the palette as built; Loaded takes it again once the stored properties are set.
    NormalColor = FontColor();
    setAutoFillBackground(false); // transparent
    // A link is reached with Tab, and opened with Enter or Space.
    setFocusPolicy(Qt::StrongFocus);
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
        // A label that is not mouse sensitive shows the link colour all the time, and MouseEnter
        // and MouseLeave leave it alone.
        NormalColor = FLinkColor;
        setFontColor(FLinkColor);
    }
}

void TMMLabel::setIsClicked(bool value)
{
    if (value == FIsClicked)
        return;
    FIsClicked = value;
    // Clearing restores the normal colour. Setting it keeps whatever is shown, for example the
    // link colour if set while hovered.
    if (!value)
        setFontColor(NormalColor);
}

void TMMLabel::MouseEnter()
{
    if (!FMouseSensitive || FIsClicked)
        return;
    // Captured again on each entry, so a colour set while the pointer was away is the one restored
    // on leaving.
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

void TMMLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Modifiers must be exactly none: Shift+Enter goes on to QLabel.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        if (OnClick)
            OnClick(this);
        return;
    }
    QLabel::keyPressEvent(event);
}

void TMMLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The focus shows as the style draws it around a text.
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The background colour is handed to the style, which may use it to pick the frame's colour.
    focus.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void TMMLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label and released outside does not click. OnClick runs after
    // QLabel's own handling.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick(this);
}
