// The hyperlink label component, on its own.

#include "components/mmlabel/mmlabel.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest>

namespace
{
// The defaults test expects blue as the link colour and red as the followed colour; black is the
// font colour the tests start from, and green is the colour they write.
const QColor black(0, 0, 0), blue(0, 0, 0xFF), red(0xFF, 0, 0), green(0, 0x80, 0);
}

class TestMMLabel : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        TMMLabel label;
        QCOMPARE(label.FollowedColor(), red);
        QCOMPARE(label.LinkColor(), blue);
        QVERIFY(label.MouseSensitive());
        QVERIFY(!label.IsClicked());
        // A transparent label does not fill its own background.
        QVERIFY(!label.autoFillBackground()); // transparent
    }

    // Each step acts on a fresh label with a black font; the column gives
    // its colour after every step.
    void states_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::newRow("hover") << QStringList{"enter", "leave"} << QList<QColor>{blue, black};
        // A font colour written while hovered shows at once, but leaving restores black, the
        // colour held before entering, so the green is lost.
        QTest::newRow("owner recolours while hovered")
            << QStringList{"enter", "font green", "leave"} << QList<QColor>{blue, green, black};
        // While IsClicked is set, leaving and entering again keep the link colour; clearing it
        // restores black.
        QTest::newRow("clicked freezes, clearing restores")
            << QStringList{"enter", "clicked", "leave", "enter", "unclicked"}
            << QList<QColor>{blue, blue, blue, blue, black};
        // Setting IsClicked while not hovered keeps black, and entering then leaves the colour
        // unchanged.
        QTest::newRow("clicked set twice changes nothing")
            << QStringList{"clicked", "clicked", "enter"} << QList<QColor>{black, black, black};
        // A new link colour set while hovered does not show until the next enter.
        QTest::newRow("link colour changed while hovered")
            << QStringList{"enter", "link green", "leave", "enter"}
            << QList<QColor>{blue, blue, black, green};
        // A label that is not mouse-sensitive takes the link colour when Loaded runs and keeps it;
        // entering and leaving change nothing.
        QTest::newRow("not mouse-sensitive")
            << QStringList{"insensitive", "loaded", "enter", "leave"}
            << QList<QColor>{black, blue, blue, blue};
        QTest::newRow("setters recolour nothing")
            << QStringList{"link green", "followed green", "insensitive"}
            << QList<QColor>{black, black, black};
        // A real mouse click raises OnClick with the label as sender but leaves the hover colour
        // as it is.
        QTest::newRow("click") << QStringList{"enter", "click", "leave"}
                               << QList<QColor>{blue, blue, black};
    }
    void states()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<QColor>, colours);
        TMMLabel label;
        label.setText("https://example.org/");
        label.resize(150, 20);
        label.setFontColor(black);
        label.Loaded();
        int clicks = 0;
        label.OnClick = [&clicks, &label](QObject *sender) {
            QCOMPARE(sender, &label);
            ++clicks;
        };
        QList<QColor> seen;
        for (const QString &step : steps) {
            if (step == "enter")
                label.MouseEnter();
            else if (step == "leave")
                label.MouseLeave();
            else if (step == "font green")
                label.setFontColor(green);
            else if (step == "clicked")
                label.setIsClicked(true);
            else if (step == "unclicked")
                label.setIsClicked(false);
            else if (step == "link green")
                label.setLinkColor(green);
            else if (step == "followed green")
                label.setFollowedColor(green);
            else if (step == "insensitive")
                label.setMouseSensitive(false);
            else if (step == "loaded")
                label.Loaded();
            else if (step == "click")
                QTest::mouseClick(&label, Qt::LeftButton);
            seen.append(label.FontColor());
        }
        QCOMPARE(seen, colours);
        // OnClick must fire exactly once for each "click" step and for no other step.
        QCOMPARE(clicks, steps.count("click"));
        // A click alone never sets IsClicked; only an explicit setIsClicked(true) step may leave
        // it set.
        QVERIFY(!label.IsClicked() || steps.contains("clicked"));
    }

    void realEnterAndLeave()
    {
        QWidget window;
        window.resize(300, 100);
        TMMLabel label(&window);
        label.setText("link");
        label.setGeometry(10, 10, 100, 20);
        label.setFontColor(black);
        label.Loaded();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A real enter event must recolour the label just as MouseEnter does, and a real leave
        // event must restore the colour.
        QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QCoreApplication::sendEvent(&label, &enter);
        QCOMPARE(label.FontColor(), blue);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&label, &leave);
        QCOMPARE(label.FontColor(), black);
    }

    // On a panel of the edit colour (where a plain label draws in the text
    // colour), the font colour is the one drawn.
    void theFontColourIsDrawn()
    {
        QWidget panel;
        panel.setBackgroundRole(QPalette::Base);
        QPalette colours = panel.palette();
        colours.setColor(QPalette::Text, black);
        panel.setPalette(colours);
        TMMLabel label(&panel);
        QFont bold = label.font();
        // A 20-pixel bold font gives glyph pixels solid enough that at least one holds exactly the
        // font colour.
        bold.setPixelSize(20);
        bold.setBold(true);
        label.setFont(bold);
        label.setText("lien");
        label.adjustSize();
        label.setFontColor(green);
        const QImage drawn = label.grab().toImage();
        bool greenDrawn = false;
        // The whole grab is searched for a pixel in exactly the green font colour; any pixel is
        // enough.
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                greenDrawn = greenDrawn || drawn.pixelColor(x, y) == green;
        }
        QVERIFY(greenDrawn);
    }

    // Tab reaches the label; Enter and Space click it, other keys do not.
    void keyboard()
    {
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *label = new TMMLabel(&window);
        label->setText("lien");
        label->move(0, 40);
        int clicks = 0;
        label->OnClick = [&](QObject *sender) {
            QCOMPARE(sender, label);
            ++clicks;
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is made active so that the Tab key moves focus from the line edit to the
        // label.
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(label->hasFocus());
        // Return, Enter and Space each click the label, while A does not, so three clicks are
        // counted.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_A})
            QTest::keyClick(label, key);
        QCOMPARE(clicks, 3);

        // To assistive technologies: a link named by its text, followed by
        // its one action.
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), QString("lien"));
        QVERIFY(link->state().focusable);
        // The accessible press action counts as one more click, raised through the same OnClick.
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicks, 4);
    }
};

QTEST_MAIN(TestMMLabel)
#include "tst_mmlabel.moc"
