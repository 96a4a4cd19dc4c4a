#include "resources/Icons.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace
{

// How many pixels of the image are not fully transparent.
int drawnPixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            drawn += qAlpha(argb.pixel(x, y)) != 0;
    return drawn;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Every picture is there at the sizes it is shown at, drawn, and at any
    // size between its renderings; never larger than its largest rendering.
    void everyPictureAtEverySize_data()
    {
        QTest::addColumn<QIcon>("icon");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("largest");
        const QList<QIcon> images = loadImageList();
        QCOMPARE(images.size(), 21);
        for (int i = 0; i < images.size(); ++i)
            QTest::addRow("image %d", i) << images[i] << QList<int>{24, 48, 20, 36} << 48;
        const QList<int> programSizes{16, 22, 24, 32, 48, 64, 96, 128, 40, 100};
        QTest::newRow("program") << programIcon() << programSizes << 128;
        QTest::newRow("capture off") << captureOffIcon() << programSizes << 128;
    }
    void everyPictureAtEverySize()
    {
        QFETCH(QIcon, icon);
        QFETCH(QList<int>, shown);
        QFETCH(int, largest);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(largest, largest)));
        for (int size : shown) {
            const QImage image = icon.pixmap(QSize(size, size)).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(drawnPixels(image) > size * size / 10, qPrintable(QString::number(size)));
        }
        QCOMPARE(icon.pixmap(QSize(512, 512)).size(), QSize(largest, largest));
        QCOMPARE(icon.actualSize(QSize(512, 512)), QSize(largest, largest));
    }

    // A disabled button's picture is drawn differently from an enabled one's.
    void disabledIsGreyed()
    {
        const QIcon image = loadImageList().at(5);
        const QImage normal = image.pixmap(QSize(24, 24), QIcon::Normal).toImage();
        const QImage disabled = image.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
        QCOMPARE(disabled.size(), normal.size());
        QVERIFY(disabled.convertToFormat(QImage::Format_ARGB32) !=
                normal.convertToFormat(QImage::Format_ARGB32));
    }

    // Reading the pictures loads none of Qt's image plugins (SVG, JPEG, GIF,
    // ICO): they would stay in memory for as long as the program runs.
    void noImagePluginIsLoaded()
    {
        QList<QIcon> all = loadImageList();
        all << programIcon() << captureOffIcon();
        for (const QIcon &icon : all)
            QVERIFY(!icon.pixmap(QSize(30, 30)).isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Gui"));
        QVERIFY2(!mapped.contains("imageformats"), mapped.constData());
        QVERIFY(!mapped.contains("libQt6Svg"));
    }
};

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
