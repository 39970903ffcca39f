#pragma once

// What the suites of the drive dialogs share: a themed window of a given size under a signed-in
// session's client, where a dialog opens and is waited on, and the demo user's drive accounts
// on the stand-in service with the requests they received.

#include "controls/v_dialog.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "service_session.h"
#include "shots.h"
#include "test_control.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

namespace vellutara::test {

// From opening a dialog to its content standing in place.
inline constexpr int kDialogOpenedMs =
    3 * kit::AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs;

struct SessionWindow {
    VThemeScope scope;
    Backdrop* page = new Backdrop;

    SessionWindow(ServiceSession& session, const VTokens& tokens, QSize size);
    // Moves the manual animation clock on and lets what it started happen.
    void advance(int ms);
    // Waits, turning the event loop, until `done`.
    bool waitFor(const std::function<bool()>& done);
    VDialogRoute* route() const;
};

// Links the demo user's drive accounts: 3 on OneDrive and 7 on Google Drive, each or none.
void linkDemoDrives(ServiceSession& session, bool oneDrive, bool google);
// The requests the service received for `path` (raw), with `method` when one is given.
QList<service::ReceivedRequest> receivedAt(const ServiceSession& session, const QString& path,
                                           const QString& method = {});
// The next `method` request for `path` is answered with `status`.
void failNext(ServiceSession& session, const QString& path, int status, const char* method = "GET");

}  // namespace vellutara::test
