#pragma once

// The reading pane of the mailbox: the open message's subject and sender, its whole
// conversation as message cards, and a quick reply typed in place. Archiving, deleting, full
// screen and editing a draft go back to the mailbox through the callbacks.
//
//   auto* reader = new MailReader({.accountId = 3, .message = open, .folder = "inbox",
//                                  .onArchive = [this](const Rec& m) { archivia(m); }, ...});
//
// The mailbox makes a new reader for each message it opens.

#include "models/rec.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace vellutara {

class MessageCard;
class ToneText;
class VButton;
class VIconButton;
class VTextController;
class VTextField;

struct MailReaderOptions {
    qint64 accountId = 0;
    // The message as the mailbox listed it; none shows the invitation to pick one.
    std::optional<Rec> message;
    // The id of the folder it was listed in ("inbox", "drafts", "deleteditems", ...).
    QString folder;
    bool fullScreen = false;
    std::function<void()> onFullScreenOn;
    std::function<void()> onFullScreenOff;
    std::function<void(const Rec&)> onEditDraft;
    std::function<void(const Rec&)> onArchive;
    // In "deleteditems" the reader has already asked, since deleting there is for good.
    std::function<void(const Rec&)> onDelete;
    // The mailbox's address: the sender of the user's own messages that name none.
    QString ownAddress;
};

enum class ReplyMode { none, reply, replyAll };

class MailReader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSide = 42;
    static constexpr int kScrollMs = 250;

    explicit MailReader(MailReaderOptions options, QWidget* parent = nullptr);
    ~MailReader() override;

    bool isLoading() const { return loading_; }
    bool hasError() const { return error_; }
    const std::vector<Rec>& messages() const { return messages_; }
    std::vector<MessageCard*> cards() const;
    ReplyMode replyMode() const { return mode_; }
    bool isSending() const { return sending_; }
    QScrollArea* conversation() const { return scroll_; }
    VTextController* replyText() const { return replyText_; }
    VTextField* replyField() const { return replyField_; }
    VButton* sendButton() const { return invia_; }

    void setReplyMode(ReplyMode mode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> reply();
    QCoro::Task<> deleteOpen();
    void showConversation();
    void showReplyBox();
    void scrollToOpen();
    void refreshSend();
    QString openId() const;

    MailReaderOptions options_;
    std::vector<Rec> messages_;
    bool loading_ = true;
    bool error_ = false;
    ReplyMode mode_ = ReplyMode::none;
    bool sending_ = false;
    bool started_ = false;
    // Each message's card, built once.
    std::vector<QPointer<MessageCard>> cards_;

    ToneText* count_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* state_ = nullptr;
    QWidget* replyBox_ = nullptr;
    VTextController* replyText_ = nullptr;
    VTextField* replyField_ = nullptr;
    VButton* invia_ = nullptr;
};

}  // namespace vellutara
