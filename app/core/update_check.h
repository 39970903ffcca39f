#pragma once

// What the start-up update check answers (AppRelease, a newer build offered by the download
// feed) and the seam through which the splash gate asks for it: updateCheckProvider holds the
// check to run, so tests and the update work can put their own in its place.
//
//   const UpdateCheck check = container.read(updateCheckProvider);
//   QCoro::Task<std::optional<AppRelease>> task = check();
//   const std::optional<AppRelease> release = co_await std::move(task);

#include "kit/providers.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellutara {

// An available update.
struct AppRelease {
    QString version;  // to show; may be empty
    QString notes;    // release notes to show; may be empty
    bool mandatory = false;
    QString url;     // the ZIP archive holding the new application bundle
    QString sha256;  // the archive's digest in hexadecimal, any case

    bool operator==(const AppRelease&) const = default;
};

// Answers the newer build, or nothing; it never fails (every error gives nothing).
using UpdateCheck = std::function<QCoro::Task<std::optional<AppRelease>>()>;

// For now the check answers "no update" at once: reading the feed "latest.json" comes with
// the update installer, which replaces this default.
inline const kit::Provider<UpdateCheck> updateCheckProvider(
    [](kit::Ref) -> UpdateCheck {
        return []() -> QCoro::Task<std::optional<AppRelease>> {
            co_return std::nullopt;
        };
    },
    {.keepAlive = true});

}  // namespace vellutara
