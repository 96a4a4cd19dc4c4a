// The tool bar's side and buttons, the customisation dialog, the About box
// and the hint window, with the main window.

#include "app/FlowToolBar.h"
#include "app/Grabnote1.h"
#include "app/StandHintWin.h"
#include "app/TextPane.h"
#include "components/mmlabel/mmlabel.h"
#include "core/PaneColors.h"
#include "dialogs/FixedDialog.h"
#include "dialogs/Grabnote2.h"
#include "dialogs/Grabnote3.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

class TestSecondaryWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    // The three windows, made as the program makes them.
    void start(const QByteArray &settings = QByteArray())
    {
        QFile::remove(dir.filePath("Grabnote.ini"));
        if (!settings.isNull()) {
            QFile file(dir.filePath("Grabnote.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        form = std::make_unique<TForm1>(dir.path() + "/");
        form->Form2 = new TForm2(form.get());
        form->Form3 = new TForm3(form.get(), *form->Opt, form->ImageList1);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    QListWidget *list() const { return form->Form3->ListView1; }

    // Opens the customisation dialog, runs what the user does, and closes
    // the dialog if the user left it open.
    void customise(const std::function<void()> &user)
    {
        form->Personnaliserlabarredoutils1Click();
        const auto closed = qScopeGuard([this] {
            if (form->Form3->isVisible())
                form->Form3->reject();
        });
        QVERIFY(form->Form3->isVisible());
        QCOMPARE(form->Form3->windowModality(), Qt::WindowModal);
        user();
    }

    QList<bool> ticks() const
    {
        QList<bool> result;
        for (int i = 0; i < list()->count(); ++i)
            result.append(list()->item(i)->checkState() == Qt::Checked);
        return result;
    }

    // A settings file whose lines from first on hold these values.
    static QByteArray settingsWith(int first, const QByteArrayList &values)
    {
        QList<QByteArray> lines{"100", "80", "648", "400", "",  "1", "0",
                                "0",   "0",  "",    "0",   "0", "0"};
        for (int i = 0; i < 19; ++i)
            lines.append("1");
        for (int i = 0; i < values.size(); ++i)
            lines[first - 1 + i] = values[i];
        return lines.join("\r\n") + "\r\n";
    }
    static QByteArray settingsWith(int line, const QByteArray &value)
    {
        return settingsWith(line, QByteArrayList{value});
    }

private slots:
    void cleanup() { form.reset(); }

    void centring_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("over the main window")
            << QRect(100, 50, 650, 421) << true << QSize(301, 171) << QPoint(275, 175);
        QTest::newRow("on the screen")
            << QRect(100, 50, 650, 421) << false << QSize(301, 171) << QPoint(362, 299);
        QTest::newRow("halves truncate toward zero")
            << QRect(-301, -5, 3, 3) << true << QSize(5, 5) << QPoint(-302, -6);
    }
    void centring()
    {
        QFETCH(QRect, main);
        QFETCH(bool, visible);
        QFETCH(QSize, size);
        QFETCH(QPoint, at);
        QCOMPARE(centredPosition(main, visible, QRect(0, 0, 1024, 768), size), at);
    }

    // A stored place that no screen shows now, or a size larger than the
    // screen: the window comes onto the screen, moved, shrunk only when it
    // must be.
    void placeOnTheScreen_data()
    {
        QTest::addColumn<QByteArrayList>("stored"); // lines 1-4
        QTest::addColumn<bool>("sizeKept");
        QTest::newRow("off to the right") << QByteArrayList{"5000", "80", "648", "400"} << true;
        QTest::newRow("above and left") << QByteArrayList{"-3000", "-900", "648", "400"} << true;
        QTest::newRow("larger than the screen")
            << QByteArrayList{"0", "0", "9000", "7000"} << false;
    }
    void placeOnTheScreen()
    {
        QFETCH(QByteArrayList, stored);
        QFETCH(bool, sizeKept);
        start(settingsWith(1, stored));
        const QRect area = form->screen()->availableGeometry();
        const QRect frame = form->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())));
        if (sizeKept)
            QCOMPARE(form->size(), QSize(stored[2].toInt(), stored[3].toInt()));
        else
            QCOMPARE(frame.size(), area.size());
    }

    // Ended while maximised, the window stores the place and size it had
    // before, not the screen's.
    void maximisedStoresItsNormalPlace()
    {
        start(settingsWith(1, "100"));
        const QRect normal(form->pos(), form->size());
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        QTRY_VERIFY(form->size() != normal.size());
        form->SaveSettings();
        QFile file(dir.filePath("Grabnote.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArrayList lines = file.readAll().split('\n');
        QCOMPARE(QRect(lines[0].trimmed().toInt(), lines[1].trimmed().toInt(),
                       lines[2].trimmed().toInt(), lines[3].trimmed().toInt()),
                 normal);
    }

    void positionWalk_data()
    {
        QTest::addColumn<QByteArray>("side"); // line 11 of the settings file
        QTest::addColumn<QList<int>>("walk");
        QTest::newRow("from the top") << QByteArray("0") << QList<int>{1, 2, 3, 0};
        QTest::newRow("6 starts at the top, then left") << QByteArray("6") << QList<int>{3, 0};
    }
    void positionWalk()
    {
        QFETCH(QByteArray, side);
        QFETCH(QList<int>, walk);
        start(settingsWith(11, side));
        QCOMPARE(form->ToolBar1->y(), 0); // at the top
        QCOMPARE(form->Memo1->y(), form->ToolBar1->height());
        QList<int> sides;
        for (int i = 0; i < walk.size(); ++i) {
            form->Positiondesicones1Click();
            sides.append(form->State.ToolbarPos);
        }
        QCOMPARE(sides, walk);
    }

    // The window keeps its size whichever side the bar stands at, at
    // start-up too; the pane takes what the bar leaves.
    void windowSizeKeptAtEachSide_data()
    {
        QTest::addColumn<QByteArray>("side"); // line 11 of the settings file
        for (const char *side : {"0", "1", "2", "3"})
            QTest::newRow(side) << QByteArray(side);
    }
    void windowSizeKeptAtEachSide()
    {
        QFETCH(QByteArray, side);
        start(settingsWith(11, side));
        QTest::qWait(20);
        const QSize size(648, 400);
        QCOMPARE(form->size(), size);
        for (int i = 0; i < 4; ++i) {
            form->Positiondesicones1Click();
            QTest::qWait(20);
            QCOMPARE(form->size(), size);
        }
    }

    void barAtEachSide()
    {
        start();
        form->resize(648, 250);
        const QList<int> order{1,  2,  3,  4,  5,  6,  20, 7,  8,  9,
                               10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        for (int side = 1; side <= 4; ++side) {
            form->Positiondesicones1Click();
            QTest::qWait(20);
            const QRect bar = form->ToolBar1->geometry();
            const QRect pane = form->Memo1->geometry();
            switch (form->State.ToolbarPos) {
            case 1: // right: columns of buttons in the bar's order
                QCOMPARE(bar.right(), form->width() - 1);
                QCOMPARE(pane.right(), bar.left() - 1);
                // 250 pixels hold seven a column: three columns.
                QCOMPARE(bar.width(), 96);
                QCOMPARE(form->Butt(2)->pos(), QPoint(0, 32));
                QCOMPARE(form->Butt(20)->pos(), QPoint(0, 192));
                QCOMPARE(form->Butt(7)->pos(), QPoint(32, 0));
                break;
            case 2: // bottom
                QCOMPARE(bar.bottom(), form->height() - 1);
                QCOMPARE(pane.bottom(), bar.top() - 1);
                break;
            case 3: // left
                QCOMPARE(bar.left(), 0);
                QCOMPARE(pane.left(), bar.right() + 1);
                break;
            case 0: // top again
                QCOMPARE(bar.top(), 0);
                QCOMPARE(form->Butt(2)->pos(), form->Butt(1)->pos() + QPoint(32, 0));
                break;
            }
            // Always in the bar's order along the flow.
            for (int i = 1; i < order.size(); ++i) {
                const QPoint a = form->Butt(order[i - 1])->pos();
                const QPoint b = form->Butt(order[i])->pos();
                const bool vertical = form->State.ToolbarPos % 2 == 1;
                QVERIFY(vertical ? (b.x() > a.x() || b.y() > a.y())
                                 : (b.y() > a.y() || b.x() > a.x()));
            }
        }
        QCOMPARE(form->State.ToolbarPos, 0);
    }

    void customisation()
    {
        start();
        QCOMPARE(form->Form3->windowTitle(), QString(" Personnaliser la barre d'outils"));
        QCOMPARE(form->Form3->size(), QSize(578, 320));
        QCOMPARE(list()->count(), 19);
        QCOMPARE(list()->item(13)->text(), QString("Imprimer"));
        QCOMPARE(list()->item(13)->icon().cacheKey(), form->ImageList1[20].cacheKey());

        // First opening: all ticked. Closing without "OK" applies nothing.
        customise([this] {
            QCOMPARE(ticks(), QList<bool>(19, true));
            list()->item(2)->setCheckState(Qt::Unchecked);
            form->Form3->reject();
        });
        QVERIFY(!form->Butt(3)->isHidden());
        // The ticks come from the bar again.
        customise([this] {
            QCOMPARE(ticks(), QList<bool>(19, true));
            for (int i = 0; i < 19; ++i)
                list()->item(i)->setCheckState(Qt::Unchecked);
            form->Form3->OKButton->click();
        });
        for (int n = 1; n <= 19; ++n)
            QVERIFY(form->Butt(n)->isHidden());
        QVERIFY(!form->Butt(20)->isHidden());
        QCOMPARE(form->State.ButtonShown, (std::array<std::uint8_t, 19>{}));

        // The next start shows the same.
        form->SaveSettings();
        form.reset();
        TForm1 next(dir.path() + "/");
        for (int n = 1; n <= 19; ++n)
            QVERIFY(next.Butt(n)->isHidden());
        QVERIFY(!next.Butt(20)->isHidden());
    }

    void oddFlagIsHiddenThenStoredAsZero()
    {
        start(settingsWith(16, "2")); // Butt3
        QVERIFY(form->Butt(3)->isHidden());
        customise([this] {
            QVERIFY(!ticks()[2]);
            form->Form3->OKButton->click();
        });
        QCOMPARE(form->State.ButtonShown[2], 0);
        QCOMPARE(form->State.ButtonShown[3], 1);
    }

    void aboutBox()
    {
        start();
        TForm2 *about = form->Form2;
        QCOMPARE(about->windowTitle(), QString(" A propos de Grabnote ..."));
        QCOMPARE(about->size(), QSize(298, 149));
        QCOMPARE(about->Label1->text(), QString("Grabnote  1.6"));
        QVERIFY(about->Label1->font().bold());
        QVERIFY(about->Label2->text().endsWith("\n         Avril 2006"));
        QCOMPARE(about->Label3->text(), QString::fromLatin1(TForm2::WebAddress));
        QCOMPARE(about->Label3->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(about->OKButton->isDefault());

        // The link opens the maker's page.
        QList<QUrl> opened;
        about->OpenUrl = [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        };
        QTest::mouseClick(about->Label3, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(QString::fromLatin1(TForm2::WebAddress))});
        // No browser could be started: the user is told, in French.
        QStringList shown;
        about->ShowError = [&shown](const QString &text) { shown.append(text); };
        QTest::mouseClick(about->Label3, Qt::LeftButton);
        QVERIFY(shown.isEmpty());
        about->OpenUrl = [](const QUrl &) { return false; };
        QTest::mouseClick(about->Label3, Qt::LeftButton);
        QCOMPARE(shown, QStringList{QString("La page « %1 » n'a pas pu être ouverte : aucun "
                                            "navigateur n'a pu être lancé.")
                                        .arg(QString::fromLatin1(TForm2::WebAddress))});

        // Fading in: transparent when it shows, 25 more per tick, then
        // opaque with the timer stopped (a bounded fade: a fault fails the
        // test instead of hanging it). The About command closes it.
        form->AproposdeGrabnote1Click();
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        QList<int> opacities{qRound(about->windowOpacity() * 255)};
        QVERIFY(about->Timer1->isActive());
        QCOMPARE(about->Timer1->interval(), 50);
        for (int tick = 0; tick < 100 && about->Timer1->isActive(); ++tick) {
            about->Timer1Timer();
            opacities.append(qRound(about->windowOpacity() * 255));
        }
        form->AproposdeGrabnote1Click();
        QVERIFY(!about->isVisible());
        QCOMPARE(opacities, (QList<int>{0, 0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255}));
        // Centred over the main window (the first time, before the window
        // manager has framed the box, on its inner size).
        const QRect main = form->frameGeometry();
        QCOMPARE(about->pos(), centredPosition(main, true, QRect(), about->size()));
    }

    // The name drawn green and the link blue: as they are on a light panel,
    // readable ones of the same hue on a dark panel.
    void aboutBoxColours_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x23, 0x26, 0x29) << QColor(0xEF, 0xF0, 0xF1);
    }
    void aboutBoxColours()
    {
        QFETCH(QColor, panel);
        QFETCH(QColor, text);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QPalette theme = before;
        theme.setColor(QPalette::Base, panel);
        theme.setColor(QPalette::Window, panel.darker(110));
        for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            theme.setColor(role, text);
        QApplication::setPalette(theme);

        TForm2 about;
        // Each label holds, among its drawn pixels, its own colour of the
        // wanted hue, readable on the panel.
        for (const auto &[label, hue, light] :
             {std::tuple<QLabel *, int, QColor>{about.Label1, 120, QColor(0, 0x80, 0)},
              {about.Label3, 240, QColor(0, 0, 0xFF)}}) {
            const QImage drawn = label->grab().toImage();
            // The text's core, not its smoothed edges: the pixel of that hue
            // that stands out most from the panel.
            QColor found;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    if (qAbs(pixel.hslHue() - hue) <= 2 && pixel.hslSaturation() > 100 &&
                        (!found.isValid() ||
                         contrastRatio(pixel, panel) > contrastRatio(found, panel)))
                        found = pixel;
                }
            }
            QVERIFY2(found.isValid(), qPrintable(label->text()));
            QVERIFY(contrastRatio(found, panel) >= 4.5);
            if (panel == Qt::white)
                QCOMPARE(found, light);
        }
    }

    // The link is reached with Tab from "OK" and opened with Enter or Space.
    void aboutBoxLinkFromTheKeyboard()
    {
        TForm2 about;
        QList<QUrl> opened;
        about.OpenUrl = [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        };
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QApplication::setActiveWindow(&about);
        // "OK" first: Enter closes the box.
        QTRY_VERIFY(about.OKButton->hasFocus());
        QTest::keyClick(about.focusWidget(), Qt::Key_Tab);
        QVERIFY(about.Label3->hasFocus());
        QTest::keyClick(about.Label3, Qt::Key_Return);
        QTest::keyClick(about.Label3, Qt::Key_Space);
        QCOMPARE(opened.size(), 2);
        QVERIFY(about.isVisible());
        about.Timer1->stop();
    }

    void hintPlacement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("placed");
        const QRect screen(0, 0, 1024, 768);
        const QSize size(100, 20);
        QTest::newRow("below right of the pointer")
            << QPoint(500, 300) << size << screen << QPoint(502, 316);
        QTest::newRow("right edge: left of it")
            << QPoint(1000, 300) << size << screen << QPoint(898, 316);
        QTest::newRow("bottom edge: above it")
            << QPoint(500, 760) << size << screen << QPoint(502, 732);
        QTest::newRow("corner") << QPoint(1020, 765) << size << screen << QPoint(918, 737);
        QTest::newRow("second screen's edge")
            << QPoint(1800, 10) << size << QRect(1024, 0, 800, 600) << QPoint(1698, 26);
        QTest::newRow("off the top left") << QPoint(-5, -30) << size << screen << QPoint(0, 0);
        QTest::newRow("wider than the screen")
            << QPoint(500, 300) << QSize(1200, 20) << screen << QPoint(0, 316);
    }

    // Always whole on the screen, next to the pointer.
    void hintPlacement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QPoint, placed);
        QCOMPARE(hintPosition(cursor, size, screen), placed);
    }

    void hints()
    {
        start();
        HintWindowManager *hints = form->Hints;
        TStandHintWin &window = hints->window();
        const QFont tipFont(QStringLiteral("DejaVu Serif"), 13);
        QToolTip::setFont(tipFont);
        const auto defaultTipFont = qScopeGuard([] { QToolTip::setFont(QFont()); });
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.bottomRight() - QPoint(3, 3));

        QToolButton *button = form->Butt(20);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(button, &enter);
        QVERIFY(hints->pause().isActive());
        QCOMPARE(hints->pause().interval(), 250);
        hints->showPending();
        QVERIFY(window.isVisible());
        QCOMPARE(window.text(), u"Désactiver"_qs);
        QCOMPARE(window.font(), tipFont);
        QVERIFY(screen.contains(window.geometry()));
        QCOMPARE(hints->shownFor().interval(), 10000);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QVERIFY(!window.isVisible());

        // Just after a hint, the next one comes at once.
        QVERIFY(hints->awake().isActive());
        QCoreApplication::sendEvent(form->Butt(19), &enter);
        QCOMPARE(hints->pause().interval(), HintWindowManager::kShortPause);
        QCoreApplication::sendEvent(form->Butt(19), &leave);
        hints->awake().stop();
        QCoreApplication::sendEvent(button, &enter);
        QCOMPARE(hints->pause().interval(), 250);

        // The hint follows the capture state, and hides by itself.
        form->Desactiver1Click();
        hints->showPending();
        QCOMPARE(window.text(), QString("Activer"));
        hints->shownFor().start(1);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(hintDuration(QString(250, 'x')), 16000); // longer for a long text

        // The etched, monochrome frame: dark outside, light inside.
        hints->showPending();
        const QImage image = window.grab().toImage();
        const QPalette colours = window.palette();
        const QRgb dark = colours.color(QPalette::Shadow).rgb();
        const QRgb light = colours.color(QPalette::Light).rgb();
        QVERIFY(dark != light);
        QCOMPARE(image.pixel(0, 0), dark);
        QCOMPARE(image.pixel(image.width() - 1, image.height() / 2), dark);
        QCOMPARE(image.pixel(1, 1), light);
        QCOMPARE(image.pixel(image.width() / 2, image.height() - 2), light);
    }
};

QTEST_MAIN(TestSecondaryWindows)
#include "tst_secondarywindows.moc"
