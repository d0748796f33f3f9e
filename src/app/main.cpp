// Plyfold: assembles one PDF from pages of several PDFs. The files and folders named on the command
// line are added to the window; a window already open for this user and display takes them over.

#include "app/CPlyfoldApp.h"
#include "app/OpenWith.h"
#include "platform/FileSizeLimit.h"
#include "plyfold_version.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// --help and --version print and end before any window: they work without a display.
bool PrintTextAndEnd(const plyfold::CommandLine& line) {
    if (line.help) {
        std::fputs(line.usage.toLocal8Bit().constData(), stdout);
        return true;
    }
    if (line.version) {
        std::printf("plyfold %s\n", PLYFOLD_VERSION_TEXT);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // A merged file too large for the user's file-size limit is a failed save with its reason.
    plyfold::FailWritesPastFileSizeLimit();
    // Relative names are taken against this process's folder, whichever window opens them.
    const QString workingFolder = QDir::currentPath();
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i) {
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (PrintTextAndEnd(plyfold::ParseCommandLine(rawArguments, workingFolder))) {
        return 0;
    }

    QApplication application(argc, argv);
    // Read again without the options the QApplication took for itself (-platform, -style, ...).
    const plyfold::CommandLine line =
        plyfold::ParseCommandLine(QCoreApplication::arguments(), workingFolder);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "plyfold: %s\n%s", line.error.toLocal8Bit().constData(),
                     line.usage.toLocal8Bit().constData());
        return 2;
    }
    const QString socketName = plyfold::OpenWithSocketName();
    if (plyfold::HandOverToRunningWindow(line.paths, socketName)) {
        return 0;
    }

    plyfold::CPlyfoldApp app;
    if (!app.InitInstance()) {
        return app.ExitInstance();
    }
    app.AcceptHandOvers(socketName);
    app.OpenFiles(line.paths);
    QApplication::exec();
    return app.ExitInstance();
}
