#pragma once

// The client of the service's Microsoft 365 mail endpoints that the send kit needs: the user's
// mailboxes, a mailbox's signature, address-book suggestions, a client's extra addresses and
// sending one message with its attachments. Beside it the two text functions the kit and the
// mailbox's compose window share: reading a typed recipient list and scaling a signature down.
//
//   const auto api = kit::ProviderScope::of(this).read(mailApiProvider);
//   const std::vector<MailAccount> accounts = co_await api->accounts();
//   co_await api->invia(accounts.front().id, {.to = parseAddresses(a_->text()), ...});

#include "kit/providers.h"
#include "models/preventivo_in_elenco.h"
#include "models/rec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace vellutara {

// One connected Microsoft 365 mailbox.
struct MailAccount {
    qint64 id = 0;
    QString label;
    QString email;

    // How a mailbox is named on screen: its label, else its address.
    QString displayName() const { return label.isEmpty() ? email : label; }
    bool operator==(const MailAccount&) const = default;
};

// One address-book suggestion.
struct ContactSuggestion {
    QString email;
    QString name;
    bool operator==(const ContactSuggestion&) const = default;
};

// A file travelling with a message: what every module that mails a document hands over.
struct MailAttachmentRecord {
    QByteArray bytes;
    // The name the recipient sees.
    QString name;
    // The MIME type ("application/pdf").
    QString type;
};

// One message to send.
struct MailMessage {
    QStringList to;
    QStringList cc;
    // The hidden copies.
    QStringList bcc;
    QString subject;
    QString body;
    // "HTML" or "Text".
    QString bodyType = QStringLiteral("Text");
    std::vector<MailAttachmentRecord> attachments;
};

// One folder's counts as the mailbox keeps them.
struct MailFolderCount {
    QString id;
    qint64 unread = 0;
    qint64 total = 0;
    bool operator==(const MailFolderCount&) const = default;
};

// Every operation sends one request through the ApiClient that `apiClientProvider` holds at the
// time of the call; a failed request raises its ApiError, an answer of the wrong shape a
// DataError. Nothing is caught here and nothing is kept.
class MailApi {
public:
    explicit MailApi(kit::Ref ref) : ref_(std::move(ref)) {}

    // In the service's order. A list answer whose element lacks a numeric "id", or holds a
    // "config" that is not an object, is a DataError.
    QCoro::Task<std::vector<MailAccount>> accounts() const;
    // HTML or plain text; empty when the mailbox has none.
    QCoro::Task<QString> signature(qint64 accountId) const;
    QCoro::Task<std::vector<ContactSuggestion>> contatti(qint64 accountId, QString search) const;
    // A client's extra addresses, in the service's order.
    QCoro::Task<QStringList> emailsCliente(qint64 clienteId) const;
    // Completes once the service has taken the message; its answer is not read.
    QCoro::Task<> invia(qint64 accountId, MailMessage message) const;

    // Stores the signature as given; an empty text leaves the mailbox without one.
    QCoro::Task<> salvaFirma(qint64 accountId, QString signature) const;
    // The mailbox's own unread and total counts of each folder, whatever list is loaded.
    QCoro::Task<std::vector<MailFolderCount>> cartelle(qint64 accountId) const;

    // What the mailbox page reads and changes.
    // One page of a folder's messages, in the service's order; an empty search is not sent. A
    // message whose "from" or "body" is not an object (or "from"'s "emailAddress"), or whose
    // recipients are not lists of objects, is a DataError, here as in conversazione and
    // messaggio.
    QCoro::Task<std::vector<Rec>> elenco(qint64 accountId, QString folder, QString search, int top,
                                         int skip) const;
    // Whether the mailbox sorts its inbox into focused and other mail.
    QCoro::Task<bool> mailSplit(qint64 accountId) const;
    // The service's importance records of the mailbox ("mailId", "importanza").
    QCoro::Task<std::vector<Rec>> importanza(qint64 accountId) const;
    // Into the deleted items; out of them, for good.
    QCoro::Task<> elimina(qint64 accountId, QString messageId) const;
    QCoro::Task<> archivia(qint64 accountId, QString messageId) const;

    // What the mail reader reads of one message, by its Graph id as listed.
    // The messages of the conversation `messageId` belongs to, in the service's order; empty
    // when the service knows of none.
    QCoro::Task<std::vector<Rec>> conversazione(qint64 accountId, QString messageId) const;
    QCoro::Task<Rec> messaggio(qint64 accountId, QString messageId) const;
    // The attachment records ("id", "name", "size", "isInline", "contentId"), without bytes.
    QCoro::Task<std::vector<Rec>> allegati(qint64 accountId, QString messageId) const;
    // One inline part: "contentType" and "contentBytes" (base64).
    QCoro::Task<Rec> allegatoInline(qint64 accountId, QString messageId,
                                    QString attachmentId) const;
    QCoro::Task<QByteArray> scaricaAllegato(qint64 accountId, QString messageId,
                                            QString attachmentId, QString name) const;
    QCoro::Task<> rispondi(qint64 accountId, QString messageId, QString comment,
                           bool replyAll) const;

    // The request body of invia: "cc" and "bcc" only when they hold addresses, "attachments"
    // always, the bytes in padded standard base64.
    static Json sendBody(const MailMessage& message);

    // The mailbox's compose window sends the payload it built itself: its keys and their
    // presence differ from invia's.
    QCoro::Task<> inviaPayload(qint64 accountId, Json payload) const;
    QCoro::Task<> creaBozza(qint64 accountId, Json payload) const;
    QCoro::Task<> aggiornaBozza(qint64 accountId, QString draftId, Json payload) const;
    QCoro::Task<> inviaBozza(qint64 accountId, QString draftId) const;
    // A view-only link to a drive file for the given recipients; the link's address.
    QCoro::Task<QString> linkCondivisione(Json request) const;
    // The quotes and the sales invoices a message may carry as PDF, as the service lists them;
    // one without a whole "id" is a DataError.
    QCoro::Task<std::vector<PreventivoInElenco>> preventiviAllegabili() const;
    QCoro::Task<std::vector<Rec>> fattureAllegabili() const;
    // The PDF of a quote ("preventivo") or a sales invoice ("fattura"), ready to attach; its type
    // is "application/pdf" when the service names none.
    QCoro::Task<MailAttachmentRecord> documentoPdf(QString kind, qint64 id) const;

private:
    kit::Ref ref_;
};

// The one MailApi, kept for the process.
extern const kit::Provider<std::shared_ptr<const MailApi>> mailApiProvider;

// The addresses of a typed recipient list: split at every ";" and ",", trimmed, empty pieces
// left out, order and repeats kept. Nothing is validated.
QStringList parseAddresses(const QString& text);

// A mailbox signature scaled for the composer: every font size becomes 11pt, and width and
// height attributes and pixel lengths shrink to 78 %. A length that cannot be read is left as
// it was.
QString shrinkSignatureHtml(const QString& html);

// The test of mail texts: a tag anywhere makes a text HTML.
bool looksLikeHtml(const QString& text);

// A message's preview as a person reads it, on one line: a preview that came as markup (a tag or
// a character reference) turned to its text, white space made single spaces.
QString readablePreview(const QString& preview);

}  // namespace vellutara
