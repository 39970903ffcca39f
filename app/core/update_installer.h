#pragma once

// Replaces the install folder this copy runs from with the one a downloaded release archive
// holds: download, digest check, unpacking beside the install folder, and a detached script
// that swaps the folders (restoring the old one if any step fails) once the application has
// quit, then starts the program again. downloadAndInstall (core/update_check.h) drives it.

#include "core/update_check.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

class UpdateInstaller {
public:
    // What is replaced and who is waited for.
    struct Target {
        QString installFolder;  // the folder "Vellutara" holding the program and its marker
        QString program;        // the program's file name in it, started after the swap
        qint64 processId = 0;   // the swap waits until this process has ended
    };

    struct Options {
        int connectTimeoutMs = 10'000;
        int receiveTimeoutMs = 600'000;
        int quitDelayMs = 600;
        bool allowLoopbackHttp = false;
        // Ends the application once the script is running; by default the event loop exits.
        std::function<void()> quit;
    };

    // The install folder of the running program, or nothing when it runs from a build tree:
    // the program's folder counts only when it has the install folder's name and marker.
    static std::optional<Target> running();

    explicit UpdateInstaller(Target target);
    UpdateInstaller(Target target, Options options);

    // See downloadAndInstall. Throws AppError; nothing of the install folder has changed then.
    QCoro::Task<void> install(AppRelease release, std::function<void(double)> onProgress);

    // Unpacks `archive` into the empty folder `folder`, keeping file modes. Entries that would
    // land outside it (absolute, "..", links pointing out) refuse the whole archive: throws
    // AppError, leaving what was written so far for the caller to remove.
    static void unpack(const QString& archive, const QString& folder);

    // Starts the detached script that waits for the target's process, swaps `fresh` in place
    // of the install folder and removes `staging`; false when it could not start.
    static bool startSwap(const Target& target, const QString& fresh, const QString& staging);

private:
    QCoro::Task<void> download(QUrl url, QString path, std::function<void(double)> onProgress);

    Target target_;
    Options options_;
};

}  // namespace vellutara
