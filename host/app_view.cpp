#include "app_view.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

namespace vellutara::host {

AppSource AppSource::library(QString path) {
    AppSource source;
    source.libraryPath_ = std::move(path);
    return source;
}

AppSource AppSource::entryPoint(VellutaraAppMain entry) {
    AppSource source;
    source.entry_ = entry;
    return source;
}

AppView::AppView(const AppSource& source, QWidget* parent) : QWidget(parent), plugins_(this) {
    if (source.entry()) {
        entry_ = source.entry();
    } else {
        const QString path =
            source.libraryPath().isEmpty() ? defaultLibraryPath() : source.libraryPath();
        library_.setFileName(path);
        // The App's widgets and their code live as long as the process.
        library_.setLoadHints(QLibrary::PreventUnloadHint);
        if (!QFileInfo::exists(path)) {
            // QLibrary would report only the last of the name variants it tried.
            loadError_ = QStringLiteral("Cannot load library %1: no such file").arg(path);
        } else if (!library_.load()) {
            loadError_ = library_.errorString();
        } else {
            entry_ = reinterpret_cast<VellutaraAppMain>(library_.resolve(kVellutaraAppEntry));
            if (!entry_) {
                loadError_ = QStringLiteral("%1 has no entry point %2")
                                 .arg(path, QString::fromLatin1(kVellutaraAppEntry));
            }
        }
    }
    // Queued, so the window has registered every plug-in by the time the App asks for one,
    // and a failure ends an event loop that is already running.
    QMetaObject::invokeMethod(this, &AppView::startApp, Qt::QueuedConnection);
}

AppView::~AppView() {
    // The App's widgets go while the channels they may still talk to exist.
    while (!children().isEmpty()) delete children().constLast();
}

QString AppView::defaultLibraryPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libApp.so");
}

void AppView::startApp() {
    if (!entry_) {
        fail(loadError_);
        return;
    }
    context_ = VellutaraHostContext{kVellutaraHostAbi, this, &plugins_};
    int status = 0;
    try {
        status = entry_(&context_);
    } catch (const std::exception& error) {
        const QString what = QString::fromUtf8(error.what());
        fail(QStringLiteral("the App's entry point threw: %1").arg(what));
        return;
    } catch (...) {
        fail(QStringLiteral("the App's entry point threw"));
        return;
    }
    if (status != 0) {
        fail(QStringLiteral("the App's entry point ended with status %1").arg(status));
        return;
    }
    emit appStarted();
}

void AppView::fail(const QString& reason) {
    std::fprintf(stderr, "vellutara: %s\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    emit appFailed(reason);
    QCoreApplication::exit(1);
}

}  // namespace vellutara::host
