#pragma once

// The four ways a read from the stand-in service fails in the fault tables: an error status,
// a dropped connection, a body that is not JSON and an answer that never comes. A suite adds
// them as the rows of its table and turns a row into the rule that makes a read fail so.
//
//   void failedRead_data() { test::addReadFaultRows(); }
//   void failedRead() {
//       QFETCH(service::ControlRule::Action, fault);
//       app.service.addRule(test::failedRead("/api/webchat/profile/passkeys", fault));

#include "test_control.h"

#include <QTest>

Q_DECLARE_METATYPE(vellutara::service::ControlRule::Action)

namespace vellutara::test {

// The client waits this long for an answer that never comes, in suites with a "hung" row.
inline constexpr int kHungReadTimeoutMs = 1000;

// A column "fault" of ControlRule::Action and one row for each way of failing.
inline void addReadFaultRows() {
    using Action = service::ControlRule::Action;
    QTest::addColumn<Action>("fault");
    QTest::newRow("500") << Action::Status;
    QTest::newRow("dropped") << Action::Drop;
    QTest::newRow("malformed") << Action::Malformed;
    QTest::newRow("hung") << Action::Hang;
}

// The next GET of `path` fails as `fault` says. A dropped read counts twice: the client sends
// a dropped GET once more before it gives up.
inline service::ControlRule failedRead(const QByteArray& path, service::ControlRule::Action fault,
                                       std::optional<service::Json> body = std::nullopt) {
    return {.method = "GET",
            .path = path,
            .action = fault,
            .body = std::move(body),
            .times = fault == service::ControlRule::Action::Drop ? 2 : 1};
}

}  // namespace vellutara::test
