#include "host_run.h"

#include "main_window.h"

#include "kit/stall_watch.h"

#include <QApplication>

#include <cstdio>
#include <optional>

namespace vellutara::host {

namespace {

// On standard error, for whoever switched the watch on: every task over the threshold, then
// the longest of all.
void reportStalls() {
    for (const kit::Stall& stall : kit::StallWatch::stalls())
        std::fprintf(stderr, "stall %s\n", qPrintable(stall.summary()));
    if (const std::optional<kit::Stall> longest = kit::StallWatch::longest())
        std::fprintf(stderr, "longest task %s\n", qPrintable(longest->summary()));
}

}  // namespace

void configureApplication(QApplication& application) {
    QCoreApplication::setApplicationName(QStringLiteral("Vellutara"));
    QCoreApplication::setOrganizationName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("it.vellutara.desktop"));
    application.setQuitOnLastWindowClosed(true);
}

int run(int argc, char** argv, const RunOptions& options) {
    kit::WatchedApplication application(argc, argv);
    configureApplication(application);
    if (const std::optional<double> threshold = kit::StallWatch::thresholdFromEnvironment()) {
        kit::StallWatch::start(*threshold);
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { reportStalls(); });
    }
    MainWindow window(options.app);
    if (options.beforeEventLoop)
        options.beforeEventLoop(application, window);
    return application.exec();
}

}  // namespace vellutara::host
