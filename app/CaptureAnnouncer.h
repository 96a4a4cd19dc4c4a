#pragma once

#include <QTimer>
#include <QWidget>

// Tells a screen reader of each capture while the window is active: a
// notification (which a screen reader speaks as it shows) named
// "Capturé : " and the capture's first words. At most one a second: of the
// captures of a burst, the last is told when the second is over. Nothing is
// drawn and nothing takes the mouse or the focus; nothing is done while no
// assistive technology listens.
class CaptureAnnouncer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 1000;

    explicit CaptureAnnouncer(QWidget *window);

    void announce(QByteArrayView copied);

signals:
    // A notification was shown with that text.
    void told(const QString &text);

private:
    void tellPending();

    QTimer interval;
    QString pending;
};
