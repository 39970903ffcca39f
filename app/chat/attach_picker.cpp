/*
 * Lets the user attach a recent mail from a connected Microsoft 365 account to the chat. Two
 * asynchronous reads, first the accounts and then the chosen account's mails, store their outcome
 * in a few shared fields, and rebuild() then replaces the whole content with whatever content()
 * derives from them. So a change of state has to be written before rebuild() runs. Picking a mail
 * passes an attachment to the chat controller and closes the surrounding dialog, if there is one.
 */
#include "chat/attach_picker.h"

#include "chat/chat_controller.h"
#include "controls/accessible_role.h"
#include "controls/lucide_glyph.h"
#include "controls/tone_text.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "controls/v_menu.h"
#include "controls/v_spinner.h"
#include "core/connettori_api.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"

#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace vellutara {

namespace {

using namespace kit::tree;

// Height hint for a picker that is itself the top-level window and so has no enclosing window to
// take a share of.
constexpr int kFallbackHeight = 320;

QWidget* spinner() {
    auto* busy = new VSpinner(20);
    busy->setAccessibleName(QStringLiteral("Caricamento"));
    return Column{Spacer(), Align(Qt::AlignCenter, busy), Spacer()}.build();
}

// Falls back from the label to the configured email and then to the id, so an entry in the account
// menu still has some text when the first two are empty.
QString accountLabel(const Rec& account) {
    const QString label = account.s("label");
    if (!label.isEmpty())
        return label;
    if (const std::optional<Rec> config = account.o("config")) {
        const QString email = config->s("email");
        if (!email.isEmpty())
            return email;
    }
    return QStringLiteral("Account ") + account.s("id");
}

QString subjectOf(const Rec& mail) {
    const QString subject = mail.s("subject");
    return subject.isEmpty() ? AttachPicker::noSubjectText() : subject;
}

// The sender's name, else the address, else nothing.
QString senderOf(const Rec& mail) {
    const std::optional<Rec> from = mail.o("from");
    // The name and address sit two levels down, under from and then emailAddress; either level may
    // be absent, which gives an empty sender.
    const std::optional<Rec> address = from ? from->o("emailAddress") : std::nullopt;
    if (!address)
        return QString();
    const QString name = address->s("name");
    return name.isEmpty() ? address->s("address") : name;
}

}  // namespace

QString AttachPicker::accountsFailedMessage() {
    return QStringLiteral("Impossibile caricare gli account collegati.");
}

QString AttachPicker::mailFailedMessage() {
    return QStringLiteral("Impossibile caricare la posta.");
}

QString AttachPicker::noAccountMessage() {
    return QStringLiteral(
        "Nessun account Microsoft 365 collegato — vai su Connettori nelle "
        "impostazioni per collegarne uno.");
}

QString AttachPicker::noSubjectText() {
    return QStringLiteral("(nessun oggetto)");
}

AttachPicker::AttachPicker(kit::ProviderContainer& container, QString kind, QWidget* parent)
    : QWidget(parent), container_(container), kind_(std::move(kind)) {
    setAccessibleName(QStringLiteral("Allega una mail"));
    // Each step replaces the whole content, so the column stays a plain layout.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // With neither accounts nor an error stored yet, this first build shows the spinner. It needs
    // layout_ to be in place, and so does loadAccounts(), which starts running within this call.
    rebuild();
    loadAccounts();
}

QSize AttachPicker::sizeHint() const {
    const QWidget* top = window();
    const int height = top != this ? int(top->height() * kHeightShare) : kFallbackHeight;
    return {int(kMaxWidth), height};
}

QCoro::Task<> AttachPicker::loadAccounts() {
    // The coroutine can outlive the widget, since dropping its task does not cancel it. This
    // pointer turns null if the picker is destroyed during the wait.
    const QPointer<AttachPicker> self(this);
    std::optional<std::vector<Rec>> accounts;
    std::vector<std::optional<qint64>> ids;
    try {
        QCoro::Task<std::vector<Rec>> reading =
            container_.read(connettoriApiProvider)->accountMicrosoft365();
        accounts = co_await std::move(reading);
        // Read here, where an id of the wrong kind counts as a failed read.
        for (const Rec& account : *accounts) ids.push_back(account.iN("id"));
    } catch (const std::exception&) {
        // The list may already be assigned when reading an id throws, so it is cleared here to
        // make that case count as a failure too.
        accounts.reset();
    }
    // No member may be touched after the wait until this check has passed. A picker can still
    // exist while its route is already closed, and one outside a dialog has no route and carries
    // on.
    const VDialogRoute* route = self ? VDialogRoute::of(self) : nullptr;
    if (!self || (route && !route->isOpen()))
        co_return;
    if (!accounts) {
        accountsError_ = accountsFailedMessage();
        rebuild();
        co_return;
    }
    accounts_ = std::move(accounts);
    // One account with id 7 goes straight to its mails; two accounts, or a single one without an
    // id, get the menu. No rebuild is needed on the direct path because loadMails() does its own.
    if (accounts_->size() == 1 && ids.front()) {
        chooseAccount(*ids.front());
        co_return;
    }
    rebuild();
}

// Requires chosen_ to be set, which chooseAccount() does just before calling.
QCoro::Task<> AttachPicker::loadMails() {
    const QPointer<AttachPicker> self(this);
    const qint64 account = *chosen_;
    loading_ = true;
    error_.reset();
    // Shows the spinner in place of the account menu while the mails are read.
    rebuild();
    std::optional<std::vector<Rec>> mails;
    try {
        QCoro::Task<std::vector<Rec>> reading =
            container_.read(connettoriApiProvider)->ultimeMail(account, kMailCount);
        mails = co_await std::move(reading);
    } catch (const std::exception&) {
        mails.reset();
    }
    const VDialogRoute* route = self ? VDialogRoute::of(self) : nullptr;
    if (!self || (route && !route->isOpen()))
        co_return;
    if (mails)
        mails_ = std::move(mails);
    else
        error_ = mailFailedMessage();
    loading_ = false;
    rebuild();
}

void AttachPicker::chooseAccount(qint64 id) {
    chosen_ = id;
    loadMails();
}

void AttachPicker::chooseMail(const Rec& mail) {
    const auto found = mail.json().find("id");
    // A missing or null id becomes an empty string, and the mail is still attached.
    const QString mailId =
        found == mail.json().end() || found->is_null() ? QString() : jsonText(*found);
    container_.notifier(chatControllerProvider)
        .addAttachment(
            std::make_shared<MailAttachment>(ChatController::_uid(), mailId, subjectOf(mail)));
    // Runs after the attachment is handed over. Outside a dialog there is nothing to pop and the
    // picker stays as it is.
    if (VDialogRoute* route = VDialogRoute::of(this))
        route->pop();
}

void AttachPicker::rebuild() {
    kit::discardItems(layout_);
    layout_->addWidget(content(), 1);
}

// The first state that holds, in this order: waiting for the accounts, no account, the
// account menu, a failed read, waiting for the mails, the mails.
QWidget* AttachPicker::content() {
    if (!accounts_ && !accountsError_)
        return spinner();
    if (accounts_ && accounts_->empty()) {
        return Column{
            padding(12, 0), Spacer(),
            new ToneText(noAccountMessage(), {.pixelSize = 14,
                                              .colour = tone::muted,
                                              .alignment = Qt::AlignHCenter | Qt::AlignTop}),
            Spacer()}
            .build();
    }
    if (accounts_ && !chosen_)
        return accountMenu();
    // A failed account read leaves accounts_ unset, so it passes both tests above and is reported
    // here, ahead of any mail error.
    const std::optional<QString> failure = accountsError_ ? accountsError_ : error_;
    if (failure && !mails_) {
        return Column{padding(0, 4),
                      new ToneText(*failure, {.pixelSize = 14, .colour = tone::destructive}),
                      Spacer()}
            .build();
    }
    if (loading_ || !mails_)
        return spinner();
    if (mails_->empty()) {
        return Column{padding(0, 4),
                      new ToneText(QStringLiteral("Nessuna mail trovata."),
                                   {.pixelSize = 14, .colour = tone::muted}),
                      Spacer()}
            .build();
    }
    return mailList();
}

QWidget* AttachPicker::accountMenu() {
    std::vector<kit::Node> entries;
    for (const Rec& account : std::as_const(*accounts_)) {
        const std::optional<qint64> id = account.iN("id");
        std::function<void()> onTap;
        // An account without an id is still listed, but its entry gets no tap handler because
        // there is nothing to load mails with.
        if (id)
            onTap = [this, id = *id] {
                chooseAccount(id);
            };
        entries.push_back(new VMenuItem(
            {.label = accountLabel(account), .icon = lucide::kMail, .onTap = std::move(onTap)}));
    }
    QWidget* menu = Column{spacing(2), Column(std::move(entries)), Spacer()}.build();
    menu->setObjectName(QStringLiteral("account"));
    menu->setAccessibleName(QStringLiteral("Account Microsoft 365"));
    setAccessibleRole(menu, QAccessible::List);
    return menu;
}

QWidget* AttachPicker::mailList() {
    auto* list = new kit::LazyList;
    list->setObjectName(QStringLiteral("mails"));
    list->setAccessibleName(QStringLiteral("Mail recenti"));
    setAccessibleRole(list, QAccessible::List);
    list->setFrameShape(QFrame::NoFrame);
    list->viewport()->setAutoFillBackground(false);
    list->setSpacing(2);
    list->setEstimatedRowHeight(52);
    list->setRows(
        {.build = [this](int row) -> QWidget* {
            const Rec& mail = mails_->at(size_t(row));
            const QString sender = senderOf(mail);
            QWidget* from = nullptr;
            if (!sender.isEmpty())
                from =
                    new ToneText(sender, {.pixelSize = 12, .maxLines = 1, .colour = tone::muted});
            auto* item = new VListRow(
                {.leading = new LucideGlyph(lucide::kMail, 16, tone::muted),
                 .title = new ToneText(subjectOf(mail),
                                       {.pixelSize = 14, .weight = QFont::Medium, .maxLines = 1}),
                 .subtitle = from,
                 .onTap = [this, mail] {
                     // The handler holds its own copy of the mail, so a tap does not depend on the
                     // element in mails_.
                     chooseMail(mail);
                 }});
            if (!sender.isEmpty())
                item->setAccessibleDescription(sender);
            return item;
        }},
        int(mails_->size()));
    return list;
}

QCoro::Task<> showAttachPicker(QWidget* context, QString kind) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // The container is captured by reference and must outlive the dialog, whereas kind is copied.
    const VDialogBuilder builder = [&container, kind](VDialogRoute&) -> QWidget* {
        return new VDialogFrame({.title = QStringLiteral("Allega una mail"),
                                 .body = new AttachPicker(container, kind),
                                 .maxWidth = AttachPicker::kMaxWidth});
    };
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(context, builder);
    // Finishes once the dialog does. Its result is ignored because the chosen mail has already
    // reached the chat controller through chooseMail().
    co_await std::move(dialog);
}

}  // namespace vellutara
