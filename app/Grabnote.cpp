// Grabnote: keeps a running record of the texts copied to the clipboard.

#include "app/Grabnote1.h"
#include "app/SingleInstance.h"
#include "core/ProgramDir.h"
#include "dialogs/ErrorBox.h"
#include "platform/PlatformChoice.h"
#include "resources/Icons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <malloc.h>
#include <optional>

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

// What the command line asks that needs no window: --help and --version
// are answered on the standard output, with no display needed. Anything
// else is left to the program (Qt's own options), or ignored.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    const QCommandLineOption help({"h", "help"}, {});
    const QCommandLineOption version({"v", "version"}, {});
    parser.addOptions({help, version});
    parser.parse(arguments);
    if (parser.isSet(version)) {
        std::printf("Grabnote %s\n", GRABNOTE_VERSION);
        return 0;
    }
    if (parser.isSet(help)) {
        std::fputs("Utilisation : grabnote [options]\n"
                   "Garde une trace de tout texte copié dans le presse-papiers : chaque texte "
                   "copié\n"
                   "s'ajoute à un volet modifiable, enregistré dans un fichier texte.\n"
                   "\n"
                   "Options :\n"
                   "  -h, --help     Affiche cette aide.\n"
                   "  -v, --version  Affiche la version du programme.\n"
                   "\n"
                   "Voir aussi : man grabnote\n",
                   stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
#ifdef __GLIBC__
    // The memory a large copy took goes back to the system when the copy
    // goes: every block of 256 KB or more has pages of its own. Otherwise
    // the C library raises that size to the largest block freed so far and
    // keeps the next ones in its heaps, where copies that come and go leave
    // room it cannot give back (ten rounds of a 20 MB copy emptied away
    // left 63 MB more than the first).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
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
    Form1.ShowAtStart();
    return app.exec();
}
