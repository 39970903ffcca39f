/*
 * Builds the dialog content in which a drafted mail about an order is loaded, corrected and sent,
 * or dismissed. The constructor sets up the frame and starts load(), whose answer fills the draft
 * members; stato() derives the state from them and showState() rebuilds the content to match.
 * Typing and removing attachments change only these members, and refresh() then decides which
 * buttons can be pressed. send() and dismiss() wrap a service call and hand it to the base class,
 * which handles the busy flag, toasts and closing.
 */
#include "screens/proposte/ordine_fatturazione_panel.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/lucide_icon.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/lucide_icons.h"
#include "core/proposte_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QPainter>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vellutara {

namespace {

using namespace kit::tree;

// The one status in which the draft can be edited; stato() treats any other loaded status as
// already handled.
const QString kPending = QStringLiteral("pending");

class ClipIcon : public QWidget {
public:
    ClipIcon() { setFixedSize(14, 14); }

protected:
    // The colour is looked up at each paint, so a repaint after a theme change picks up the new
    // shade.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintLucide(painter, QRectF(rect()), lucide::kPaperclip, 14,
                    VThemeScope::of(this).mutedForeground);
    }
};

ToneText* sentence(const QString& text, bool destructive = false) {
    auto* label = new ToneText(
        text, {.pixelSize = 14, .colour = destructive ? tone::destructive : tone::muted});
    label->setAccessibleName(text);
    return label;
}

}  // namespace

// The order matters: showState() and refresh() use content_, actions_ and both buttons without
// checking them, so all of these are made first. The body's controller is a child of the panel and
// not of the form, so its text survives when the form is rebuilt.
OrdineFatturazionePanel::OrdineFatturazionePanel(const AppNotification& notification,
                                                 std::function<void()> onChanged, QWidget* parent)
    : ProposalPanel(notification, std::move(onChanged), parent),
      body_(new VTextController({}, this)) {
    dismiss_ = new VButton({.label = QStringLiteral("Scarta"), .variant = VVariant::outline});
    send_ = new VButton({.label = QStringLiteral("Invia al commercialista"),
                         .icon = lucide::kSend,
                         .variant = VVariant::primary});
    actions_ = new DialogActions({dismiss_, send_}, true);
    // Hidden until showState() finds an editable draft, so no action is offered while loading.
    actions_->hide();

    QWidget* inner = Keep(content_, Column{}).build();
    auto* scroll = new CappedScroll(
        inner, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll)}.applyTo(this);

    // A notification without an id names no draft: there is nothing to load.
    if (id_)
        load();
    else
        notFound_ = true;
    // load() has only reached its first wait by now, so this shows the loading sentence, or the
    // not found one when there is no id.
    showState();
}

QString OrdineFatturazionePanel::title() {
    return QStringLiteral("Ordine da girare al commercialista");
}

QString OrdineFatturazionePanel::subtitle() const {
    return proposalMessage(payload_.json()) +
           QStringLiteral(" Puoi modificare la mail prima di inviarla.");
}

// The state is computed, not stored, so it can't drift from the data. A loaded record wins over
// notFound_: with status "pending" it is editable, with "inviata" it is done. Without a record,
// notFound_ tells a failed load from one still running.
OrdineFatturazionePanel::Stato OrdineFatturazionePanel::stato() const {
    if (proposal_)
        return proposal_->s("status") == kPending ? Stato::editable : Stato::done;
    return notFound_ ? Stato::failed : Stato::loading;
}

QString OrdineFatturazionePanel::stateText() const {
    switch (stato()) {
        case Stato::loading:
            return QStringLiteral("Carico la bozza...");
        case Stato::failed:
            return QStringLiteral("Bozza non trovata: potrebbe essere già stata gestita.");
        // proposal_ can be read here without a check because stato() gives done only when a record
        // is loaded.
        case Stato::done:
            return QStringLiteral("Questa proposta è già stata ") +
                   (proposal_->s("status") == QLatin1String("inviata")
                        ? QStringLiteral("inviata")
                        : QStringLiteral("scartata")) +
                   QStringLiteral(".");
        case Stato::editable:
            break;
    }
    return {};
}

// Read from the controller rather than the field, which exists only while the form is shown.
QString OrdineFatturazionePanel::bodyText() const {
    return body_->text();
}

// Runs detached from the constructor, so the panel may be destroyed at either wait. After each
// one, members are reached only through `self`, which turns null with the panel.
QCoro::Task<> OrdineFatturazionePanel::load() {
    const QPointer<OrdineFatturazionePanel> self(this);
    const qint64 id = *id_;
    // The panel is being made: its providers are found once it stands in its dialog.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    kit::ProviderContainer* container = kit::ProviderScope::find(self);
    if (!container) {
        self->notFound_ = true;
        self->showState();
        co_return;
    }
    const auto api = container->read(proposteApiProvider);
    // Stays empty when the request throws, so a failed request ends in the same state as a missing
    // provider scope.
    std::optional<Rec> loaded;
    try {
        QCoro::Task<Rec> request = api->ordine(id);
        loaded = co_await std::move(request);
    } catch (const std::exception&) {
        loaded.reset();
    }
    // An answer after the dialog closed is dropped.
    if (!self || !self->isShownNow())
        co_return;
    if (!loaded) {
        self->notFound_ = true;
    } else {
        self->proposal_ = loaded;
        self->to_ = loaded->s("draft_to");
        self->subject_ = loaded->s("draft_subject");
        self->body_->setText(loaded->s("draft_body"));
        const Json& attachments = loaded->raw("attachments");
        // Anything but an array counts as no attachments, which shows the warning row and keeps
        // the send button disabled.
        self->attachments_ = attachments.is_array() ? attachments : Json::array();
    }
    self->showState();
}

// Builds the editable form from the loaded members. Recipient and subject write each change back
// and call refresh(), because the send button depends on them being filled. It also sets
// attachmentRows_, which fillAttachments() needs, so it must run first.
QWidget* OrdineFatturazionePanel::form() {
    toField_ = new VTextField({.initialValue = to_, .onChanged = [this](const QString& text) {
                                   to_ = text;
                                   refresh();
                               }});
    subjectField_ =
        new VTextField({.initialValue = subject_, .onChanged = [this](const QString& text) {
                            subject_ = text;
                            refresh();
                        }});
    // The draft's texts come from the service, not the keyboard: shown from their start.
    for (VTextField* field : {toField_, subjectField_}) field->controller()->setSelection(0, 0);
    // No change callback here: an empty body doesn't block sending, and send() reads the text from
    // the controller.
    bodyField_ =
        new VTextField({.controller = body_, .maxLines = kBodyLines, .minLines = kBodyLines});
    QWidget* attachments = Keep(attachmentRows_, Column{}).build();
    return Column{
        spacing(12), new LField(QStringLiteral("A"), toField_),
        new LField(QStringLiteral("Oggetto"), subjectField_),
        new LField(QStringLiteral("Testo (la firma viene aggiunta in automatico)"), bodyField_),
        new LField(QStringLiteral("Allegati"), attachments)}
        .build();
}

// Rebuilds all rows from attachments_ instead of patching them, because each remove button holds
// the index it was made with. After removing index 1 from three files, the third moves to index 1
// and its button must say so.
void OrdineFatturazionePanel::fillAttachments() {
    if (!attachmentRows_)
        return;
    // takeAt() hands over the layout item but not its widget, so both are disposed of here;
    // spacing items have no widget. The widget goes through deleteLater() because the click being
    // handled may come from a button inside that very row.
    while (QLayoutItem* item = attachmentRows_->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (attachments_.empty()) {
        auto* warning =
            sentence(QStringLiteral("Nessun allegato: l'ordine deve essere allegato."), true);
        warning->setObjectName(QStringLiteral("nessun-allegato"));
        attachmentRows_->addWidget(warning);
    }
    for (int index = 0; index < int(attachments_.size()); ++index) {
        const QString name = Rec::of(attachments_[size_t(index)]).s("name");
        auto* label = new ToneText(name, {.pixelSize = 14,
                                          .maxLines = 1,
                                          .wrap = QTextOption::NoWrap,
                                          .alignment = Qt::AlignLeft | Qt::AlignVCenter});
        label->setAccessibleName(name);
        // The tooltip names the action; which file it acts on is told alongside.
        auto* remove = new VIconButton({.icon = lucide::kX,
                                        .onPressed = [this, index] { removeAttachment(index); },
                                        .tooltip = QStringLiteral("Togli allegato"),
                                        .size = 28,
                                        .iconSize = 14});
        remove->setAccessibleDescription(name);
        if (busy_)
            remove->setOnPressed({});
        auto* row = new ProposalOutline(12);
        row->setObjectName(QStringLiteral("allegato"));
        Row{padding(10, 2), spacing(8), Align(Qt::AlignVCenter, new ClipIcon),
            Flex(1, Align(Qt::AlignVCenter, label)), remove}
            .applyTo(row);
        attachmentRows_->addWidget(row);
        attachmentRows_->addSpacing(4);
    }
}

// Changes only the local list; the service sees the result when the mail is sent. The busy check
// is needed because refresh() doesn't disable the row buttons while an action runs.
void OrdineFatturazionePanel::removeAttachment(int index) {
    if (busy_ || index < 0 || index >= int(attachments_.size()))
        return;
    attachments_.erase(attachments_.begin() + index);
    fillAttachments();
    // Removing the last attachment must also disable the send button.
    refresh();
}

// Replaces the content with the form or the sentence for the current state. Must be called after
// each change to proposal_ or notFound_, since nothing else updates what is shown.
void OrdineFatturazionePanel::showState() {
    if (shown_) {
        // deleteLater() acts only once control returns to the event loop, so the old content is
        // hidden at once to keep it from showing beside the new.
        shown_->hide();
        shown_->deleteLater();
        shown_ = nullptr;
    }
    // These point into the content just given up for deletion. Null also tells fillAttachments()
    // and outside callers that there is no form.
    toField_ = subjectField_ = bodyField_ = nullptr;
    attachmentRows_ = nullptr;
    const Stato now = stato();
    if (now == Stato::editable) {
        shown_ = form();
        fillAttachments();
    } else {
        shown_ = sentence(stateText(), now == Stato::failed);
        shown_->setObjectName(QStringLiteral("stato-bozza"));
    }
    content_->addWidget(shown_);
    actions_->setVisible(now == Stato::editable);
    refresh();
}

void OrdineFatturazionePanel::refresh() {
    const bool editable = stato() == Stato::editable;
    // A null handler is how a button is switched off here, so each condition is part of choosing
    // the handler.
    dismiss_->setOnPressed(editable && !busy_ && id_ ? std::function<void()>([this] { dismiss(); })
                                                     : nullptr);
    // The body may stay empty; the order itself must go with the mail.
    send_->setOnPressed(editable && !busy_ && id_ && !to_.isEmpty() && !subject_.isEmpty() &&
                                !attachments_.empty()
                            ? std::function<void()>([this] { send(); })
                            : nullptr);
    send_->setLoading(busy_);
}

// Checks only the id and the busy flag; the conditions on recipient, subject and attachments sit
// in refresh(), which arms the button.
QCoro::Task<> OrdineFatturazionePanel::send() {
    if (!id_ || busy_)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    // A copy taken at the press, so edits made while the request runs don't reach the mail being
    // sent.
    MailOrdine mail{
        .to = to_, .subject = subject_, .body = body_->text(), .attachments = attachments_};
    // The request captures values and not the panel, so it can finish after the panel is gone. The
    // captures live in the lambda, which run() keeps in its own frame as part of the action until
    // the request ends.
    ProposalAction action{
        .request = [api, id, mail]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<> request = api->inviaOrdine(id, mail);
            co_await std::move(request);
            co_return ProposalOutcome{.text = QStringLiteral("Mail inviata al commercialista.")};
        },
        .errorText =
            [](const QString&) {
                // The failure's own text is dropped in favour of one fixed sentence.
                return QStringLiteral("Invio non riuscito.");
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// The id and busy checks are left to runDismiss(), which passes the id to the request.
QCoro::Task<> OrdineFatturazionePanel::dismiss() {
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    QCoro::Task<> running =
        runDismiss([api](qint64 id) { return api->scartaOrdine(id); },
                   [](const QString&) { return QStringLiteral("Impossibile scartare."); });
    co_await std::move(running);
}

}  // namespace vellutara
