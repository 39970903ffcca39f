#pragma once

// The assistant's view of the open screen: the screens that describe themselves (ScreenCtx),
// the context block put before each chat turn, and the carrying out of the action blocks of
// the assistant's answers on the open screen.

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>

namespace vellutara {

using Json = nlohmann::ordered_json;

// A screen with assistant actions of its own: what the assistant is told about it and the
// handler of its actions (every action whose name does not begin with "ui.").
struct ScreenCtx {
    // At most one context with a given id is registered.
    QString id;
    // The screen's name as told to the assistant.
    QString title;
    // The screen's state now, asked for each chat turn. Absent or failing: {}.
    std::function<Json()> state;
    // What the assistant may do on this screen and how (the screen's own action blocks).
    QString instructions;
    // Carries out one action object and reports it, or gives nothing. May throw: the rest of
    // that action block is then dropped.
    std::function<std::optional<QString>(const Json& action)> apply;
};

// The stack of registered screen contexts, one for the process, used on the UI thread.
class ScreenContext {
public:
    // Removes every context with the same id, then puts `ctx` on top.
    static void registerContext(ScreenCtx ctx);
    // Removes every context with that id.
    static void unregister(const QString& id);
    // The context registered last, or nothing.
    static std::optional<ScreenCtx> top();

    // The block describing the open screen to put before the user's message: the top
    // context and the labelled controls on screen. The empty text when there is neither.
    static QString preamble();

    // Carries out the action blocks of a complete answer in order: "ui." actions on the
    // labelled controls, others through the top context. Gives the reports of the actions
    // carried out. A malformed block is skipped whole; a failing action drops the rest of its
    // block. Never throws.
    static QStringList apply(const QString& answer);

    // The user's message without the context block, for display.
    static QString stripContext(const QString& message);
    // The answer with its action blocks replaced by a confirmation, for display.
    static QString stripActions(const QString& answer);
};

// A screen's registration of its context, for as long as the handle lives: a member of the
// screen. It unregisters by id, so it also takes away a newer context of the same id.
//
//   MailComposer::MailComposer(...) : assistant_(mailComposerContext(*this)) {}
class ScreenCtxRegistration {
public:
    ScreenCtxRegistration() = default;
    explicit ScreenCtxRegistration(ScreenCtx ctx);
    ~ScreenCtxRegistration();

    ScreenCtxRegistration(ScreenCtxRegistration&& other) noexcept;
    ScreenCtxRegistration& operator=(ScreenCtxRegistration&& other) noexcept;
    ScreenCtxRegistration(const ScreenCtxRegistration&) = delete;
    ScreenCtxRegistration& operator=(const ScreenCtxRegistration&) = delete;

    bool isRegistered() const { return id_.has_value(); }
    // Unregisters now.
    void reset();

private:
    std::optional<QString> id_;
};

}  // namespace vellutara
