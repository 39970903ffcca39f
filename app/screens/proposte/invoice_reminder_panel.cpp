/*
 * Fills a MailComposer from the notification's payload and gives it the whole panel. Sending and
 * going back both end in closing the module panel, and the composer is offered no attachments.
 */
#include "screens/proposte/invoice_reminder_panel.h"

#include "kit/layout_builder.h"
#include "layout/module_scaffold.h"
#include "models/rec.h"
#include "widgets/mail_composer.h"

namespace vellutara {

namespace {

using namespace kit::tree;

// Returns a reference in both cases, to the argument or to one shared empty object, so the result
// must not outlive the payload passed in.
const Json& objectOr(const Json& payload) {
    static const Json empty = Json::object();
    return payload.is_object() ? payload : empty;
}

}  // namespace

InvoiceReminderPanel::InvoiceReminderPanel(const AppNotification& notification, QWidget* parent)
    : QWidget(parent) {
    const Rec payload = Rec::of(notification.payload.json());
    // A missing address becomes an empty recipient field, but clienteEmail below becomes nullopt,
    // so the composer can tell no address from a blank one.
    const QString email = payload.has("clienteEmail") ? payload.s("clienteEmail") : QString();
    const auto close = [this] {
        ModulePanel::close(this);
    };
    composer_ = new MailComposer(
        {.to = email,
         .subject = payload.s("suggestedEmailSubject"),
         .body = payload.s("suggestedEmailBody"),
         .clienteId = jsonWhole(payload.raw("clienteId")),
         .clienteEmail = email.isEmpty() ? std::nullopt : std::optional<QString>(email),
         .loadAttachments = []() -> QCoro::Task<std::vector<MailAttachmentRecord>> {
             co_return std::vector<MailAttachmentRecord>{};
         },
         .onSent = close,
         .onBack = close,
         .successMessage = QStringLiteral("Promemoria inviato."),
         .ready = true,
         .title = titleFor(payload.json())});
    composer_->setObjectName(QStringLiteral("promemoria-pagamento"));
    Column{Flex(1, composer_)}.applyTo(this);
}

// Static and open to any Json: a payload that is not an object is read as an empty one.
QString InvoiceReminderPanel::titleFor(const Json& payload) {
    return QStringLiteral("Promemoria pagamento — ") + Rec::of(objectOr(payload)).s("clienteNome");
}

}  // namespace vellutara
