#pragma once

// The e-mail form with which a module sends what it produced (an invoice, a quote, a sheet):
// the caller gives the first recipients, subject and body and how to load the attachments; the
// user picks the sending mailbox when there are several, adjusts To, Cc, Ccn, subject and body,
// sees the mailbox signature under the body and presses Invia. While on screen the form is
// described to the assistant, which may fill it in with "mail.fill" but never sends.
//
//   auto* composer = new MailComposer({.to = cliente.email().value_or(QString()),
//                                      .subject = QStringLiteral("Fattura 12/2026"),
//                                      .loadAttachments = [this] { return allegati(); },
//                                      .onSent = [this] { chiudi(); },
//                                      .onBack = [this] { indietro(); },
//                                      .successMessage = QStringLiteral("Fattura inviata."),
//                                      .attachmentLabels = {QStringLiteral("Fattura 12.pdf")},
//                                      .title = QStringLiteral("Invia per email")});
//
// It needs a bounded height: the body takes what the other rows leave.

#include "core/mail_api.h"
#include "core/mail_composer_context.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class ClienteEmailPicker;
class PhoneObserver;
class RecipientInput;
class SafeHtmlView;
class VButton;
class VFocusNode;
class VSelect;
class VTextController;
class VTextField;

struct MailComposerOptions {
    // Comma-separated; may be empty.
    QString to;
    QString subject;
    QString body;
    // The client the message is about: its address picker is offered.
    std::optional<qint64> clienteId;
    std::optional<QString> clienteEmail;
    // Called once per send, when Invia is pressed; may give no files.
    std::function<QCoro::Task<std::vector<MailAttachmentRecord>>()> loadAttachments;
    // After the service took the message. The composer stays busy: the caller closes it.
    std::function<void()> onSent;
    // The Chiudi button.
    std::function<void()> onBack;
    QString successMessage;
    // The caller's own condition for sending (its document is loaded).
    bool ready = true;
    // The attachments' names: chips under the body, and what the assistant is told.
    QStringList attachmentLabels;
    // Shown at the top of the form; the composer takes it over.
    QWidget* header = nullptr;
    QString title;
};

class MailComposer : public QWidget, public MailComposerAssistant {
    Q_OBJECT
public:
    static constexpr int kLabelColumn = 64;
    static constexpr int kRowGap = 8;
    static constexpr int kBodyMinLines = 4;
    static constexpr int kAssistantBodyLimit = 4000;
    static constexpr int kChipMaxWidth = 320;
    static constexpr int kSelectMaxWidth = 220;
    // The Cc and Ccn rows open and close over this long.
    static constexpr int kRowMotionMs = 220;

    explicit MailComposer(MailComposerOptions options, QWidget* parent = nullptr);
    ~MailComposer() override;

    void setReady(bool ready);
    void setAttachmentLabels(QStringList labels);

    // What is shown and typed now.
    const std::vector<MailAccount>& accounts() const { return accounts_; }
    std::optional<MailAccount> account() const { return account_; }
    QString signature() const { return signature_; }
    bool showsCc() const { return showCc_; }
    bool showsCcn() const { return showCcn_; }
    bool isSending() const { return sending_; }
    bool canSend() const;

    VTextController* to() const { return to_; }
    VTextController* cc() const { return cc_; }
    VTextController* ccn() const { return ccn_; }
    VTextController* subject() const { return subject_; }
    VTextController* body() const { return body_; }
    VButton* sendButton() const { return send_; }
    VButton* closeButton() const { return close_; }
    VButton* ccToggle() const { return ccToggle_; }
    VButton* ccnToggle() const { return ccnToggle_; }
    VButton* bothToggle() const { return bothToggle_; }
    RecipientInput* toInput() const { return toInput_; }
    // The mailbox select on show (the header's on desktop, the "Da" row's on phones), if any.
    VSelect* accountSelect() const;
    SafeHtmlView* signatureView() const { return signatureView_; }
    // The account select of the header (desktop widths).
    VSelect* headerSelect() const { return headerSelect_; }
    QWidget* signaturePlain() const { return signaturePlain_; }
    // Under a signature too long to lay out whole, whose start alone is on show.
    static QString signatureCutNotice() {
        return QStringLiteral(
            "La firma è troppo lunga: qui ne è mostrato solo l'inizio, il messaggio la porta per "
            "intero.");
    }
    QList<QWidget*> chips() const { return chips_; }
    // The Cc and Ccn rows as they stand, opening and closing included.
    QWidget* ccRow() const { return ccRow_; }
    QWidget* ccnRow() const { return ccnRow_; }

    // The message as Invia sends it now: the body and its type.
    std::pair<QString, QString> outgoingBody() const;

    // MailComposerAssistant
    QString assistantTitle() const override;
    Json assistantState() const override;
    QString assistantInstructions() const override;
    QStringList fill(const MailFill& fill) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> init();
    void chooseAccount(qint64 id);
    QCoro::Task<> loadSignature(qint64 accountId);
    QCoro::Task<> send();
    void setShowCc(bool show);
    void setShowCcn(bool show);
    void refresh();
    void rebuildChips();
    void refreshSignature();
    QWidget* row(const QString& label, QWidget* control);

    MailComposerOptions options_;
    std::vector<MailAccount> accounts_;
    std::optional<MailAccount> account_;
    QString signature_;
    bool showCc_ = false;
    bool showCcn_ = false;
    bool sending_ = false;
    bool started_ = false;

    VTextController* to_;
    VTextController* cc_;
    VTextController* ccn_;
    VTextController* subject_;
    VTextController* body_;
    VFocusNode* bodyFocus_;
    PhoneObserver* phone_;

    VButton* close_ = nullptr;
    VButton* send_ = nullptr;
    VButton* ccToggle_ = nullptr;
    VButton* ccnToggle_ = nullptr;
    VButton* bothToggle_ = nullptr;
    VSelect* headerSelect_ = nullptr;
    VSelect* phoneSelect_ = nullptr;
    QWidget* phoneSelectRow_ = nullptr;
    QWidget* headerPicker_ = nullptr;
    QWidget* phonePicker_ = nullptr;
    RecipientInput* toInput_ = nullptr;
    RecipientInput* ccInput_ = nullptr;
    RecipientInput* ccnInput_ = nullptr;
    QWidget* ccRow_ = nullptr;
    QWidget* ccnRow_ = nullptr;
    SafeHtmlView* signatureView_ = nullptr;
    QWidget* signaturePaper_ = nullptr;
    QWidget* signaturePlain_ = nullptr;
    QWidget* signatureCut_ = nullptr;
    QWidget* chipLine_ = nullptr;
    QList<QWidget*> chips_;
    QList<ClienteEmailPicker*> pickers_;

    ScreenCtxRegistration assistant_;
};

}  // namespace vellutara
