// The main window's behaviours: on top, hiding to the tray and coming
// back, starting minimised, capture on and off, help, where the program
// keeps its files.

#include "app/Grabnote1.h"
#include "app/TextPane.h"
#include "components/CoolTrayIcon/CoolTrayIcon.h"
#include "core/ProgramDir.h"
#include "dialogs/ErrorBox.h"

#include <QAction>
#include <QClipboard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

// Every test builds its own main window on one temporary folder that all tests of the class share,
// so a setting saved in one test could reach the next; init deletes the settings file before each
// test, and only startMinimised carries a setting across, by building a second window on the same
// folder.
class TestBehaviours : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Held through a pointer so that cleanup destroys the window after every test, and so that a
    // test can destroy it early and have a new window read what it saved.
    std::unique_ptr<TForm1> form;

    // The folder is passed with its trailing slash as the program's files folder; the tests need a
    // window really shown, since they check its native handle, its flags and its hiding to the
    // tray.
    void start()
    {
        form = std::make_unique<TForm1>(dir.path() + "/");
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

private slots:
    void init() { QFile::remove(dir.filePath("Grabnote.ini")); }
    void cleanup() { form.reset(); }

    void alwaysOnTop()
    {
        start();
        const QRect before = form->geometry();
        const WId id = form->winId();
        // The flag must come on without a new native window (same winId), without the window
        // moving and without it being hidden, with both the command and button 10 checked.
        form->Act(Command::toujoursvisible1)->trigger();
        QVERIFY(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(form->Act(Command::toujoursvisible1)->isChecked() && form->Butt(10)->isChecked());
        // The same window, where it was, still shown.
        QCOMPARE(form->winId(), id);
        QCOMPARE(form->geometry(), before);
        QVERIFY(form->isVisible());

        // Hiding and showing again must keep the flag; the second trigger clears it and unchecks
        // the button.
        form->hide();
        form->show();
        QVERIFY(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        form->Act(Command::toujoursvisible1)->trigger();
        QVERIFY(!(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint));
        QVERIFY(!form->Butt(10)->isChecked());
    }

    void minimiseBoxHidesToTheTray()
    {
        start();
        // The minimise box hides the window instead, leaving it not minimised, so that showing it
        // again brings it back as it was.
        form->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!form->isMinimized());

        // A right press on the icon does not bring it back; a left one does.
        form->CoolTrayIcon1MouseDown(nullptr, TMouseButton::mbRight, ssRight, 0, 0);
        QVERIFY(!form->isVisible());
        form->CoolTrayIcon1MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, 0, 0);
        QVERIFY(form->isVisible());

        form->hide();
        form->Ouvrir1Click();
        QVERIFY(form->isVisible());
    }

    void trayIconOfTheWindow()
    {
        start();
        TCoolTrayIcon *icon = form->CoolTrayIcon1;
        QCOMPARE(icon->Hint(), QString("Grabnote"));
        QCOMPARE(icon->PopupMenu(), form->Popup2);
        QVERIFY(icon->IconVisible());
        // A double click on the icon runs "Ouvrir", the menu's default item.
        form->hide();
        // A left double click message sent straight to the icon's window procedure, with no real
        // mouse.
        icon->TrayWindowProc(0x0800, TrayMouse::WM_LBUTTONDBLCLK);
        QVERIFY(form->isVisible());
    }

    void captureOnAndOff()
    {
        start();
        // Only the text copied while capture is on reaches the pane; while off, the button offers
        // "Activer" with image 19 and the tray shows state image 1.
        QGuiApplication::clipboard()->setText("on");
        form->Desactiver1Click();
        QCOMPARE(form->Butt(20)->toolTip(), QString("Activer"));
        QCOMPARE(form->Butt(20)->icon().cacheKey(), form->ImageList1[19].cacheKey());
        QCOMPARE(form->CoolTrayIcon1->Icon().cacheKey(), form->StateIcons[1].cacheKey());
        QGuiApplication::clipboard()->setText("while off");
        QCOMPARE(form->Memo1->text(), QString("on"));

        form->Desactiver1Click();
        QCOMPARE(form->Butt(20)->toolTip(), u"Désactiver"_qs);
        QCOMPARE(form->Butt(20)->icon().cacheKey(), form->ImageList1[18].cacheKey());
        QCOMPARE(form->CoolTrayIcon1->Icon().cacheKey(), form->StateIcons[0].cacheKey());
        QCOMPARE(form->CoolTrayIcon1->Hint(), QString("Grabnote"));
        QGuiApplication::clipboard()->setText("back on");
        // Back on, the next copy follows the earlier one with CR LF CR LF between them.
        QCOMPARE(form->Memo1->text(), QString("on\r\n\r\nback on"));
    }

    void startMinimised()
    {
        start();
        // The option acts only when the program starts, so it is saved and a second window built
        // on the same folder reads it.
        form->Act(Command::DMini1)->trigger();
        QVERIFY(form->Act(Command::DMini1)->isChecked());
        QVERIFY(form->isVisible()); // changes nothing in this run
        form->SaveSettings();
        form.reset();

        TForm1 next(dir.path() + "/");
        QVERIFY(!next.ShowMainForm);
        QVERIFY(next.CoolTrayIcon1->IconVisible());
        // Hidden in the notification area, or minimised without one.
        next.ShowAtStart();
        // Whether a notification area is there decides which of the two states is expected.
        QVERIFY(next.CoolTrayIcon1->IconShown() ? !next.isVisible() : next.isMinimized());
    }

    void help()
    {
        start();
        QList<QUrl> opened;
        // Replaced so that no browser starts; each page asked for is recorded and reported as
        // opened.
        form->OpenUrl = [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        };
        const QString here = QDir::currentPath();
        // The page is looked for in the current folder first, then in ../share/grabnote beside the
        // program, and at last beside the program even when it is not there.
        QDir::setCurrent(dir.path());
        QFile page(dir.filePath("Grabnote.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        form->Aide1Click();
        QFile::remove(dir.filePath("Grabnote.html"));

        // Neither here nor beside the program: the installed one, in
        // <program folder>/../share/grabnote.
        const QString programFolder = QCoreApplication::applicationDirPath();
        const QString share = QDir::cleanPath(programFolder + "/../share");
        const bool shareWasThere = QFileInfo::exists(share);
        QVERIFY(QDir().mkpath(share + "/grabnote"));
        QFile installed(share + "/grabnote/Grabnote.html");
        QVERIFY(installed.open(QIODevice::WriteOnly));
        installed.close();
        form->Aide1Click();
        installed.remove();
        // The share folder is removed only when this test made it, so one already there is left as
        // it was.
        if (!shareWasThere)
            QDir(share).removeRecursively();

        form->Aide1Click(); // found nowhere: the one beside the program
        QDir::setCurrent(here);
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Grabnote.html")),
                                      QUrl::fromLocalFile(share + "/grabnote/Grabnote.html"),
                                      QUrl::fromLocalFile(programFolder + "/Grabnote.html")}));

        // No browser could be started: the user is told, in French.
        QStringList shown;
        // Errors are collected instead of shown; the empty function afterwards puts the usual box
        // back.
        setErrorBoxForTests([&shown](const QString &text) { shown.append(text); });
        form->OpenUrl = [](const QUrl &) { return false; };
        form->Aide1Click();
        setErrorBoxForTests({});
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].startsWith("La page d'aide « ") &&
                     shown[0].contains("n'a pas pu être ouverte"),
                 qPrintable(shown[0]));
    }

    void filesOfThePortableAndTheInstalledProgram_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("a copy in a writable folder keeps its files there") << false;
        QTest::newRow("an installed program keeps them in the user's data folder") << true;
    }

    void filesOfThePortableAndTheInstalledProgram()
    {
        QFETCH(bool, installed);
        QTemporaryDir root;
        QTemporaryDir home;
        // Both folders are writable (as /usr/bin is for root).
        const QString programFolder = root.filePath("bin");
        QVERIFY(QDir().mkpath(programFolder));
        if (installed)
            QVERIFY(QDir().mkpath(root.filePath("share/grabnote")));

        // XDG_DATA_HOME is pointed at the temporary home so that the user's data folder falls
        // inside it, then restored; isNull tells an unset variable from an empty one, and an unset
        // one is unset again.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString files = findProgramDir(programFolder);
        const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);

        QVERIFY(userData.startsWith(home.path() + "/"));
        // A share/grabnote folder beside bin marks the program as installed, so its files go to
        // the user's data folder; otherwise they stay in its own folder, either way with a
        // trailing slash.
        QCOMPARE(files, (installed ? userData : programFolder) + "/");
        // The user's data folder exists afterwards only when findProgramDir chose it.
        QCOMPARE(QFileInfo(userData).isDir(), installed); // created when used
    }
};

QTEST_MAIN(TestBehaviours)
#include "tst_behaviours.moc"
