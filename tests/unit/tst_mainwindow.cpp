// The main window: start-up, the capture road from the clipboard to the
// capture file, dropped files, menus and tool bar.

#include "FlowToolBar.h"
#include "Grabnote1.h"
#include "OwnClipboard.h"
#include "TextFile.h"
#include "TextPane.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

namespace
{

// Returns a marker when the file cannot be opened, so a missing file never passes a check that
// expects empty contents.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY returns only from this helper. The failure is recorded, but the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Another program's copy: plain text without the pane's mark.
void copyElsewhere(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Flattens a menu into one string per entry: "--" for a separator, the shortcut in brackets, and
// "(check)" for a checkable item. One list comparison then checks order, captions, shortcuts and
// check style together.
QStringList captions(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions()) {
        QString entry = action->isSeparator() ? "--" : action->text();
        if (!action->shortcut().isEmpty())
            entry += " [" + action->shortcut().toString() + "]";
        if (action->isCheckable())
            entry += " (check)";
        list.append(entry);
    }
    return list;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString captureFile() const { return dir.filePath("Grab_All.txt"); }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // Clears the previous test's capture file, separator file and clipboard text, so none of
        // them feeds the next window.
        QFile::remove(captureFile());
        QFile::remove(dir.filePath("Grabnote.txt"));
        QGuiApplication::clipboard()->clear();
    }

    void firstRunInAnEmptyFolder()
    {
        copyElsewhere("on the clipboard before start");
        // The form takes its folder with a trailing slash and keeps its capture file,
        // Grab_All.txt, in it.
        TForm1 form(dir.path() + "/");
        QCOMPARE(form.windowTitle(), QString(" Grabnote"));
        QCOMPARE(form.size(), QSize(648, 400));
        QCOMPARE(form.State.CaptureFile, captureFile());
        // The text on the clipboard at start is not captured, so the pane and the newly made file
        // stay empty.
        QVERIFY(form.Memo1->isEmpty());
        QVERIFY(form.ShowMainForm);
        QVERIFY(QFileInfo::exists(captureFile()));
        QCOMPARE(fileBytes(captureFile()), QByteArray());
        // The new capture file is readable by neither group nor others.
        QCOMPARE(QFile::permissions(captureFile()) &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Auto-save on, shown by its check mark and its button.
        QVERIFY(form.Item("EnregistrementAuto1")->isChecked());
        QVERIFY(form.Butt(11)->isChecked());
        QVERIFY(!form.Butt(8)->isChecked());
        // Nothing to clear, select or print in an empty pane.
        QVERIFY(!form.Item("Effacer1")->isEnabled());
        QVERIFY(!form.Butt(14)->isEnabled());
    }

    void captureRoadToTheFile()
    {
        TForm1 form(dir.path() + "/");
        copyElsewhere("alpha");
        copyElsewhere("beta\nline 2");
        // The same text twice in a row is captured once.
        copyElsewhere("beta\nline 2");
        copyElsewhere(u"gamma é"_qs);
        // Captures are joined by a blank line, and each LF becomes CR LF. The file gets the same
        // text as UTF-8, with é as C3 A9.
        QCOMPARE(form.Memo1->text(), u"alpha\r\n\r\nbeta\r\nline 2\r\n\r\ngamma é"_qs);
        QCOMPARE(fileBytes(captureFile()),
                 QByteArray("alpha\r\n\r\nbeta\r\nline 2\r\n\r\ngamma \xC3\xA9"));
        // The selection covers the newest capture together with the blank line put before it.
        QCOMPARE(form.Memo1->selText(), u"\r\n\r\ngamma é"_qs);
        QVERIFY(form.Item("Effacer1")->isEnabled());
        QVERIFY(form.Butt(2)->isEnabled()); // the new text is selected
        QVERIFY(form.Butt(4)->isEnabled()); // the clipboard holds text
    }

    void whatIsNotCaptured_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the pane's own copy") << "own";
        QTest::newRow("a picture") << "image";
        QTest::newRow("no formats at all") << "empty";
        QTest::newRow("capture switched off") << "off";
    }
    void whatIsNotCaptured()
    {
        QFETCH(QString, kind);
        TForm1 form(dir.path() + "/");
        copyElsewhere("first");
        if (kind == "off")
            form.State.CaptureOff = 1;

        // The "empty" row keeps this fresh object, so the clipboard gets data with no formats at
        // all.
        auto *data = new QMimeData;
        if (kind == "own") {
            // Deleted because the pane's own marked data replaces it and nothing else owns it yet.
            delete data;
            data = newOwnMimeData("from the pane");
        } else if (kind == "image") {
            data->setImageData(QImage(4, 4, QImage::Format_RGB32));
        } else if (kind == "off") {
            data->setText("while off");
        }
        // setMimeData takes ownership of data, so the test never deletes it.
        QGuiApplication::clipboard()->setMimeData(data);

        QCOMPARE(form.Memo1->text(), QString("first"));
        // None of the four kinds changes the last capture, the pane or the file.
        QCOMPARE(form.State.LastCaptured, QString("first"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("first"));
    }

    void copyInsideThePaneIsNotCaptured()
    {
        TForm1 form(dir.path() + "/");
        copyElsewhere("one line\ntwo");
        form.Memo1->select(0, 3);
        // Copy and cut from the pane carry its mark, so neither is captured.
        form.Memo1->copy();
        form.Memo1->selectAll();
        form.Memo1->cut();
        QVERIFY(form.Memo1->isEmpty());
        // The last capture keeps the CR LF form it got when captured from LF text.
        QCOMPARE(form.State.LastCaptured, QString("one line\r\ntwo"));
    }

    void loadsTheCaptureFileAndAppendsToIt()
    {
        writeBytes(captureFile(), "old\nlines\xE9"); // LF ends, 8-bit text
        TForm1 form(dir.path() + "/");
        // The byte E9, which is not valid UTF-8, comes in as U+00E9, and LF ends come in as CR LF.
        // The caret is left at the end with nothing selected.
        QCOMPARE(form.Memo1->text(), u"old\r\nlines\u00E9"_qs);
        QCOMPARE(form.Memo1->selStart(), form.Memo1->textLength());
        QCOMPARE(form.Memo1->selLength(), 0);

        copyElsewhere("new");
        // The first capture rewrites the file whole, in CR LF and UTF-8, with the capture after a
        // blank line.
        QCOMPARE(fileBytes(captureFile()), QByteArray("old\r\nlines\xC3\xA9\r\n\r\nnew"));
    }

    void separatorFileIsUsed()
    {
        writeBytes(dir.filePath("Grabnote.txt"), "-----\r\n");
        TForm1 form(dir.path() + "/");
        copyElsewhere("a");
        copyElsewhere("b");
        // With Grabnote.txt holding "-----\r\n", captures a and b are joined as "a\r\n-----\r\nb"
        // instead of by a blank line.
        QCOMPARE(fileBytes(captureFile()), QByteArray("a\r\n-----\r\nb"));
    }

    void droppedFilesAreCapturedAsTheirNames()
    {
        TForm1 form(dir.path() + "/");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/home/u/a.txt"), QUrl::fromLocalFile("/tmp/b.pdf"),
                      QUrl::fromLocalFile("/srv/c")});
        // Drag and drop events go to the pane's viewport, where QAbstractScrollArea receives them.
        QWidget *target = form.Memo1->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());

        // Only the file names are kept, joined by CR LF and put on the clipboard. That clipboard
        // change is then captured like any copy, into the pane and the file.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("a.txt\r\nb.pdf\r\nc"));
        QCOMPARE(form.Memo1->text(), QString("a.txt\r\nb.pdf\r\nc"));
        QCOMPARE(fileBytes(captureFile()), QByteArray("a.txt\r\nb.pdf\r\nc"));
    }

    void toolBarWrapsAndClosesUp()
    {
        TForm1 form(dir.path() + "/");
        form.resize(300, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Nine 32-pixel buttons fit in 300 pixels: twenty take three rows.
        QTRY_COMPARE(form.ToolBar1->height(), 96);
        QCOMPARE(form.Butt(1)->pos(), QPoint(0, 0));
        // The ninth button starts at 8 × 32 = 256. A tenth would end at 320, past 300, so it opens
        // row two.
        QCOMPARE(form.Butt(8)->pos(), QPoint(256, 0)); // ninth on the bar
        QCOMPARE(form.Butt(9)->pos(), QPoint(0, 32));  // tenth
        QCOMPARE(form.Memo1->y(), 96);

        // A hidden button takes no room; the others close up in their order.
        form.Butt(1)->hide();
        form.Butt(2)->hide();
        // Polled, since the bar's new layout may only appear after events are processed.
        QTRY_COMPARE(form.Butt(3)->pos(), QPoint(0, 0));
        // In bar order, 3, 4, 5, 6, 20, 7, 8, 9 and 10 fill the first row, so 11 starts the second
        // at y 32.
        QCOMPARE(form.Butt(11)->pos(), QPoint(0, 32));
        for (int n = 3; n <= 11; ++n)
            form.Butt(n)->hide();
        // Left are Butt20 and Butt12 to Butt19, nine buttons in one 32-pixel row.
        QTRY_COMPARE(form.ToolBar1->height(), 32);

        // All twenty fit in one row of the default width.
        form.resize(648, 400);
        for (int n = 1; n <= 11; ++n)
            form.Butt(n)->show();
        QTRY_COMPARE(form.ToolBar1->height(), 32);
        // At 648 pixels, 20 × 32 = 640 fits. The twentieth in bar order, Butt19, stands at 19 × 32
        // = 608.
        QCOMPARE(form.Butt(19)->pos(), QPoint(19 * 32, 0));
    }

    void menus()
    {
        TForm1 form(dir.path() + "/");
        const QStringList popup1{
            "Nouveau [Ctrl+N]",
            "--",
            "Copier [Ctrl+C]",
            "Couper [Ctrl+X]",
            "Coller [Ctrl+V]",
            "--",
            u"Sélectionner tout [Ctrl+A]"_qs,
            "Rechercher [Ctrl+F]",
            "--",
            u"Copier directement la sélection dans le presse papier (check)"_qs,
            u"Retour à la ligne (check)"_qs,
            u"Insérer au début - Ajouter à la fin (check)"_qs,
            "Toujours visible (check)",
            u"Démarrer minimisé (check)"_qs,
            "--",
            "Enregistrement automatique (check)",
            "Enregistrer sous ...",
            "Enregistrer",
            "--",
            "Imprimer [Ctrl+P]",
            "--",
            "Style de la police",
            "Couleur du fond",
            "--",
            "Position de la barre d'outils",
            "Personnaliser la barre d'outils",
            "Aide [F1]",
            "A propos de Grabnote ...",
            "--",
            u"Activer / Désactiver [Ctrl+D]"_qs,
            "Quitter",
        };
        QCOMPARE(captions(form.Popup1), popup1);
        const QStringList popup2{
            "Ouvrir",  "--",
            "Aide",    "A propos de Grabnote ...",
            "--",      u"Activer / Désactiver [Ctrl+D]"_qs,
            "Quitter",
        };
        QCOMPARE(captions(form.Popup2), popup2);
        // The Ouvrir item is Popup2's default action.
        QCOMPARE(form.Popup2->defaultAction(), form.Item("Ouvrir1"));
    }

    void toolBar()
    {
        TForm1 form(dir.path() + "/");
        // The bar's order: Butt20 sits between Butt6 and Butt7.
        const int order[] = {1, 2, 3, 4, 5, 6, 20, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        QStringList names;
        for (QObject *child : form.ToolBar1->children()) {
            if (auto *button = qobject_cast<QToolButton *>(child))
                names.append(button->objectName());
        }
        QStringList expected;
        for (int n : order)
            expected.append(QString("Butt%1").arg(n));
        QCOMPARE(names, expected);

        // Only buttons 7 to 11 are checkable. Every button is 32 by 32, has an icon and is visible
        // at start.
        const QList<int> checkStyle{7, 8, 9, 10, 11};
        for (int n = 1; n <= 20; ++n) {
            QToolButton *button = form.Butt(n);
            QCOMPARE(button->isCheckable(), checkStyle.contains(n));
            QCOMPARE(button->size(), QSize(32, 32));
            QVERIFY(!button->icon().isNull());
            QVERIFY(!button->isHidden());
        }
        QCOMPARE(form.Butt(20)->toolTip(), u"Désactiver"_qs);
        // Equal cache keys show the buttons use the icons held in ImageList1: index 18 for Butt20
        // and index 20 for Butt14.
        QCOMPARE(form.Butt(20)->icon().cacheKey(), form.ImageList1[18].cacheKey());
        QCOMPARE(form.Butt(14)->icon().cacheKey(), form.ImageList1[20].cacheKey());
        QCOMPARE(form.Butt(14)->toolTip(), QString("Imprimer"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
