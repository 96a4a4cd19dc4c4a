// Grabnote: keeps a running record of the texts copied to the clipboard.

#include "app/Grabnote1.h"
#include "app/SingleInstance.h"
#include "core/ProgramDir.h"
#include "dialogs/ErrorBox.h"
#include "dialogs/Grabnote2.h"
#include "dialogs/Grabnote3.h"
#include "platform/PlatformChoice.h"
#include "resources/Icons.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace
{

// An error that escapes a handler is shown in the error box, and the
// program goes on.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc &) {
            showErrorBox(QStringLiteral("Out of memory"));
        } catch (const std::exception &error) {
            showErrorBox(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // On a Wayland session the window lives on XWayland when it can.
    chooseWindowPlatform();
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Grabnote"));
    QApplication::setWindowIcon(programIcon());
    // The program ends when its main window closes, not when its last
    // visible window does: it may be living in the notification area.
    QApplication::setQuitOnLastWindowClosed(false);

    // Qt's own dialogs and context texts in French.
    QTranslator qtFrench;
    if (qtFrench.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);

    // One program per folder of files: a second start brings the first
    // one's window to the front and ends.
    const QString programDir = findProgramDir();
    SingleInstance instance(programDir);
    if (!instance.claim()) {
        instance.activateRunning();
        return 0;
    }

    TForm1 Form1(programDir);
    QObject::connect(&instance, &SingleInstance::activationRequested, &Form1, &TForm1::ShowInFront);
    Form1.Form2 = new TForm2(&Form1);
    Form1.Form3 = new TForm3(&Form1, Form1.State.ButtonShown, Form1.ImageList1);
    Form1.ShowAtStart();
    return app.exec();
}
