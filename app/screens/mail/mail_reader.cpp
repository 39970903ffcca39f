/*
 * Builds the reading pane for one message, loads its conversation and sends the quick reply. The
 * constructor lays out the action bar, the header and a list that is still empty; the first show
 * starts load(), which fills messages_ and hands over to showConversation() for the cards and
 * showReplyBox() for the reply. The reply's state is split between mode_, sending_ and the text
 * controller, and refreshSend() must run after a change to the last two. The long jobs are
 * coroutines that may outlast the pane, so they keep a QPointer to it and test it after a wait
 * before touching members. Without a message nothing but a hint is built, and the list, scroll
 * area and controller stay null.
 */
#include "screens/mail/mail_reader.h"

#include "controls/accessible_role.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/mail_api.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/animation_driver.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "screens/mail/mail_rows.h"
#include "screens/mail/message_card.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellutara {

using namespace kit::tree;

namespace {

// Lets ordinary code start a coroutine and go on. The task is taken by value, so it lives in this
// coroutine's frame until it has finished, though the callers drop the task returned here.
QCoro::Task<> startReaderTask(QCoro::Task<> task) {
    co_await std::move(task);
}

// A hairline in the border colour across the reader.
class Rule : public QWidget {
public:
    Rule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is read at each paint, so the line follows a change of theme without being
        // told.
        QPainter(this).fillRect(rect(), VThemeScope::of(this).border);
    }
};

// The bordered card around the quick reply.
class ReplyCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.border, 1));
        painter.setBrush(tokens.card);
        // A one pixel pen is centred on the outline, so the rectangle is pulled in by half a pixel
        // on each side: the line then falls on whole pixels and is not cut off at the widget's
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// A button of the action row keeps its whole label; the row scrolls instead.
VButton* fixedWidth(VButton* button) {
    // With the hint as the minimum, the row's layout can't squeeze the button below its label.
    button->setMinimumWidth(button->sizeHint().width());
    return button;
}

// The action row's strip: the row at its whole width (a narrow pane scrolls it sideways) and
// height, as they are now: the phone form's buttons are taller and their labels larger than
// when the row was made.
class ReaderActionStrip final : public QScrollArea {
public:
    // A fixed vertical policy ties the strip's height to sizeHint(), which is the row's own
    // height.
    ReaderActionStrip() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
    }
    // The width may shrink to nothing, so a long row of buttons doesn't force the whole pane to be
    // wide; the height is still kept.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit();
    }
    // QScrollArea filters the events of the widget it holds, so the row's layout requests pass
    // through here. When a button's size changes, the strip asks for a new height and sizes the
    // row again.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            fit();
        }
        return handled;
    }

private:
    // Gives the row the larger of the viewport's width and its own. With a row of 520, a viewport
    // of 300 leaves 220 to scroll, while a viewport of 800 stretches the row to 800 and its spacer
    // takes up the rest.
    void fit() {
        if (QWidget* row = widget())
            row->resize(std::max(viewport()->width(), row->sizeHint().width()),
                        viewport()->height());
    }
};

// Strips the frame and backgrounds from a scroll area so that the pane shows through. The scroll
// area takes ownership of the content.
QScrollArea* bareScroll(QWidget* content, QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() turns this on for the widget it is given, so it has to be turned off after that
    // call.
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace

// The options are kept whole, since the buttons' handlers read the message and the callbacks from
// options_ when they are pressed.
MailReader::MailReader(MailReaderOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setAccessibleName(QStringLiteral("Lettura del messaggio"));
    if (!options_.message) {
        // No load will be started without a message, so the pane must not report that it is
        // loading.
        loading_ = false;
        auto* hint = new ToneText(
            QStringLiteral("Seleziona un messaggio per leggerlo."),
            {.pixelSize = text_size::kBody, .colour = tone::muted, .alignment = Qt::AlignCenter});
        Column{padding(24), Spacer(), hint, Spacer()}.applyTo(this);
        return;
    }
    // Refers into options_, so it is good for the constructor alone; the handlers below capture
    // the reader and not this reference.
    const Rec& message = *options_.message;
    const bool drafts = options_.folder == QStringLiteral("drafts");
    const bool archive = options_.folder == QStringLiteral("archive");

    // The action bar.
    auto small = [](QString label, char32_t icon, std::function<void()> pressed) {
        return fixedWidth(new VButton({.keepLabel = true,
                                       .onPressed = std::move(pressed),
                                       .label = std::move(label),
                                       .icon = icon,
                                       .variant = VVariant::ghost,
                                       .size = VSize::sm}));
    };
    // The folder decides the buttons: the inbox gets reply, reply to all, archive and delete; the
    // archive the same without archive; drafts get edit and delete.
    std::vector<kit::Node> actions;
    if (options_.fullScreen) {
        actions.push_back(small(QStringLiteral("Torna alla posta"), lucide::kArrowLeft, [this] {
            if (options_.onFullScreenOff)
                options_.onFullScreenOff();
        }));
    }
    if (drafts) {
        actions.push_back(small(QStringLiteral("Modifica bozza"), lucide::kPencil, [this] {
            if (options_.onEditDraft)
                options_.onEditDraft(*options_.message);
        }));
    } else {
        actions.push_back(small(QStringLiteral("Rispondi"), lucide::kReply,
                                [this] { setReplyMode(ReplyMode::reply); }));
        actions.push_back(small(QStringLiteral("Rispondi a tutti"), lucide::kReplyAll,
                                [this] { setReplyMode(ReplyMode::replyAll); }));
    }
    if (!drafts && !archive) {
        actions.push_back(small(QStringLiteral("Archivia"), lucide::kArchive, [this] {
            if (options_.onArchive)
                options_.onArchive(*options_.message);
        }));
    }
    // Deleting may have to wait for the user's answer, so the button starts a coroutine instead of
    // calling the callback directly.
    auto* elimina = fixedWidth(new VButton({.keepLabel = true,
                                            .onPressed = [this] { startReaderTask(deleteOpen()); },
                                            .label = QStringLiteral("Elimina"),
                                            .icon = lucide::kTrash2,
                                            .variant = VVariant::ghost,
                                            .size = VSize::sm,
                                            .contentColor = tone::destructive}));
    actions.push_back(elimina);
    // Takes the free width and so pushes the full screen button to the far end when the row is
    // wider than its buttons.
    actions.push_back(Spacer());
    if (!options_.fullScreen) {
        actions.push_back(new VIconButton({.icon = lucide::kExpand,
                                           .onPressed =
                                               [this] {
                                                   if (options_.onFullScreenOn)
                                                       options_.onFullScreenOn();
                                               },
                                           .tooltip = QStringLiteral("Schermo intero"),
                                           .size = 30,
                                           .iconSize = 16}));
    }
    auto* actionRow =
        Named(QStringLiteral("azioni"), Row{padding(12, 6), spacing(4), Row(actions)}).build();
    auto* actionScroll = bareScroll(actionRow, new ReaderActionStrip);
    // bareScroll() has turned this on; here ReaderActionStrip::fit() decides the row's size, so it
    // goes off again.
    actionScroll->setWidgetResizable(false);
    actionScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The buttons keep their labels; a narrow pane scrolls the row sideways instead, by wheel
    // or touch, with no bar taking the row's height.
    actionScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The header.
    QString subject = message.s("subject");
    if (subject.isEmpty())
        subject = QStringLiteral("(nessun oggetto)");
    auto* title = new ToneText(subject, {.pixelSize = 20, .weight = QFont::Bold, .maxLines = 3});
    // A text's name is what it says (the subject, the sender); what it is goes in the
    // description, so a screen reader reads "Preventivo bagno, Oggetto".
    title->setAccessibleDescription(QStringLiteral("Oggetto"));
    const bool hasSender = message.o("from").has_value();
    const QString name = mailSenderName(message);
    const QString address = mailSenderAddress(message);
    // The address gets a line of its own only when the sender has a name that differs from it;
    // otherwise the same text would stand there twice.
    const bool named = hasSender && name != address && !name.isEmpty();
    // The list's avatar for the same sender: the same initials on the same colour.
    auto* avatar = new MailAvatar(hasSender ? mail::senderOf(message) : QString(), kAvatarSide);
    // MailAvatar names itself after its text when it is made, so this name has to be set
    // afterwards to replace it.
    avatar->setAccessibleName(QStringLiteral("Immagine del mittente"));
    auto* senderLine = new ToneText(hasSender ? name : QString(), {.pixelSize = text_size::kBody,
                                                                   .weight = QFont::DemiBold,
                                                                   .maxLines = 1,
                                                                   .wrap = QTextOption::NoWrap});
    senderLine->setAccessibleDescription(QStringLiteral("Mittente"));
    // Stays null for a sender with no separate name.
    ToneText* addressLine = nullptr;
    if (named) {
        addressLine = new ToneText(address, {.pixelSize = text_size::kSmall,
                                             .maxLines = 1,
                                             .colour = tone::muted,
                                             .wrap = QTextOption::NoWrap});
        addressLine->setAccessibleDescription(QStringLiteral("Indirizzo del mittente"));
    }
    auto* date = new ToneText(formatMailDate(message.s("receivedDateTime")),
                              {.pixelSize = text_size::kSmall,
                               .maxLines = 1,
                               .colour = tone::muted,
                               .wrap = QTextOption::NoWrap,
                               .alignment = Qt::AlignRight | Qt::AlignTop});
    count_ = new ToneText(QString(), {.pixelSize = text_size::kSmall,
                                      .maxLines = 1,
                                      .colour = tone::muted,
                                      .wrap = QTextOption::NoWrap,
                                      .alignment = Qt::AlignRight | Qt::AlignTop});
    count_->setAccessibleName(QStringLiteral("Conversazione"));
    // Shown by showConversation() once the conversation turns out to have more than one message.
    count_->hide();

    // The conversation.
    auto* content = new QWidget;
    Keep(list_, Column{padding(16, 12), spacing(12)}).applyTo(content);
    // The stretch stays the last item of the list: it keeps the cards at the top when they don't
    // fill the pane, and showReplyBox() counts on it when it inserts just before the end.
    list_->addStretch(1);
    scroll_ = bareScroll(content, new QScrollArea);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAccessibleName(QStringLiteral("Conversazione"));

    Column{spacing(0),
           actionScroll,
           new Rule,
           Column{padding(16, 14), spacing(10), title,
                  Row{spacing(12), Align(Qt::AlignTop, avatar),
                      Flex(1, Column{spacing(2), senderLine, addressLine}),
                      Align(Qt::AlignTop, Column{spacing(2), date, count_})}},
           new Rule,
           Flex(1, scroll_)}
        .applyTo(this);

    // The controller belongs to the reader and not to the field, so the text exists before the
    // reply box is first built.
    replyText_ = new VTextController(QString(), this);
    // Typed or set by code, the text decides whether "Invia" is offered.
    connect(replyText_, &VTextController::changed, this, [this] { refreshSend(); });
    // Nothing is loaded yet, so this first call puts up the loading line.
    showConversation();
}

void MailReader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The service is reached through the scope above, so reading waits until the reader is in it.
    if (started_ || !options_.message)
        return;
    // Set before the task starts, so hiding and showing the pane again doesn't load the
    // conversation twice.
    started_ = true;
    startReaderTask(load());
}

MailReader::~MailReader() = default;

// Empty when no message is open. The cards are compared with this id through the same jsonText()
// conversion, so that both sides are in the same form.
QString MailReader::openId() const {
    return options_.message ? jsonText(options_.message->raw("id")) : QString();
}

// The cards still alive, in the order of the conversation. The QPointer of a destroyed card turns
// null and is skipped.
std::vector<MessageCard*> MailReader::cards() const {
    std::vector<MessageCard*> out;
    for (const QPointer<MessageCard>& card : cards_) {
        if (card)
            out.push_back(card);
    }
    return out;
}

// Fetches the conversation, or the open message alone when the service returns an empty one, so a
// successful load leaves at least one message. A failure of either request leaves messages_ empty
// and sets error_, which showConversation() turns into the alert.
QCoro::Task<> MailReader::load() {
    const QPointer<MailReader> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container)
        co_return;
    // Holding a share of the service in the coroutine keeps it alive across the waits, even if the
    // reader goes in the meantime.
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    // The account and id are copied because the second request may be made after the reader has
    // been destroyed, when options_ can no longer be read.
    const qint64 account = options_.accountId;
    const QString id = openId();
    std::vector<Rec> thread;
    try {
        QCoro::Task<std::vector<Rec>> request = api->conversazione(account, id);
        thread = co_await std::move(request);
        if (thread.empty()) {
            QCoro::Task<Rec> single = api->messaggio(account, id);
            thread.push_back(co_await std::move(single));
        }
    } catch (const std::exception&) {
        if (self) {
            error_ = true;
            loading_ = false;
            showConversation();
        }
        co_return;
    }
    if (!self)
        co_return;
    // A conversation can mix received and sent messages, so each is judged by its own folder and
    // not by the one the reader was opened from.
    for (Rec& message : thread)
        message = mail::withOwnSender(message, message.s("parentFolderId"), options_.ownAddress);
    messages_ = std::move(thread);
    loading_ = false;
    showConversation();
    // Put off to the next turn of the event loop, when the new cards have had a chance to be laid
    // out. The timer is tied to the reader and is dropped with it.
    if (messages_.size() > 1)
        QTimer::singleShot(0, this, [this] { scrollToOpen(); });
}

// Shows what the state calls for: the loading line, the error alert or the cards. The constructor
// calls it first, then load() once more on success or on failure.
void MailReader::showConversation() {
    if (!list_)
        return;
    // Takes away the line of the previous state; deleting the widget also removes it from the
    // layout, and deleting null does nothing.
    delete state_;
    state_ = nullptr;
    if (messages_.empty()) {
        if (loading_ || error_) {
            const QString said =
                error_ ? QStringLiteral("Non sono riuscito a leggere questo messaggio.")
                       : QStringLiteral("Carico la conversazione...");
            auto* text = new ToneText(said, {.pixelSize = text_size::kBody,
                                             .colour = error_ ? tone::destructive : tone::muted});
            text->setAccessibleDescription(QStringLiteral("Stato della conversazione"));
            state_ = text;
            if (error_) {
                // The failure is an alert of its own, announced as it comes, as a toast is:
                // a reader's user is not looking at the pane.
                state_ = new QWidget;
                setAccessibleRole(state_, QAccessible::AlertMessage);
                state_->setAccessibleName(said);
                Column{text}.applyTo(state_);
            }
            list_->insertWidget(0, state_);
            if (error_) {
                // Sent after the widget has its role and name and sits in the list, so whoever
                // asks about it finds it complete.
                QAccessibleEvent announce(state_, QAccessible::Alert);
                QAccessible::updateAccessibility(&announce);
            }
        }
        return;
    }
    if (messages_.size() > 1) {
        count_->setText(QStringLiteral("Conversazione: %1 messaggi").arg(messages_.size()));
        count_->show();
    }
    const QString open = openId();
    // Cards are made once per message and kept: a card holds its pictures and prepared body.
    if (cards_.empty()) {
        // Cards go in from the front in conversation order and push the stretch down: three
        // messages take places 0 to 2 and the stretch ends up at 3.
        int at = 0;
        for (const Rec& message : messages_) {
            auto* card = new MessageCard({.accountId = options_.accountId,
                                          .message = message,
                                          .selected = jsonText(message.raw("id")) == open});
            list_->insertWidget(at++, card);
            cards_.push_back(card);
        }
    }
    // A reply button pressed during the load has set mode_ but found no messages to show the box
    // under; this call opens it now.
    showReplyBox();
}

// Slides the conversation until the open message's card is at the top, or as near as the scroll
// range allows. It does nothing when no card has that id.
void MailReader::scrollToOpen() {
    const QString open = openId();
    for (MessageCard* card : cards()) {
        if (card->messageId() != open)
            continue;
        QScrollBar* bar = scroll_->verticalScrollBar();
        const int from = bar->value();
        auto* slide = new kit::AnimationController(kScrollMs, this);
        slide->setCurve(QEasingCurve::OutCubic);
        // The target is read at each frame: the list may still be taking its height.
        connect(slide, &kit::AnimationController::valueChanged, bar,
                [bar, slide, from, card = QPointer<MessageCard>(card)] {
                    if (!card)
                        return;
                    // Starting from 0, with the card at 900 and a maximum of 600, the target is
                    // 600, and a curved value of 0.5 puts the bar at 300.
                    const int to = std::min(card->y(), bar->maximum());
                    bar->setValue(from + qRound((to - from) * slide->curvedValue()));
                });
        // The controller removes itself when the slide is over; if the reader goes first, it goes
        // with it as its child.
        connect(slide, &kit::AnimationController::completed, slide, &QObject::deleteLater);
        slide->forward();
        return;
    }
}

// Choosing none closes the box but leaves the text in the controller, so cancelling, or switching
// between the two kinds of reply, loses nothing typed.
void MailReader::setReplyMode(ReplyMode mode) {
    if (!options_.message)
        return;
    mode_ = mode;
    showReplyBox();
}

// Brings the reply box in line with mode_. The box is built the first time it is needed and
// afterwards hidden, shown and given the right placeholder, so the field and its contents stay the
// same.
void MailReader::showReplyBox() {
    if (!list_)
        return;
    if (mode_ == ReplyMode::none || messages_.empty()) {
        if (replyBox_)
            replyBox_->hide();
        return;
    }
    const QString placeholder = mode_ == ReplyMode::replyAll ? QStringLiteral("Rispondi a tutti...")
                                                             : QStringLiteral("Rispondi...");
    if (!replyBox_) {
        replyField_ = new VTextField({.controller = replyText_,
                                      .placeholder = placeholder,
                                      .autofocus = true,
                                      .maxLines = 6,
                                      .minLines = 4});
        replyField_->setAccessibleLabel(QStringLiteral("Risposta"));
        auto* annulla = new VButton({.onPressed = [this] { setReplyMode(ReplyMode::none); },
                                     .label = QStringLiteral("Annulla"),
                                     .variant = VVariant::ghost,
                                     .size = VSize::sm});
        invia_ = new VButton(
            {.label = QStringLiteral("Invia"), .variant = VVariant::primary, .size = VSize::sm});
        replyBox_ = new ReplyCard;
        replyBox_->setAccessibleName(QStringLiteral("Risposta rapida"));
        Column{padding(12), spacing(10), replyField_, Row{spacing(8), Spacer(), annulla, invia_}}
            .applyTo(replyBox_);
        // The last item is the stretch, so one before the end is right after the last card: with
        // three cards the count is 4 and the box goes to place 3.
        list_->insertWidget(list_->count() - 1, replyBox_);
    } else {
        replyField_->setPlaceholder(placeholder);
    }
    replyBox_->show();
    // A new send button has no handler yet, and a text kept from before may already be ready to
    // send.
    refreshSend();
    // The box follows the last card, often below the fold: bring it up to where it is typed in.
    QTimer::singleShot(0, this, [this] {
        // The box may have been cancelled again before the timer fires, so it is checked once
        // more.
        if (replyBox_ && replyBox_->isVisible())
            scroll_->ensureWidgetVisible(replyBox_, 0, 12);
    });
    if (replyField_->focusNode())
        replyField_->focusNode()->requestFocus();
}

// Derives the send button from sending_ and the text. Until the box has been built there is no
// button, though the text may already change.
void MailReader::refreshSend() {
    if (!invia_)
        return;
    invia_->setLoading(sending_);
    const bool ready = !sending_ && !replyText_->text().trimmed().isEmpty();
    // While a reply is on its way, or when the text is nothing but spaces, the button gets an
    // empty handler, so a press can't start reply().
    invia_->setOnPressed(ready ? std::function<void()>([this] { startReaderTask(reply()); })
                               : std::function<void()>());
}

// Sends the text as a reply to the open message. On success the box is closed and emptied; on
// failure the mode and text are left as they were, so the user can press send again.
QCoro::Task<> MailReader::reply() {
    const QPointer<MailReader> self(this);
    kit::ProviderContainer* container = kit::ProviderScope::find(this);
    if (!container || sending_)
        co_return;
    const std::shared_ptr<const MailApi> api = container->read(mailApiProvider);
    // Raised before the request and shown at once, so a second press finds either no handler or
    // the test above.
    sending_ = true;
    refreshSend();
    try {
        QCoro::Task<> request = api->rispondi(options_.accountId, openId(), replyText_->text(),
                                              mode_ == ReplyMode::replyAll);
        co_await std::move(request);
        if (self) {
            toast(this, QStringLiteral("Risposta inviata."));
            // The mode is reset before showReplyBox() runs, since that is what makes it hide the
            // box.
            mode_ = ReplyMode::none;
            replyText_->clear();
            showReplyBox();
        }
    } catch (const std::exception&) {
        if (self)
            toast(this, QStringLiteral("Invio risposta non riuscito."), {.error = true});
    }
    // Reached after success and failure alike, so the button comes back in both cases.
    if (self) {
        sending_ = false;
        refreshSend();
    }
}

QCoro::Task<> MailReader::deleteOpen() {
    const QPointer<MailReader> self(this);
    // A copy in the coroutine's frame stays good while the dialog is open and while the callback
    // runs, whatever becomes of the reader. A message must be open here, which holds because the
    // delete button isn't built without one.
    const Rec message = *options_.message;
    // Out of the bin a message is gone for good, so the user says so first.
    if (options_.folder == QStringLiteral("deleteditems")) {
        QCoro::Task<bool> asking = showVConfirm(
            this, QStringLiteral("Elimina definitivamente"),
            QStringLiteral(
                "Il messaggio verrà eliminato per sempre e non potrà essere recuperato."),
            QStringLiteral("Eliminare definitivamente?"), {.destructive = true});
        // The reader may have gone while the question was open, so a yes counts only if it is
        // still there.
        if (!co_await std::move(asking) || !self)
            co_return;
    }
    // The reader deletes nothing itself: the mailbox's callback does it, and without a callback
    // the press has no effect.
    if (options_.onDelete)
        options_.onDelete(message);
}

}  // namespace vellutara
