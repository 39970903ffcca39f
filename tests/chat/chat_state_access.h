#pragma once

// Puts a chat state in place directly, for suites and benchmarks that draw a given
// conversation without playing it through the service.

#include "chat/chat_controller.h"

namespace vellutara::test {

namespace detail {
// The controller's own way of publishing a state, reached through a derived class's name.
struct ChatStateAccess : ChatController {
    static void set(ChatController& chat, ChatState state) {
        (chat.*(&ChatStateAccess::setState))(std::move(state));
    }
};
}  // namespace detail

inline void setChatState(ChatController& chat, ChatState state) {
    detail::ChatStateAccess::set(chat, std::move(state));
}

}  // namespace vellutara::test
