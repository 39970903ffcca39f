/*
 * Shows a proposal about a client's data in one of two modes, fixed in the constructor by whether
 * the payload carries discrepancies. Creation mode lists the proposed fields and confirms through
 * apply(); discrepancy mode offers a group of radios per field and confirms through resolve().
 * Choices are collected in resolutions_, and refresh() derives from it, busy_ and id_ what the
 * radios show and which buttons have a handler. The three actions hand a request, an error text
 * and an invalidation to run() or runDismiss() of the base class.
 */
#include "screens/proposte/cliente_anagrafica_proposal_panel.h"

#include "controls/common_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_compat.h"
#include "controls/v_dialog.h"
#include "core/anagrafiche_api.h"
#include "core/lucide_icons.h"
#include "core/proposte_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"

#include <QHash>

namespace vellutara {

namespace {

using namespace kit::tree;

// errorFor() looks for this text anywhere inside a failure message, so it must match the wording
// the service uses.
const QString kConflictMarker = QStringLiteral("cliente_conflict");

ToneText* anagraficaNote(const QString& text) {
    auto* label = new ToneText(text, {.pixelSize = 14, .colour = tone::muted});
    label->setAccessibleName(text);
    return label;
}

// The name the service gave the client it created or updated, for the toast.
QString nomeOf(const Cliente& cliente) {
    return cliente.nome();
}

}  // namespace

// The order matters: discrepancy_ is settled first because the confirm label, title() and the
// choice of body depend on it, and both buttons must exist before the frame receives them as its
// actions.
ClienteAnagraficaProposalPanel::ClienteAnagraficaProposalPanel(const AppNotification& notification,
                                                               std::function<void()> onChanged,
                                                               QWidget* parent)
    : ProposalPanel(notification, std::move(onChanged), parent) {
    // A "discrepancies" key holding null counts as absent and leads to creation mode. An empty
    // list is not null, so it still selects discrepancy mode, with no radios and therefore nothing
    // to confirm.
    const Json& discrepancies = payload_.raw("discrepancies");
    discrepancy_ = payload_.has("discrepancies") && !discrepancies.is_null();

    dismiss_ = new VButton(
        {.label = QStringLiteral("Scarta"), .icon = lucide::kX, .variant = VVariant::outline});
    confirm_ = new VButton({.label = discrepancy_ ? QStringLiteral("Salva le scelte")
                                                  : QStringLiteral("Conferma e crea cliente"),
                            .icon = lucide::kCheck,
                            .variant = VVariant::primary});

    // In discrepancy mode building the body also fills radios_ and radioFields_, which refresh()
    // walks through.
    frame_ = new VFullScreenFrame({.title = title(),
                                   .body = discrepancy_ ? discrepancyBody() : creationBody(),
                                   .actions = new DialogActions({dismiss_, confirm_}, true),
                                   .maxWidth = kMaxWidth});
    Column{Flex(1, frame_)}.applyTo(this);
    // The first refresh gives the buttons their handlers. It belongs here because a call made
    // while the base class is being constructed would not reach this override.
    refresh();
}

QString ClienteAnagraficaProposalPanel::fieldLabel(const QString& key) {
    // Built once, on the first call, and shared by all panels.
    static const QHash<QString, QString> labels{
        {QStringLiteral("nomeRagioneSociale"), QStringLiteral("Ragione sociale")},
        {QStringLiteral("codiceFiscalePiva"), QStringLiteral("Codice fiscale / P.IVA")},
        {QStringLiteral("via"), QStringLiteral("Via")},
        {QStringLiteral("citta"), QStringLiteral("Città")},
        {QStringLiteral("provincia"), QStringLiteral("Provincia")},
        {QStringLiteral("cap"), QStringLiteral("CAP")},
        {QStringLiteral("telefono"), QStringLiteral("Telefono")},
        {QStringLiteral("email"), QStringLiteral("Email")},
        {QStringLiteral("pec"), QStringLiteral("PEC")},
        {QStringLiteral("codiceSdi"), QStringLiteral("Codice SDI")},
        {QStringLiteral("note"), QStringLiteral("Note")},
    };
    // The second argument is the fallback: "cap" gives "CAP", while a key not listed, such as
    // "fax", comes back as "fax".
    return labels.value(key, key);
}

QString ClienteAnagraficaProposalPanel::conflictText() {
    return QStringLiteral(
        "Esiste già un cliente con questo nome ma dati diversi — aggiornalo manualmente dalla "
        "pagina Clienti.");
}

QString ClienteAnagraficaProposalPanel::title() const {
    return (discrepancy_ ? QStringLiteral("Discrepanza dati anagrafici")
                         : QStringLiteral("Dati anagrafici trovati")) +
           QStringLiteral(" — ") + payloadText(payload_, "clienteFolderName");
}

// Turns proposedFields into label and value rows inside an outlined box, or into a short note when
// no field has anything to show.
QWidget* ClienteAnagraficaProposalPanel::creationBody() {
    auto* intro = anagraficaNote(
        QStringLiteral("Estratti automaticamente dal file \"") +
        payloadText(payload_, "sourceFileName") +
        QStringLiteral("\" — l'estrazione può contenere errori, rileggi ogni campo prima di "
                       "confermare. Verrà creato un nuovo cliente in anagrafica."));

    std::vector<kit::Node> rows;
    const Json& fields = payload_.raw("proposedFields");
    // Iterating with items() is meant for an object; any other kind of value leaves rows empty and
    // ends in the note below.
    if (fields.is_object()) {
        // Each value as it stands beside its key: looking each key up again would cost a walk
        // of the whole object per field.
        for (const auto& [key, value] : fields.items()) {
            // Null values, and below them values whose text is empty, are left out entirely, so
            // the user sees only fields that have content.
            if (value.is_null())
                continue;
            const QString text = jsonText(value);
            if (text.isEmpty())
                continue;
            // The divider goes in before a row and only when another precedes it, after the checks
            // for skipped values. Three fields with an empty second one therefore give row,
            // divider, row, with no double or trailing line.
            if (!rows.empty())
                rows.push_back(new VDivider);
            const QString label = fieldLabel(QString::fromStdString(key));
            auto* name = anagraficaNote(label);
            auto* shown = new ToneText(text, {.pixelSize = 14,
                                              .weight = QFont::Medium,
                                              .alignment = Qt::AlignRight | Qt::AlignTop});
            // Label and value are read together by a screen reader, since on screen only their
            // position ties them.
            shown->setAccessibleName(label + QStringLiteral(": ") + text);
            QWidget* row =
                Row{padding(12, 8), spacing(16), Align(Qt::AlignTop, name), Flex(1, shown)}.build();
            row->setObjectName(QStringLiteral("campo-") + QString::fromStdString(key));
            rows.push_back(row);
        }
    }
    QWidget* fieldsBox = nullptr;
    // This check has to come before the padding node is inserted below, as from then on rows is no
    // longer empty.
    if (rows.empty()) {
        fieldsBox = anagraficaNote(QStringLiteral("Nessun campo estratto."));
    } else {
        fieldsBox = new ProposalOutline(14);
        rows.insert(rows.begin(), padding(1));
        Column(rows).applyTo(fieldsBox);
    }
    // Set on the note as well as on the outlined box, so the same object name finds the area in
    // either case.
    fieldsBox->setObjectName(QStringLiteral("campi-proposti"));
    return Column{intro, Gap(16), fieldsBox}.build();
}

// Makes one card per discrepancy and records its radios and field name for refresh(). Called once,
// from the constructor; a second call would append to the same two lists again.
QWidget* ClienteAnagraficaProposalPanel::discrepancyBody() {
    auto* intro = anagraficaNote(
        QStringLiteral("Questi campi hanno valori diversi tra l'anagrafica e uno o più documenti "
                       "trovati su OneDrive — scegli quale valore è quello corretto per "
                       "ciascuno."));
    std::vector<kit::Node> cards;
    for (const Rec& element : payload_.l("discrepancies")) {
        const QString field = element.s("field");
        const QString current = element.s("currentValue");
        // The registry's present value is the first option, so keeping it is an explicit choice
        // like the others.
        QList<ProposalRadios::Option> options{
            {current,
             QStringLiteral("Attuale in anagrafica: \"") + current + QStringLiteral("\"")}};
        for (const Rec& candidate : element.l("candidates")) {
            const QString value = candidate.s("value");
            // The bare value is what gets stored, and the file name only appears in the label:
            // "Roma" found in a.pdf is stored as Roma and shown as "Roma" (da a.pdf).
            options.append({value, QStringLiteral("\"") + value + QStringLiteral("\" (da ") +
                                       candidate.s("sourceFileName") + QStringLiteral(")")});
        }
        // No option is selected at the start, so a field the user has not touched stays out of
        // resolutions_. The callback copies field because it runs long after this loop variable is
        // gone.
        auto* radios = new ProposalRadios(
            std::nullopt, std::move(options), [this, field](const QString& chosen) {
                // Choosing again for the same field overwrites its entry, so there is at most one
                // value per field.
                resolutions_[field.toStdString()] = chosen.toStdString();
                refresh();
            });
        radios->setAccessibleName(element.s("label"));
        // radios_ and radioFields_ are appended together and must stay the same length and order,
        // because refresh() pairs them by index.
        radios_.append(radios);
        radioFields_.append(field);
        auto* label = new ToneText(element.s("label"), {.pixelSize = 14, .weight = QFont::Medium});
        label->setAccessibleName(element.s("label"));
        auto* card = new ProposalOutline(14);
        Column{padding(12), label, Gap(6), radios}.applyTo(card);
        cards.push_back(card);
    }
    // Added after the loop, at the front, so that the spacing node precedes the cards it applies
    // to.
    cards.insert(cards.begin(), spacing(12));
    return Column{intro, Gap(16), Named(QStringLiteral("discrepanze"), Column(cards))}.build();
}

// Brings radios and buttons in line with the state, and is called after each choice. resolutions_
// is the source of truth: a field without an entry shows no selection.
void ClienteAnagraficaProposalPanel::refresh() {
    for (int index = 0; index < radios_.size(); ++index) {
        const auto chosen = resolutions_.find(radioFields_[index].toStdString());
        // get_ref() demands that the stored value really is a string. That holds because the
        // radios' callback, which writes the entries, stores strings.
        radios_[index]->setValue(chosen != resolutions_.end()
                                     ? std::optional<QString>(QString::fromStdString(
                                           chosen->get_ref<const std::string&>()))
                                     : std::nullopt);
    }
    // Both buttons lose their handler while an action is running or when the notification gave no
    // id.
    const bool can = !busy_ && id_.has_value();
    dismiss_->setOnPressed(can ? std::function<void()>([this] { dismiss(); }) : nullptr);
    if (discrepancy_) {
        // One choice is enough to confirm. With three discrepancies and one settled, only that one
        // field is sent.
        confirm_->setOnPressed(
            can && !resolutions_.empty() ? std::function<void()>([this] { resolve(); }) : nullptr);
    } else {
        confirm_->setOnPressed(can ? std::function<void()>([this] { apply(); }) : nullptr);
    }
}

// Builds the function that turns a failure into the sentence shown. It owns its copy of the text
// and does not refer to the panel, so it can outlive the call that made it.
std::function<QString(const QString&)> ClienteAnagraficaProposalPanel::errorFor(QString own) {
    return [own = std::move(own)](const QString& failure) {
        return failure.contains(kConflictMarker) ? conflictText() : own;
    };
}

QCoro::Task<> ClienteAnagraficaProposalPanel::apply() {
    // The method is public and can be called without the button, so it checks the id itself before
    // dereferencing it.
    if (!id_)
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    // The request captures the API handle and the id by value and nothing of the panel, so it does
    // not depend on the panel's members while it waits for the reply.
    ProposalAction action{
        .request = [api, id]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<Cliente> request = api->applicaCliente(id);
            const Cliente cliente = co_await std::move(request);
            co_return ProposalOutcome{.text = QStringLiteral("Cliente \"") + nomeOf(cliente) +
                                              QStringLiteral("\" creato con questi dati.")};
        },
        .errorText = errorFor(QStringLiteral("Impossibile applicare la proposta.")),
        .invalidate =
            [](kit::ProviderContainer& c) {
                c.invalidate(clientiProvider);
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ClienteAnagraficaProposalPanel::resolve() {
    // Repeats the conditions under which refresh() gives the button its handler, for callers that
    // do not go through the button.
    if (!id_ || resolutions_.empty())
        co_return;
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    const qint64 id = *id_;
    // A copy of the choices as they stand now, so a radio changed while the request is under way
    // cannot alter what is sent.
    const Json chosen = resolutions_;
    ProposalAction action{
        .request = [api, id, chosen]() -> QCoro::Task<ProposalOutcome> {
            QCoro::Task<Cliente> request = api->risolviCliente(id, chosen);
            const Cliente cliente = co_await std::move(request);
            co_return ProposalOutcome{.text = QStringLiteral("Discrepanze risolte su \"") +
                                              nomeOf(cliente) + QStringLiteral("\".")};
        },
        .errorText = errorFor(QStringLiteral("Impossibile risolvere la discrepanza.")),
        .invalidate =
            [](kit::ProviderContainer& c) {
                c.invalidate(clientiProvider);
            }};
    // A named task: GCC 12 destroys class temporaries of a co_await expression twice.
    QCoro::Task<> running = run(std::move(action));
    co_await std::move(running);
}

// Needs no id of its own: runDismiss() passes one to the request. The conflict text and the
// invalidation of clientiProvider apply here as they do to the other two actions.
QCoro::Task<> ClienteAnagraficaProposalPanel::dismiss() {
    const auto api = kit::ProviderScope::of(this).read(proposteApiProvider);
    QCoro::Task<> running =
        runDismiss([api](qint64 id) { return api->scartaCliente(id); },
                   errorFor(QStringLiteral("Impossibile scartare la proposta.")),
                   [](kit::ProviderContainer& c) { c.invalidate(clientiProvider); });
    co_await std::move(running);
}

}  // namespace vellutara
