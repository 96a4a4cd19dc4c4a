/*
 * Places widgets in wrapping rows or columns and sizes the bar to fit them. FlowLayout::place does
 * both the measuring (apply false) and the placing (apply true), so the depth that FlowToolBar
 * asks for with depthFor always matches the layout that setGeometry then applies. FlowToolBar
 * calls fitDepth whenever its orientation, size or contents change. fitDepth fixes the bar's depth
 * across the flow and leaves its length along the flow to the window.
 */
#include "app/FlowToolBar.h"

#include <QEvent>
#include <QSizePolicy>

FlowLayout::FlowLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns the items it was given; takeAt removes one without deleting it.
    qDeleteAll(items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    // One item's room at the least, so that the bar can always shrink.
    QSize size;
    for (const QLayoutItem *item : items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setOrientation(Qt::Orientation value)
{
    flow = value;
    invalidate();
}

int FlowLayout::depthFor(int length) const
{
    // Measuring only: nothing moves, and the extent across the flow is left at zero because only
    // the length counts.
    return flow == Qt::Horizontal ? place(QRect(0, 0, length, 0), false)
                                  : place(QRect(0, 0, 0, length), false);
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    // Worked out along (a) and across (b) the flow, then turned into x, y.
    const bool across = flow == Qt::Vertical;
    const QRect area = rect.marginsRemoved(contentsMargins());
    const auto along = [across](const QSize &s) { return across ? s.height() : s.width(); };
    const auto depth = [across](const QSize &s) { return across ? s.width() : s.height(); };
    const int start = across ? area.y() : area.x();
    // right() and bottom() are inclusive (x + width - 1), hence the end + 1 below.
    const int end = across ? area.bottom() : area.right();
    int a = start;
    int b = across ? area.x() : area.y();
    int lineDepth = 0;
    for (QLayoutItem *item : items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // Example: length 100, no margins or spacing, three items 40 wide and 20 deep. The third
        // would end at 120, which is past 100, so it starts a second row at b = 20 and the result
        // is 40. The a > start test gives an item longer than the line a row of its own instead of
        // an empty row before it.
        if (a > start && a + along(size) > end + 1) {
            a = start;
            b += lineDepth + spacing();
            lineDepth = 0;
        }
        if (apply)
            item->setGeometry(QRect(across ? QPoint(b, a) : QPoint(a, b), size));
        a += along(size) + spacing();
        lineDepth = qMax(lineDepth, depth(size));
    }
    const QMargins m = contentsMargins();
    // b began at the area's top, past the top margin, so that margin is already counted; only the
    // far margin is added.
    return across ? b + lineDepth - rect.x() + m.right() : b + lineDepth - rect.y() + m.bottom();
}

FlowToolBar::FlowToolBar(QWidget *parent) : QWidget(parent), flow(new FlowLayout(this))
{
    setOrientation(Qt::Horizontal);
}

void FlowToolBar::setOrientation(Qt::Orientation orientation)
{
    flow->setOrientation(orientation);
    if (orientation == Qt::Horizontal) {
        // Ignored lets the window give the bar any length. The minimum and maximum width are reset
        // because fitDepth fixed the width while the bar stood vertical.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    fitDepth();
}

void FlowToolBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitDepth();
}

bool FlowToolBar::event(QEvent *event)
{
    // A button shown or hidden changes the rows.
    if (event->type() == QEvent::LayoutRequest)
        fitDepth();
    return QWidget::event(event);
}

void FlowToolBar::fitDepth()
{
    // The bar spans its window's whole side: its depth is worked out for
    // that length, also while it still has its size along the old side
    // (which would widen the window for good).
    const bool horizontal = flow->orientation() == Qt::Horizontal;
    const QWidget *window = parentWidget();
    const int length =
        window ? (horizontal ? window->contentsRect().width() : window->contentsRect().height())
               : (horizontal ? width() : height());
    const int depth = flow->depthFor(length);
    if (horizontal) {
        // Set only on a change, or when the minimum was not yet fixed, as after a change of
        // orientation.
        if (depth != height() || minimumHeight() != depth)
            setFixedHeight(depth);
    } else if (depth != width() || minimumWidth() != depth) {
        setFixedWidth(depth);
    }
}

void FlowToolBar::addButton(QWidget *button)
{
    flow->addWidget(button);
}
