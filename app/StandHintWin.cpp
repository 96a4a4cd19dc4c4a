#include "StandHintWin.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>

TStandHintWin::TStandHintWin() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TStandHintWin"));
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setMargin(3);
}

void TStandHintWin::ActivateHint(const QPoint &pos, const QString &text)
{
    setText(text);
    adjustSize();
    move(pos);
    show();
    raise();
}

void TStandHintWin::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    WMNCPaint(painter);
}

void TStandHintWin::WMNCPaint(QPainter &painter)
{
    // Etched and monochrome: one dark line outside, one light line inside.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(outer);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
}

HintWindowManager::HintWindowManager(QObject *parent) : QObject(parent)
{
    delay.setSingleShot(true);
    delay.setInterval(kHintPause);
    connect(&delay, &QTimer::timeout, this, &HintWindowManager::showPending);
}

void HintWindowManager::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void HintWindowManager::showPending()
{
    if (!pending || pending->toolTip().isEmpty() || !pending->isVisible())
        return;
    hint.ActivateHint(QCursor::pos() + QPoint(0, 20), pending->toolTip());
}

bool HintWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // the toolkit's own tool tip never shows
    case QEvent::Enter:
        pending = qobject_cast<QWidget *>(watched);
        delay.start();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        delay.stop();
        hint.hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
