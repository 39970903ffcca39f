#pragma once

// The chat controller of a session signed in on the stand-in service as the office user, over
// the fake platform channels: what the chat suites share. A suite derives from it, starts it
// in init() and ends it in cleanup().

#include "chat/chat_controller.h"
#include "demo_accounts.h"
#include "fake_channels.h"
#include "service_session.h"

#include <QList>
#include <QString>

#include <memory>

namespace vellutara::test {

class ChatSession {
protected:
    std::unique_ptr<FakePlatform> platform_;
    std::unique_ptr<ServiceSession> session_;

    bool startSession() {
        platform_ = std::make_unique<FakePlatform>();
        session_ = std::make_unique<ServiceSession>();
        return session_->signIn(demo::kOfficeEmail);
    }
    void endSession() {
        session_.reset();
        platform_.reset();
    }

    ChatController& chat() { return session_->container->notifier(chatControllerProvider); }
    ChatState state() { return session_->container->read(chatControllerProvider); }

    // The requests the service received whose path passes `matches`, in order.
    template <class Matches>
    QList<service::ReceivedRequest> receivedWhere(Matches matches) const {
        QList<service::ReceivedRequest> found;
        for (const auto& request : session_->service.received()) {
            if (matches(request))
                found << request;
        }
        return found;
    }

    // A stand-in rule that answers `method` on `path` with `status` (and `body` when given).
    static Json statusRule(const char* method, const char* path, int status, Json body = nullptr) {
        Json json{{"method", method}, {"path", path}, {"action", "status"}, {"status", status}};
        if (!body.is_null())
            json["body"] = std::move(body);
        return json;
    }
};

}  // namespace vellutara::test
