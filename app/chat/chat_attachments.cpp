// The attachments of the next turn: the pending list and the fixed block of text they put on
// the wire in front of the user's words.

#include "chat/chat_controller.h"

#include <QRandomGenerator>
#include <QStringList>

namespace vellutara {

namespace {

// Lowercase hex digits drawn one by one from the system's secure source, so ids cannot be
// guessed from earlier ones.
QString _hexDigits(int count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString id;
    id.reserve(count);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        id.append(QLatin1Char(kDigits[source->bounded(16)]));
    return id;
}

QString _block(const ChatAttachment& attachment) {
    if (const auto* local = dynamic_cast<const LocalAttachment*>(&attachment)) {
        QString block = QStringLiteral("[File allegato: ") + local->name + QStringLiteral("]\n") +
                        local->text;
        if (local->truncated) {
            block += QStringLiteral("\n[NOTA: testo troncato a %1 di %2 caratteri totali]")
                         .arg(local->text.size())
                         .arg(local->totalChars);
        }
        return block;
    }
    const auto& mail = static_cast<const MailAttachment&>(attachment);
    return QStringLiteral("[Email allegata: \"") + mail.subject +
           QStringLiteral("\"] — se serve leggerne il contenuto usa lo strumento "
                          "vellutara_read_mail con id \"") +
           mail.mailId + QStringLiteral("\".");
}

}  // namespace

QString ChatController::_id() {
    return _hexDigits(16);
}

QString ChatController::_uid() {
    return _hexDigits(12);
}

QString ChatController::_preamble(const QList<ChatAttachmentPtr>& attachments) {
    if (attachments.isEmpty())
        return QString();
    QStringList blocks;
    blocks.reserve(attachments.size());
    for (const ChatAttachmentPtr& attachment : attachments)
        blocks.append(_block(*attachment));
    return blocks.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n---\n\n");
}

ChatState ChatController::addAttachment(ChatAttachmentPtr attachment) {
    QList<ChatAttachmentPtr> attachments = state().attachments;
    attachments.append(std::move(attachment));
    setState(state().copyWith({.attachments = std::move(attachments)}));
    return state();
}

ChatState ChatController::removeAttachment(const QString& id) {
    QList<ChatAttachmentPtr> kept;
    for (const ChatAttachmentPtr& attachment : state().attachments) {
        if (attachment->id != id)
            kept.append(attachment);
    }
    setState(state().copyWith({.attachments = std::move(kept)}));
    return state();
}

}  // namespace vellutara
