/*
 * Presents a proposal to tidy a client's OneDrive folders and lets the user confirm or dismiss it.
 * The payload's proposalType picks the explanation, the confirm label and the condition for
 * confirming; a receipt also needs a site chosen from radios, kept in cantiereId_. refresh() turns
 * that choice, busy_ and id_ into button handlers, and must run after any of them changes. apply()
 * and dismiss() pass their requests to the base class, which runs them.
 */
#include "screens/proposte/onedrive_organization_proposal_panel.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "core/proposte_api.h"
#include "core/scontrini_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "widgets/drive_file_preview.h"

namespace vellutara {

namespace {

using namespace kit::tree;

// The values of proposalType this panel tells apart. They are compared exactly, so they must match
// the payload letter for letter.
const QString kNuovoCantiere = QStringLiteral("nuovo_cantiere");
const QString kDocumento = QStringLiteral("riclassifica_documento");
const QString kScontrino = QStringLiteral("riclassifica_scontrino");
const QString kFuoriPosto = QStringLiteral("cartella_fuori_posto");

ToneText* organizationNote(const QString& text) {
    auto* label = new ToneText(text, {.pixelSize = 14, .colour = tone::muted});
    label->setAccessibleName(text);
    return label;
}

// Treats a key that is present but null like one that is absent.
bool hasPayloadValue(const Rec& payload, const char* key) {
    return payload.has(key) && !payload.raw(key).is_null();
}

}  // namespace

// Builds the buttons, then the optional preview, then the explanation for the type, and calls
// refresh() last, once the buttons and any radios it works on exist.
OnedriveOrganizationProposalPanel::OnedriveOrganizationProposalPanel(
    const AppNotification& notification, std::function<void()> onChanged, QWidget* parent)
    : ProposalPanel(notification, std::move(onChanged), parent) {
    // The text is read only after checking that the value is a string; anything else gives an
    // empty type, which matches none of the four constants and adds no explanation.
    const Json& type = payload_.raw("proposalType");
    type_ =
        type.is_string() ? QString::fromStdString(type.get_ref<const std::string&>()) : QString();

    dismiss_ = new VButton(
        {.label = QStringLiteral("Scarta"), .icon = lucide::kX, .variant = VVariant::outline});
    confirm_ = new VButton({.label = type_ == kFuoriPosto ? QStringLiteral("Rimuovi cartella")
                                                          : QStringLiteral("Conferma"),
                            .icon = lucide::kCheck,
                            .variant = VVariant::primary});
    // The actions are not placed in the layout made below, which holds only the scrolling body.
    actions_ = new DialogActions({dismiss_, confirm_}, true);

    std::vector<kit::Node> body;
    // A file can be located only with both the account and the path, so one without the other
    // shows no preview.
    if (hasPayloadValue(payload_, "accountId") && hasPayloadValue(payload_, "path")) {
        // A missing name falls back to "file" for the preview alone; the sentences below take
        // theirs from payloadText().
        const QString fileName =
            hasPayloadValue(payload_, "fileName") ? payload_.s("fileName") : QStringLiteral("file");
        preview_ = new OnedriveFilePreview(jsonWhole(payload_.raw("accountId")).value_or(0),
                                           payload_.s("path"), fileName);
        body.push_back(preview_);
        body.push_back(Gap(14));
    }
    const QString cartella = payloadText(payload_, "cartellaNome");
    const QString fileName = payloadText(payload_, "fileName");
    if (type_ == kNuovoCantiere) {
        explanation_ = organizationNote(QStringLiteral("Confermando, la commessa \"") + cartella +
                                        QStringLiteral("\" viene censita in anagrafica per ") +
                                        payloadText(payload_, "clienteNome") +
                                        QStringLiteral(" — nessun file viene spostato, la cartella "
                                                       "resta dov'è."));
    } else if (type_ == kDocumento) {
        explanation_ = organizationNote(QStringLiteral("Confermando, \"") + fileName +
                                        QStringLiteral("\" viene spostato dentro la Commessa \"") +
                                        payloadText(payload_, "cantiereSuggeritoNome") +
                                        QStringLiteral("\"."));
    } else if (type_ == kFuoriPosto) {
        // Only the boolean true counts as empty. typeAllowsConfirm() makes the same comparison, so
        // the text that tells the user to sort the folder out by hand goes with a confirm button
        // that has no handler; the two must change together.
        explanation_ = organizationNote(
            payload_.raw("isEmpty") == Json(true)
                ? QStringLiteral("La cartella \"") + cartella +
                      QStringLiteral("\" è vuota — confermando viene spostata nel "
                                     "cestino di OneDrive (recuperabile).")
                : QStringLiteral("La cartella \"") + cartella +
                      QStringLiteral("\" contiene ancora dei file — sistemala a mano da "
                                     "OneDrive, poi scarta questa proposta (non può "
                                     "essere rimossa automaticamente finché non è "
                                     "vuota)."));
    } else if (type_ == kScontrino) {
        auto* question = new ToneText(
            QStringLiteral("A quale commessa appartiene \"") + fileName + QStringLiteral("\"?"),
            {.pixelSize = 14, .weight = QFont::Medium});
        question->setAccessibleName(question->text());
        QList<ProposalRadios::Option> options;
        for (const Rec& site : payload_.l("cantieriDisponibili")) {
            // The site's id travels as text in the option and is read back in the callback: 42
            // becomes "42", is stored in cantiereId_ as 42, and refresh() selects "42" again.
            options.append(
                {QString::number(jsonWhole(site.raw("id")).value_or(0)), site.s("nome")});
        }
        QWidget* choice = nullptr;
        // Without any site no radios are made, so nothing here can set cantiereId_: the receipt
        // cannot be confirmed, only dismissed.
        if (options.isEmpty()) {
            choice =
                organizationNote(QStringLiteral("Nessuna commessa censita per questo cliente."));
        } else {
            sites_ =
                new ProposalRadios(std::nullopt, std::move(options), [this](const QString& value) {
                    // The refresh must follow the assignment, as it is what gives the confirm
                    // button its handler after the first choice.
                    cantiereId_ = value.toLongLong();
                    refresh();
                });
            sites_->setAccessibleName(QStringLiteral("Commessa"));
            choice = sites_;
        }
        explanation_ = Column{question, Gap(6), choice}.build();
    }
    if (explanation_)
        body.push_back(explanation_);

    // The limit is given as a function of the widget, so it can be worked out from the window's
    // height at the time and not from the height during construction.
    auto* scroll = new CappedScroll(Column(body).build(), [](const QWidget& self) {
        return self.window() ? self.window()->height() : 480;
    });
    Column{Flex(1, scroll)}.applyTo(this);
    refresh();
}

QString OnedriveOrganizationProposalPanel::title() const {
    return QStringLiteral("Ordine cartelle OneDrive — ") + payloadText(payload_, "clienteNome");
}

QString OnedriveOrganizationProposalPanel::subtitle() const {
    return proposalMessage(payload_.json());
}

// The part of the confirm condition that depends on the type. A misplaced folder must be empty and
// a receipt must have a site; the rest need nothing more.
bool OnedriveOrganizationProposalPanel::typeAllowsConfirm() const {
    if (type_ == kFuoriPosto)
        return payload_.raw("isEmpty") == Json(true);
    if (type_ == kScontrino)
        return cantiereId_.has_value();
    return true;
}

void OnedriveOrganizationProposalPanel::refresh() {
    // sites_ exists only for a receipt with sites to offer, so the other cases skip the selection.
    if (sites_)
        sites_->setValue(cantiereId_ ? std::optional<QString>(QString::number(*cantiereId_))
                                     : std::nullopt);
    // Without an id there is no proposal to name: dismissing would reach nothing.
    const bool can = !busy_ && id_.has_value();
    dismiss_->setOnPressed(can ? std::function<void()>([this] { dismiss(); }) : nullptr);
    // Dismissing does not depend on the type, so a proposal that cannot be confirmed can still be
    // cleared away.
    confirm_->setOnPressed(can && typeAllowsConfirm() ? std::function<void()>([this] { apply(); })
                                                      : nullptr);
}

QCoro::Task<> OnedriveOrganizationProposalPanel::apply() {
    // Checks again what refresh() checked, since a direct call does not pass through the button.
    if (!id_ || !typeAllowsConfirm())
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    // Only a receipt is given a site; every other type says null.
    const std::optional<qint64> site = type_ == kScontrino ? cantiereId_ : std::nullopt;
    // Copied into a local so that the invalidation below captures a plain bool and does not reach
    // back into the panel.
    const bool receipt = type_ == kScontrino;
    ProposalAction action{
        .request = [api, id, site]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<EsitoOrganizzazione> request = api->applicaOrganizzazione(id, site);
            const EsitoOrganizzazione esito = co_await std::move(request);
            // The service can answer and still refuse. That reply becomes an outcome with ok false
            // and keeps the service's own text if it sent one, whereas errorText below ignores the
            // failure it is given and returns a fixed sentence.
            if (!esito.ok)
                co_return ProposalOutcome{
                    .ok = false,
                    .text =
                        esito.text.value_or(QStringLiteral("Impossibile applicare la proposta."))};
            co_return ProposalOutcome{
                .text = esito.text.value_or(QStringLiteral("Proposta applicata."))};
        },
        .errorText =
            [](const QString&) { return QStringLiteral("Impossibile applicare la proposta."); },
        .invalidate =
            [receipt](kit::ProviderContainer& c) {
                // Done for every type, while the receipts by month are touched only when a receipt
                // was filed.
                c.invalidate(cantieriProvider(std::nullopt));
                // The receipt now belongs to a site: a month already seen shows it there.
                if (receipt)
                    c.invalidate(scontriniMeseProvider);
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// Unlike apply(), this names no provider to invalidate and asks nothing about the type or a chosen
// site. The id is supplied by runDismiss().
QCoro::Task<> OnedriveOrganizationProposalPanel::dismiss() {
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    QCoro::Task<> running = runDismiss(
        [api](qint64 id) { return api->scartaOrganizzazione(id); },
        [](const QString&) { return QStringLiteral("Impossibile scartare la proposta."); });
    co_await std::move(running);
}

}  // namespace vellutara
