#include "host_run.h"

#include "main_window.h"

#include <QApplication>

namespace vellutara::host {

void configureApplication(QApplication& application) {
    QCoreApplication::setApplicationName(QStringLiteral("Vellutara"));
    QCoreApplication::setOrganizationName(QString());
    QGuiApplication::setDesktopFileName(QStringLiteral("it.vellutara.desktop"));
    application.setQuitOnLastWindowClosed(true);
}

int run(int argc, char** argv, const RunOptions& options) {
    QApplication application(argc, argv);
    configureApplication(application);
    MainWindow window(options.app);
    if (options.beforeEventLoop)
        options.beforeEventLoop(application, window);
    return application.exec();
}

}  // namespace vellutara::host
