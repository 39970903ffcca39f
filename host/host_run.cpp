#include "host_run.h"

#include "main_window.h"

#include "kit/stall_watch.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <memory>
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
    MainWindow window(options.app);
    if (options.beforeEventLoop)
        options.beforeEventLoop(application, window);
    return application.exec();
}

}  // namespace vellutara::host
