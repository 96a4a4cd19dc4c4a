#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// Where a hint of this size goes for the mouse at cursor, as the toolkit
// places its tool tips: below and right of the pointer, flipped to the other
// side of it near the screen's right or bottom edge, and always whole on the
// screen.
QPoint hintPosition(const QPoint &cursor, const QSize &size, const QRect &screen);

// How long a hint of this text stays up, as the toolkit keeps its tool tips:
// ten seconds, and longer for a long text.
int hintDuration(const QString &text);

// The window in which the program shows its hints: a standard tool tip (the
// toolkit's tool-tip font and colours) whose frame is an etched, monochrome
// edge on all four sides (a dark outer line and a light inner one) instead
// of the toolkit's own.
class TStandHintWin : public QLabel
{
    Q_OBJECT

public:
    TStandHintWin();

    // Shows text next to the mouse at cursor, on that screen.
    void ActivateHint(const QPoint &cursor, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void WMNCPaint(QPainter &painter);
};

// Shows the hints of the widgets it watches in a TStandHintWin once the
// mouse has rested on one of them for the hint pause, and hides each after
// its duration. For a while after a hint went away, the mouse moving onto
// another watched widget shows that one's hint almost at once, as the
// toolkit's tool tips do.
class HintWindowManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kHintPause = 250; // ms
    static constexpr int kShortPause = 20; // ms, the next hint while awake

    explicit HintWindowManager(QObject *parent = nullptr);
    void watch(QWidget *widget);

    QTimer &pause() { return delay; }
    QTimer &shownFor() { return hideDelay; }
    QTimer &awake() { return awakeFor; }
    TStandHintWin &window() { return hint; }
    // The pause is over: shows the hint of the widget under the mouse.
    void showPending();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hide();

    TStandHintWin hint;
    QTimer delay;
    QTimer hideDelay;
    QTimer awakeFor;
    QPointer<QWidget> pending;
};
