// The platform layer's pieces that need no display: the window platform
// chosen at start.

#include "platform/PlatformChoice.h"

#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void windowPlatform_data()
    {
        QTest::addColumn<QByteArray>("userChoice");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("chosen");
        // With no choice by the user, a set X display picks xcb; an empty result, as in the next
        // two rows, leaves the platform unchosen.
        QTest::newRow("X display: X11") << QByteArray() << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("no X display: the toolkit's choice")
            << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("the user's choice stands")
            << QByteArray("wayland") << QByteArray(":1") << QByteArray();
    }

    void windowPlatform()
    {
        QFETCH(QByteArray, userChoice);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, chosen);
        // windowPlatformFor takes the user's choice and the display as byte arrays, and its result
        // is compared byte for byte.
        QCOMPARE(windowPlatformFor(userChoice, display), chosen);
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
