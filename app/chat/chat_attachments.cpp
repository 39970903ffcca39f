// The attachments of the next turn: files read to text by the service one after the other,
// the pending list, and the fixed block of text they put on the wire in front of the user's
// words.

#include "chat/chat_attachments.h"

#include "core/chat_api.h"
#include "models/app_error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <exception>

namespace vellutara {

namespace {

// Lowercase hex digits drawn one by one from the system's secure source, so ids cannot be
// guessed from earlier ones.
QString _hexDigits(int count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString id;
    id.reserve(count);
    QRandomGenerator* source = QRandomGenerator::system();
    for (int i = 0; i < count; ++i) id.append(QLatin1Char(kDigits[source->bounded(16)]));
    return id;
}

QString _block(const ChatAttachment& attachment) {
    if (const auto* local = dynamic_cast<const LocalAttachment*>(&attachment)) {
        QString block =
            QStringLiteral("[File allegato: ") + local->name + QStringLiteral("]\n") + local->text;
        if (local->truncated) {
            block += QStringLiteral("\n[NOTA: testo troncato a %1 di %2 caratteri totali]")
                         .arg(local->text.size())
                         .arg(local->totalChars);
        }
        return block;
    }
    const auto& mail = static_cast<const MailAttachment&>(attachment);
    return QStringLiteral("[Email allegata: \"") + mail.subject +
           QStringLiteral(
               "\"] — se serve leggerne il contenuto usa lo strumento "
               "vellutara_read_mail con id \"") +
           mail.mailId + QStringLiteral("\".");
}

QString _readFailed() {
    return QStringLiteral("Lettura del file fallita.");
}

QString _failureLine(const QString& name, const QString& reason) {
    return name + QStringLiteral(": ") + reason;
}

// The chip of a file the service has read, or why it was refused.
struct ReadAnswer {
    ChatAttachmentPtr attachment;
    QString reason;
};

ReadAnswer _readAnswer(const Json& answer) {
    if (!answer.is_object())
        return {nullptr, _readFailed()};
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto error = answer.find("error");
        if (error == answer.end() || error->is_null())
            return {nullptr, _readFailed()};
        return {nullptr, jsonText(*error)};
    }
    const auto text = [&answer](const char* key) {
        const auto found = answer.find(key);
        return found == answer.end() || found->is_null() ? QString() : jsonText(*found);
    };
    const auto truncated = answer.find("truncated");
    const auto total = answer.find("totalChars");
    return {std::make_shared<LocalAttachment>(
                ChatController::_id(), text("name"), text("text"),
                truncated != answer.end() && truncated->is_boolean() && truncated->get<bool>(),
                total == answer.end() ? 0 : jsonWhole(*total).value_or(0)),
            QString()};
}

}  // namespace

QString uploadTooLargeReason() {
    return QStringLiteral("File troppo grande: il limite è di %1 MB.")
        .arg(kMaxUploadBytes / (1024 * 1024));
}

QString uploadUnreadableReason() {
    return QStringLiteral("Impossibile leggere il file.");
}

LocalUpload readLocalUpload(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (info.size() > kMaxUploadBytes)
        return {std::nullopt, _failureLine(name, uploadTooLargeReason())};
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {std::nullopt, _failureLine(name, uploadUnreadableReason())};
    // One byte more than allowed tells a file that grew since it was measured.
    QByteArray bytes = file.read(kMaxUploadBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, _failureLine(name, uploadUnreadableReason())};
    if (bytes.size() > kMaxUploadBytes)
        return {std::nullopt, _failureLine(name, uploadTooLargeReason())};
    return {ChatUploadFile{std::move(bytes), name}, QString()};
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<> ChatController::uploadLocal(QList<ChatUploadFile> files, QStringList unread) {
    const kit::Ref self = ref();
    // A new chat meanwhile drops the pending attachments; what this upload reads later belongs
    // to the conversation it was started in, so it stops there.
    const int chat = newChatCount_;
    setState(state().copyWith({.uploading = true, .uploadError = std::nullopt}));
    QStringList failures = std::move(unread);
    for (const ChatUploadFile& file : std::as_const(files)) {
        if (file.bytes.size() > kMaxUploadBytes) {
            failures.append(_failureLine(file.name, uploadTooLargeReason()));
            continue;
        }
        Json answer;
        std::optional<QString> requestFailure;
        try {
            QCoro::Task<Json> reading = api()->allega(file.name, file.bytes.toBase64());
            answer = co_await std::move(reading);
        } catch (const AppError& error) {
            requestFailure = error.message();
        } catch (const std::exception&) {
            requestFailure = _readFailed();
        }
        if (!self.mounted())
            co_return;
        if (newChatCount_ != chat)
            break;
        if (requestFailure) {
            failures.append(_failureLine(file.name, *requestFailure));
            continue;
        }
        ReadAnswer read = _readAnswer(answer);
        if (read.attachment)
            addAttachment(std::move(read.attachment));
        else
            failures.append(_failureLine(file.name, read.reason));
    }
    if (newChatCount_ != chat) {
        setState(state().copyWith({.uploading = false}));
        co_return;
    }
    setState(state().copyWith({
        .uploading = false,
        .uploadError = failures.isEmpty()
                           ? std::optional<QString>()
                           : std::optional<QString>(failures.join(QStringLiteral(" — "))),
    }));
}
#pragma GCC diagnostic pop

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
    for (const ChatAttachmentPtr& attachment : attachments) blocks.append(_block(*attachment));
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
