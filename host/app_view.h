#pragma once

// The widget the App builds its whole interface in. It loads the App library and runs the
// App's entry point on the next turn of the event loop, once every plug-in has registered.

#include "kit/app_entry.h"
#include "kit/platform_channels.h"

#include <QLibrary>
#include <QString>
#include <QWidget>

namespace vellutara::host {

// Where the view finds the App's entry point: by default libApp.so beside the executable.
class AppSource {
public:
    AppSource() = default;
    static AppSource library(QString path);
    // The entry point itself, with no library to load.
    static AppSource entryPoint(VellutaraAppMain entry);

    // Empty when the library is the one beside the executable.
    const QString& libraryPath() const { return libraryPath_; }
    VellutaraAppMain entry() const { return entry_; }

private:
    QString libraryPath_;
    VellutaraAppMain entry_ = nullptr;
};

class AppView : public QWidget {
    Q_OBJECT
public:
    explicit AppView(const AppSource& source = {}, QWidget* parent = nullptr);
    ~AppView() override;

    // The host's channels; the plug-ins publish here before the App starts.
    platform::PluginRegistry& plugins() { return plugins_; }

    // QCoreApplication::applicationDirPath() + "/libApp.so".
    static QString defaultLibraryPath();

Q_SIGNALS:
    void appStarted();
    // The App could not start. The reason has gone to stderr and the event loop ends with
    // status 1.
    void appFailed(const QString& reason);

private:
    void startApp();
    void fail(const QString& reason);

    platform::PluginRegistry plugins_;
    QLibrary library_;
    VellutaraAppMain entry_ = nullptr;
    QString loadError_;
    VellutaraHostContext context_{};
};

}  // namespace vellutara::host
