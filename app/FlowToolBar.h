#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

// Lays its widgets out in their order in rows, starting a further row when
// the next one does not fit the width. Hidden widgets take no room.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    // The height the items need when laid out in the given width.
    int heightFor(int width) const;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items;
};

// The main window's tool bar: a row of flat buttons that wraps onto further
// rows and grows to hold them.
class FlowToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit FlowToolBar(QWidget *parent = nullptr);
    void addButton(QWidget *button);

protected:
    // The bar takes the height its rows need at its current width. (A
    // height-for-width layout would make the window as tall as the bar is
    // at its narrowest.)
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitHeight();

    FlowLayout *flow;
};
