#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

// Lays its widgets out in their order in rows, starting a further row when
// the next one does not fit the width (or, vertically, in columns, starting
// a further column when the next one does not fit the height). Hidden
// widgets take no room.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    void setOrientation(Qt::Orientation value);
    Qt::Orientation orientation() const { return flow; }
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    // The room across the flow that the items need when laid out along the
    // given length: the height for a width, or the width for a height.
    int depthFor(int length) const;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items;
    Qt::Orientation flow = Qt::Horizontal;
};

// The main window's tool bar: a row of flat buttons that wraps onto further
// rows and grows to hold them; standing at a side, a column that wraps into
// further columns.
class FlowToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit FlowToolBar(QWidget *parent = nullptr);
    void addButton(QWidget *button);
    void setOrientation(Qt::Orientation orientation);

protected:
    // The bar takes the depth its rows (columns) need at its current width
    // (height). (A height-for-width layout would make the window as tall as
    // the bar is at its narrowest.)
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitDepth();

    FlowLayout *flow;
};
