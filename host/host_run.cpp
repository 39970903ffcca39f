#include "host_run.h"

#include "main_window.h"

#include "kit/pdf_pool.h"
#include "kit/stall_watch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace vellutara::host {

namespace {

constexpr int kPdfGraceAtQuitMs = 500;
// A print the person started is waited for this long after the window has gone: long enough
// for a long document at the printer's resolution, not forever for one stuck behind a
// document the library never finishes.
constexpr int kPrintGraceAtQuitMs = 120'000;

// On standard error, for whoever switched the watch on: every task over the threshold, then
// the longest of all.
void reportStalls() {
    for (const kit::Stall& stall : kit::StallWatch::stalls())
        std::fprintf(stderr, "stall %s\n", qPrintable(stall.summary()));
    if (const std::optional<kit::Stall> longest = kit::StallWatch::longest())
        std::fprintf(stderr, "longest task %s\n", qPrintable(longest->summary()));
}

}  // namespace

QStringList qtTranslationFolders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

bool installQtTranslations(QCoreApplication& application, const QStringList& folders) {
    auto translator = std::make_unique<QTranslator>(&application);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_it"), folder))
            return QCoreApplication::installTranslator(translator.release());
    }
    return false;
}

void configureApplication(QApplication& application) {
    QCoreApplication::setApplicationName(QStringLiteral("Vellutara"));
    QCoreApplication::setOrganizationName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("it.vellutara.desktop"));
    application.setQuitOnLastWindowClosed(true);
    // The file panels, the text fields' menus and Qt's message boxes are Qt's, not the App's.
    installQtTranslations(application);
}

int run(int argc, char** argv, const RunOptions& options) {
    kit::WatchedApplication application(argc, argv);
    configureApplication(application);
    if (const std::optional<double> threshold = kit::StallWatch::thresholdFromEnvironment()) {
        kit::StallWatch::start(*threshold);
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { reportStalls(); });
    }
    int code = 0;
    {
        MainWindow window(options.app);
        if (options.beforeEventLoop)
            options.beforeEventLoop(application, window);
        code = application.exec();
    }
    // The window is gone and every document view with it; a print the person started goes on
    // to its last sheet. A document the PDF library is still reading after that and a short
    // grace may never end (the library has no way to stop it): the process ends without
    // unwinding, rather than wait for it or tear down the library under its feet.
    kit::PrintInFlight::waitForPrints(kPrintGraceAtQuitMs);
    if (!kit::pdfPool().waitForDone(kPdfGraceAtQuitMs)) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    return code;
}

}  // namespace vellutara::host
