/*
 * Shows the tool tips of watched widgets in a label drawn with its own frame. The manager filters
 * the events of each watched widget. Entering one records it in `pending` and starts `delay`. When
 * `delay` ends, `showPending` shows the widget's tool tip through `ActivateHint` and starts
 * `hideDelay`. `hide` runs when `hideDelay` ends or when the mouse leaves, clicks, scrolls or the
 * widget hides; if a hint was up, it starts `awakeFor`, and while that runs the next Enter waits
 * only `kShortPause`.
 */
#include "app/StandHintWin.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

QPoint hintPosition(const QPoint &cursor, const QSize &size, const QRect &screen)
{
    // Example, on a 1920×1080 screen with an 80×20 hint: cursor (100,100) gives (102,116); cursor
    // (1900,100) would overflow the right edge, so x becomes 1902−84 = 1818, left of the pointer.
    QPoint pos = cursor + QPoint(2, 16);
    if (pos.x() + size.width() > screen.right() + 1)
        pos.rx() -= 4 + size.width();
    if (pos.y() + size.height() > screen.bottom() + 1)
        pos.ry() -= 24 + size.height();
    // The max keeps the clamp range valid when the hint is wider or taller than the screen; such a
    // hint goes to the screen's left or top edge.
    pos.setX(std::clamp(pos.x(), screen.left(),
                        std::max(screen.left(), screen.right() + 1 - size.width())));
    pos.setY(std::clamp(pos.y(), screen.top(),
                        std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return pos;
}

int hintDuration(const QString &text)
{
    // Up to 100 characters stay 10 s; 150 characters give 10000 + 40·50 = 12000 ms.
    return 10000 + 40 * std::max<int>(0, text.length() - 100);
}

TStandHintWin::TStandHintWin() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TStandHintWin"));
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setMargin(3);
}

void TStandHintWin::ActivateHint(const QPoint &cursor, const QString &text)
{
    // The toolkit's tool-tip look, read at each hint: the desktop may change it.
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
    setText(text);
    adjustSize();
    // `screenAt` gives null when the cursor is on no screen; without any screen the hint goes to
    // the cursor unplaced.
    const QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    move(screen ? hintPosition(cursor, size(), screen->geometry()) : cursor);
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
    for (QTimer *timer : {&delay, &hideDelay, &awakeFor})
        timer->setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, &HintWindowManager::showPending);
    connect(&hideDelay, &QTimer::timeout, this, &HintWindowManager::hide);
}

void HintWindowManager::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void HintWindowManager::showPending()
{
    // `pending` is a `QPointer`, so it is null if the widget was destroyed during the pause; its
    // tip may also have been cleared, or the widget hidden, meanwhile.
    if (!pending || pending->toolTip().isEmpty() || !pending->isVisible())
        return;
    const QString text = pending->toolTip();
    hint.ActivateHint(QCursor::pos(), text);
    hideDelay.start(hintDuration(text));
}

void HintWindowManager::hide()
{
    // `awakeFor` starts only if a hint was actually showing, so leaving a widget before its hint
    // appears gives the next one no short pause.
    if (hint.isVisible())
        awakeFor.start(QApplication::style()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
    hideDelay.stop();
    hint.hide();
}

bool HintWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // the toolkit's own tool tip never shows
    case QEvent::Enter:
        pending = qobject_cast<QWidget *>(watched);
        delay.start(awakeFor.isActive() ? kShortPause : kHintPause);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
        delay.stop();
        hide();
        break;
    default:
        break;
    }
    // Every event but `ToolTip` continues to the widget.
    return QObject::eventFilter(watched, event);
}
