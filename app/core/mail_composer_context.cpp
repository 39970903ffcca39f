/*
 * Turns a JSON action into texts for the mail composer and wraps the composer as a screen context.
 * The context's apply reads the action with MailFill::of, hands the result to the composer's fill
 * and builds its report from the names that come back. Title and instructions are read once, when
 * the context is built; the state is asked of the composer at each call.
 */
#include "core/mail_composer_context.h"

#include <nlohmann/json.hpp>

namespace vellutara {

namespace {

std::optional<QString> textOperand(const Json& action, const char* key) {
    const auto found = action.find(key);
    if (found == action.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get_ref<const std::string&>());
}

}  // namespace

std::optional<MailFill> MailFill::of(const Json& action) {
    if (!action.is_object())
        return std::nullopt;
    const auto name = action.find("action");
    // The type test must come before get_ref, which throws when the value is not a string.
    if (name == action.end() || !name->is_string() ||
        name->get_ref<const std::string&>() != "mail.fill") {
        return std::nullopt;
    }
    return MailFill{.a = textOperand(action, "a"),
                    .cc = textOperand(action, "cc"),
                    .ccn = textOperand(action, "ccn"),
                    .oggetto = textOperand(action, "oggetto"),
                    .testo = textOperand(action, "testo")};
}

QString mailComposerContextId() {
    return QStringLiteral("mail-composer");
}

ScreenCtx mailComposerContext(MailComposerAssistant& composer) {
    // Both lambdas hold the composer by reference, so neither may run once it is destroyed.
    return ScreenCtx{.id = mailComposerContextId(),
                     .title = composer.assistantTitle(),
                     .state = [&composer] { return composer.assistantState(); },
                     .instructions = composer.assistantInstructions(),
                     .apply = [&composer](const Json& action) -> std::optional<QString> {
                         const auto fill = MailFill::of(action);
                         if (!fill)
                             return std::nullopt;
                         const QStringList filled = composer.fill(*fill);
                         // Two names such as "X" and "Y" are reported as "Ho compilato: X, Y."
                         if (filled.isEmpty())
                             return std::nullopt;
                         return QStringLiteral("Ho compilato: ") +
                                filled.join(QStringLiteral(", ")) + QLatin1Char('.');
                     }};
}

}  // namespace vellutara
