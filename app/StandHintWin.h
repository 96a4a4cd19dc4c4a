#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// The window in which the program shows its hints: a standard tool tip
// whose frame is an etched, monochrome edge on all four sides (a dark outer
// line and a light inner one) instead of the toolkit's own.
class TStandHintWin : public QLabel
{
    Q_OBJECT

public:
    TStandHintWin();

    // Shows text with the window's top-left corner at pos.
    void ActivateHint(const QPoint &pos, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void WMNCPaint(QPainter &painter);
};

// Shows the hints of the widgets it watches in a TStandHintWin once the
// mouse has rested on one of them for the hint pause.
class HintWindowManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHintPause = 250; // ms

    explicit HintWindowManager(QObject *parent = nullptr);
    void watch(QWidget *widget);

    QTimer &pause() { return delay; }
    TStandHintWin &window() { return hint; }
    // The pause is over: shows the hint of the widget under the mouse.
    void showPending();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TStandHintWin hint;
    QTimer delay;
    QPointer<QWidget> pending;
};
