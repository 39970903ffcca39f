#pragma once

// The compose window of the mailbox: one e-mail from one connected Microsoft 365 mailbox,
// either new (optionally with a first recipient) or a draft of that mailbox continued. The
// mailbox draws the header above it ("Chiudi", "Salva come bozza", "Invia"), calls send,
// saveDraft and requestClose, and enables its buttons from the status the window publishes.
// Files attached to one message may total kMailSendLimitBytes; drive files that do not fit
// travel as view-only share links made for the message's recipients.
//
//   auto* compose = new Compose({.accountId = account.id,
//                                .to = QStringLiteral("mario.rossi@esempio.it"),
//                                .onDone = [this](const QString& folder) { mostra(folder); },
//                                .onClose = [this] { chiudiCompose(); },
//                                .onStatus = [this](const ComposeStatus& s) { header(s); }});

#include "core/mail_api.h"
#include "models/rec.h"
#include "widgets/drive_attach_picker.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vellutara {

class RecipientInput;
class SafeHtmlView;
class VButton;
class VFocusNode;
class VPopover;
class VTextController;
class VTextField;

// What the mailbox header reads: "Invia" needs canSend, the other two neither flag.
struct ComposeStatus {
    bool canSend = false;
    bool saving = false;
    bool sending = false;
    bool operator==(const ComposeStatus&) const = default;
};

struct ComposeOptions {
    qint64 accountId = 0;
    // The draft to continue; absent for a new message.
    std::optional<QString> draftId;
    // The first text of the To field.
    QString to;
    // With "sentitems" after a sent message, "drafts" after a saved draft.
    std::function<void(const QString& folderId)> onDone;
    std::function<void()> onClose;
    // Every change of the status, and its first value once shown.
    std::function<void(const ComposeStatus&)> onStatus;
};

class Compose : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 74;
    static constexpr int kRowHeight = 36;
    static constexpr int kRowGap = 8;
    static constexpr int kBccMotionMs = 220;
    static constexpr int kBodyMinLines = 4;
    static constexpr int kSignatureGap = 16;
    static constexpr double kSignatureTextSize = 14.7;
    static constexpr int kLinkChipMaxText = 200;
    static constexpr int kFileChipMaxText = 180;
    static constexpr double kDocMenuWidth = 360.0;
    static constexpr double kDocMenuMaxHeight = 288.0;

    explicit Compose(ComposeOptions options, QWidget* parent = nullptr);
    ~Compose() override;

    // The header's operations.
    QCoro::Task<> send();
    QCoro::Task<> saveDraft();
    // "Chiudi": at once when nothing was typed, else after the user agrees to lose it.
    QCoro::Task<> requestClose();
    // True when nothing was typed, or when the user agrees to lose it.
    QCoro::Task<bool> mayDropTyped();

    // The attachment row's operations.
    QCoro::Task<> pickFiles();
    QCoro::Task<> pickFromDrive();
    QCoro::Task<> attachDoc(QString kind, qint64 id, QString numero);
    void removeFile(int index);
    void removeLink(int index);
    void setShowBcc(bool show);

    ComposeStatus status() const;
    bool isDraft() const { return options_.draftId.has_value(); }
    bool isLoading() const { return loading_; }
    bool isAttaching() const { return attaching_; }
    bool showsBcc() const { return showBcc_; }
    // Something typed or attached since the window opened (or since the draft loaded).
    bool hasTypedContent() const;
    const QString& signature() const { return sig_; }
    const QList<MailAttachmentRecord>& files() const { return files_; }
    const QList<DriveAttachLink>& links() const { return links_; }
    qint64 usedBytes() const;
    const std::vector<PreventivoInElenco>& preventivi() const { return preventivi_; }
    const std::vector<Rec>& fatture() const { return fatture_; }

    VTextController* to() const { return to_; }
    VTextController* cc() const { return cc_; }
    VTextController* bcc() const { return bcc_; }
    VTextController* subject() const { return subject_; }
    VTextController* body() const { return body_; }
    VButton* bccToggle() const { return bccToggle_; }
    QWidget* bccRow() const { return bccRow_; }
    QWidget* attachmentRow() const { return attachRow_; }
    QWidget* signaturePreview() const;
    VPopover* documentMenu() const { return docMenu_; }
    QList<QWidget*> chips() const { return chips_; }

    // The message texts, as pure functions of what the window holds.
    struct Body {
        QString body;
        QString bodyType;
    };
    // "&", "<" and ">" escaped, quotes left alone.
    static QString escapeHtml(QString text);
    // The list of shared files appended to the body; each entry a (name, url) pair.
    static QString linksHtml(const QList<QPair<QString, QString>>& shared);
    static Body finalBody(bool draft, const QString& body, const QString& draftBodyType,
                          const QString& signature, const QString& linksHtml);
    // "cc" always, "bcc" only with addresses, the subject as typed.
    static Json payload(const QString& to, const QString& cc, const QString& bcc,
                        const QString& subject, const Body& body);
    // One entry per file, the bytes in padded standard base64.
    static Json attachmentsJson(const QList<MailAttachmentRecord>& files);
    // To, then Cc, then Ccn, each address once, in the order first met.
    static QStringList linkRecipients(const QString& to, const QString& cc, const QString& bcc);
    static QString refusedFilesMessage(int refused);
    // After the drive picker returned `files` files and `links` links (together more than 0).
    static QString driveAddedMessage(int files, int links);

Q_SIGNALS:
    void statusChanged(const vellutara::ComposeStatus& status);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> init();
    QCoro::Task<bool> resolveLinks();
    QWidget* row(const QString& label, QWidget* control);
    QWidget* buildDocumentMenu(std::function<void()> close);
    void takeSnapshot();
    void refresh();
    void rebuildChips();
    void refreshSignature();

    ComposeOptions options_;
    bool started_ = false;
    bool showBcc_ = false;
    QList<DriveAttachLink> links_;
    QString linksHtml_;
    QString draftBodyType_ = QStringLiteral("Text");
    QString sig_;
    QList<MailAttachmentRecord> files_;
    std::vector<PreventivoInElenco> preventivi_;
    std::vector<Rec> fatture_;
    bool attaching_ = false;
    bool sending_ = false;
    bool saving_ = false;
    bool loading_ = false;
    std::optional<ComposeStatus> published_;
    // The form as it stood when it was opened or loaded: what counts as typed is a change
    // from it.
    QStringList snapshot_;

    VTextController* to_;
    VTextController* cc_;
    VTextController* bcc_;
    VTextController* subject_;
    VTextController* body_;
    VFocusNode* bodyFocus_;

    QWidget* spinnerBox_ = nullptr;
    QWidget* form_ = nullptr;
    RecipientInput* toInput_ = nullptr;
    RecipientInput* ccInput_ = nullptr;
    RecipientInput* bccInput_ = nullptr;
    VButton* bccToggle_ = nullptr;
    QWidget* bccRow_ = nullptr;
    SafeHtmlView* signatureView_ = nullptr;
    QWidget* signaturePaper_ = nullptr;
    QWidget* signaturePlain_ = nullptr;
    // Under a signature too long to lay out whole: only its start is on show.
    QWidget* signatureCut_ = nullptr;
    QWidget* attachRow_ = nullptr;
    VButton* docButton_ = nullptr;
    VPopover* docMenu_ = nullptr;
    QWidget* chipLine_ = nullptr;
    QWidget* chipScroll_ = nullptr;
    QList<QWidget*> chips_;
};

}  // namespace vellutara

Q_DECLARE_METATYPE(vellutara::ComposeStatus)
