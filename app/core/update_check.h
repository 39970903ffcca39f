#pragma once

// The self-update seen from the screens: what the download feed offers (AppRelease), the
// start-up check that reads it, the download and installation of the new build, and the
// download page in the browser. The splash gate asks through updateCheckProvider, so tests
// can put their own check in its place.
//
//   const std::optional<AppRelease> release = co_await checkForUpdate();
//   if (release && canInstallUpdate())
//       co_await downloadAndInstall(*release, [](double fraction) { ... });

#include "kit/providers.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

// An available update.
struct AppRelease {
    QString version;  // to show; may be empty
    QString notes;    // release notes to show; may be empty
    bool mandatory = false;
    QString url;     // the ZIP archive holding the new install folder
    QString sha256;  // the archive's digest in hexadecimal, any case

    bool operator==(const AppRelease&) const = default;
};

// Where and how the feed is read. The defaults are the build's settings; tests point it at
// a local feed, which is why plain http to a loopback address can be allowed here.
struct UpdateFeedSettings {
    QUrl url;                 // the feed "latest.json"
    QString platform;         // the feed's key of this build, "linux" on Linux
    double runningBuild = 5;  // a feed build above it is newer
    int connectTimeoutMs = 5'000;
    int receiveTimeoutMs = 6'000;
    bool allowLoopbackHttp = false;

    static UpdateFeedSettings fromBuild();
};

// Answers the newer build the feed offers, or nothing; it never fails.
QCoro::Task<std::optional<AppRelease>> checkForUpdate();

// Loads the TLS layer (its plug-in and the crypto library's set-up), which the process's first
// https request would otherwise do on the calling thread: some 30 to 50 ms held on the UI
// thread during the splash. Safe on any thread; the layer locks its own set-up.
void prepareSecureTransport();
QCoro::Task<std::optional<AppRelease>> checkForUpdate(UpdateFeedSettings feed);

// Reads an already fetched feed ("{}" for an empty body): the newer build, or nothing.
std::optional<AppRelease> releaseFromFeed(const QByteArray& body, const UpdateFeedSettings& feed);

// True when this copy runs from an install folder it can replace; a build run from its build
// tree can only point the user at the download page.
bool canInstallUpdate();

// Downloads the release, checks its digest, unpacks it beside the install folder, leaves the
// swap to a script that runs once the application has quit, and quits the application.
// `onProgress` gets the downloaded fraction (0..1) whenever the size is known. Throws AppError
// on failure; nothing of the install has changed then.
QCoro::Task<void> downloadAndInstall(AppRelease release, std::function<void(double)> onProgress);

// Asks the system to open the release's archive address in the browser; only https addresses
// are opened.
void openDownloadPage(const AppRelease& release);

// The https address (or, when allowed, plain http to loopback) the feed may send us to.
bool isAllowedUpdateUrl(const QUrl& url, bool allowLoopbackHttp = false);

// Answers the newer build, or nothing; it never fails (every error gives nothing).
using UpdateCheck = std::function<QCoro::Task<std::optional<AppRelease>>()>;

inline const kit::Provider<UpdateCheck> updateCheckProvider(
    [](kit::Ref) -> UpdateCheck {
        return []() -> QCoro::Task<std::optional<AppRelease>> {
            return checkForUpdate();
        };
    },
    {.keepAlive = true});

}  // namespace vellutara
