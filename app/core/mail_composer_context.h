#pragma once

// The mail composer's side of the assistant's screen protocol: what a composer implements to
// be described to the assistant and filled in by its action "mail.fill", and the screen
// context it registers while it is on screen.

#include "core/screen_context.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vellutara {

// The texts that one "mail.fill" puts in the message being written.
struct MailFill {
    std::optional<QString> a;
    std::optional<QString> cc;
    std::optional<QString> ccn;
    std::optional<QString> oggetto;
    std::optional<QString> testo;

    // The operands of a "mail.fill" action; an operand that is not text is left out, an empty
    // text is kept (it empties its field). Any other action gives nothing.
    static std::optional<MailFill> of(const Json& action);
};

// Implemented by the mail composer. The action never sends: the user presses Invia.
class MailComposerAssistant {
public:
    virtual ~MailComposerAssistant() = default;

    virtual QString assistantTitle() const = 0;
    // The message being written, as the assistant is shown it.
    virtual Json assistantState() const = 0;
    virtual QString assistantInstructions() const = 0;
    // Puts what `fill` holds in the message and names what it filled, in order; nothing when
    // the composer has left the screen.
    virtual QStringList fill(const MailFill& fill) = 0;
};

// "mail-composer": there is one composer context at a time, the one opened last.
QString mailComposerContextId();

// The composer's context: "mail.fill" fills the composer and reports "Ho compilato: " with
// the names it gave, joined by ", ", and "."; any other action, or nothing filled, reports
// nothing. The composer keeps the registration as a member, so it never outlives it, and
// registers once its fields exist, at the end of its constructor:
//
//   assistant_ = ScreenCtxRegistration(mailComposerContext(*this));
ScreenCtx mailComposerContext(MailComposerAssistant& composer);

}  // namespace vellutara
