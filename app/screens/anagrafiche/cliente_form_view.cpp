/*
 * Creates or edits one client. The fields write into campi_, keyed by the names of the request
 * body, and refresh derives the save button, the error lines and the conflict buttons from that
 * state. Saving an existing client sends an update; a new one is first checked against those the
 * service has, and a match with different data swaps the form for a card whose two buttons lead to
 * _risolvi. A save that succeeds while the form stands ends in _salvato, which reads the list
 * again and calls onSaved. Requests outlive the form, so code after a wait checks that it still
 * exists.
 */
#include "screens/anagrafiche/cliente_form_view.h"

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/page_scroll.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/theme.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "widgets/address_fields.h"

#include <QBoxLayout>
#include <QRegularExpression>
#include <QResizeEvent>

namespace vellutara {
namespace {

using namespace kit::tree;

// Body keys to the record keys the form opens with.
const std::vector<std::pair<QString, const char*>>& campiDaRecord() {
    // The one list of fields: the opening values, the key list and both request bodies are made
    // from it. Names can differ between the two sides, as pec is read from sdi_pec. A key looked
    // up in campi_ elsewhere must stand here, or there is no entry for it.
    static const std::vector<std::pair<QString, const char*>> keys{
        {QStringLiteral("nomeRagioneSociale"), "nome_ragione_sociale"},
        {QStringLiteral("codiceFiscalePiva"), "codice_fiscale_piva"},
        {QStringLiteral("via"), "via"},
        {QStringLiteral("citta"), "citta"},
        {QStringLiteral("provincia"), "provincia"},
        {QStringLiteral("cap"), "cap"},
        {QStringLiteral("paese"), "paese"},
        {QStringLiteral("telefono"), "telefono"},
        {QStringLiteral("email"), "email"},
        {QStringLiteral("pec"), "sdi_pec"},
        {QStringLiteral("codiceSdi"), "sdi_codice"},
        {QStringLiteral("note"), "note"},
    };
    return keys;
}

Json toJson(const std::function<QString(const QString&)>& value) {
    Json body = Json::object();
    // Each key is written, with an empty string where the field is empty, so clearing a field
    // reaches the service instead of being left out. toStdString gives UTF-8, which the JSON text
    // needs.
    for (const QString& key : _clienteCampiKeys())
        body[key.toStdString()] = value(key).toStdString();
    return body;
}

QColor errorColour(const VTokens& tokens) {
    return tone::destructive(tokens);
}

QColor hintColour(const VTokens& tokens) {
    return tokens.mutedForeground;
}

// The line under a code field, hidden while the code is fine.
ToneText* errorLine() {
    auto* line =
        new ToneText(QString(), {.pixelSize = ClienteFormView::kErrorSize, .colour = errorColour});
    line->hide();
    return line;
}

void showLine(ToneText* line, const std::optional<QString>& text) {
    // With no error the old text is cleared too, and the hidden line gives its room back to the
    // column.
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value());
}

}  // namespace

const QStringList& _clienteCampiKeys() {
    // Built once, at the first call, in the order of the table above.
    static const QStringList keys = [] {
        QStringList list;
        for (const auto& [key, rowKey] : campiDaRecord()) list << key;
        return list;
    }();
    return keys;
}

ClienteCampi _campiDa(const std::optional<Cliente>& cliente) {
    ClienteCampi campi;
    // A new client gets the same keys as an existing one, with empty values, so that later lookups
    // with at() find an entry.
    for (const auto& [key, rowKey] : campiDaRecord())
        campi[key] = cliente ? cliente->n(rowKey).value_or(QString()) : QString();
    return campi;
}

std::optional<QString> _sdiErr(const QString& codiceSdi) {
    static const QRegularExpression kCode(QStringLiteral("^[A-Za-z0-9]{7}$"));
    // Trimmed as _payload does, so the code checked is the one sent. The code is optional: blanks
    // pass, "abc1234" passes, "ABC123" fails for its length and "ABC 123" for the blank inside.
    const QString code = codiceSdi.trimmed();
    if (code.isEmpty() || kCode.match(code).hasMatch())
        return std::nullopt;
    return QStringLiteral("Il codice destinatario ha 7 caratteri (lettere e numeri).");
}

std::optional<QString> _pecErr(const QString& pec) {
    static const QRegularExpression kAddress(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString address = pec.trimmed();
    if (address.isEmpty() || kAddress.match(address).hasMatch())
        return std::nullopt;
    return QStringLiteral("Indirizzo PEC non valido.");
}

Json _payload(const ClienteCampi& campi, bool estero) {
    return toJson([&campi, estero](const QString& key) {
        // The values are tidied on the way out, not in campi_, so the fields keep what was typed.
        // " abc1234 " is sent as "ABC1234". A country typed before the foreign switch was turned
        // off is sent as empty but stays in campi_, and is there again if the switch is turned
        // back on.
        const QString value = campi.at(key);
        if (key == u"codiceSdi")
            return value.trimmed().toUpper();
        if (key == u"pec")
            return value.trimmed();
        if (key == u"paese" && !estero)
            return QString();
        return value;
    });
}

Json _campiJson(const ClienteCampi& campi) {
    // The values exactly as typed, without the tidying of _payload; _salva sends them to the
    // conflict check.
    return toJson([&campi](const QString& key) { return campi.at(key); });
}

QString ClienteFormView::fatturazioneHint() {
    return QStringLiteral(
        "Usati dal modulo Fatture per l’invio allo SdI e proposti dall’automazione che legge i "
        "documenti del cliente.");
}

QString ClienteFormView::conflictText(const Cliente& match) {
    // A missing town or phone appears as a dash, so the sentence stays whole.
    return QStringLiteral("Esiste già un cliente chiamato ") + match.nome() +
           QStringLiteral(" ma con dati diversi (città: ") +
           match.citta().value_or(QStringLiteral("—")) + QStringLiteral(", telefono: ") +
           match.telefono().value_or(QStringLiteral("—")) +
           QStringLiteral("). Vuoi sovrascriverlo o crearne uno nuovo distinto?");
}

ClienteFormView::ClienteFormView(ClienteFormOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    // Comes first because buildForm takes the initial text of the fields from campi_.
    campi_ = _campiDa(options_.cliente);
    // The switch is not read from a field of its own: a record that has a country opens as
    // foreign, one without opens as domestic.
    estero_ = !campi_.at(QStringLiteral("paese")).isEmpty();

    save_ = new VButton(
        {.onPressed = [this] { _salva(); },
         .label = isEdit() ? QStringLiteral("Salva modifiche") : QStringLiteral("Crea cliente"),
         .icon = kSaveIcon,
         .variant = VVariant::primary});
    bar_ =
        new PanelBar({.title = isEdit() ? QStringLiteral("Modifica — ") + options_.cliente->nome()
                                        : QStringLiteral("Nuovo cliente"),
                      .actions = {save_},
                      .onBack =
                          [this] {
                              // One save at a time: the form stays until its answer.
                              if (!saving_ && options_.onClose)
                                  options_.onClose();
                          },
                      .backLabel = QStringLiteral("Annulla")});

    // A lasting holder under the bar, so that showMatch can replace what it contains while the bar
    // stays in place.
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    form_ = buildForm();
    bodyLayout->addWidget(form_);
    Column{spacing(12), bar_, Flex(1, body_)}.applyTo(this);
    // Needs save_, the error lines and the form error to exist; it replaces the save handler given
    // above according to whether the opening values are valid.
    refresh();
    guardUnsavedForm(
        this,
        [this, opened = campi_, openedEstero = estero_] {
            // Compares with copies taken when the form opened, so a change that is typed and then
            // undone raises no question. A save under way or already done raises none either.
            return !saved_ && !saving_ && (campi_ != opened || estero_ != openedEstero);
        },
        {.title = QStringLiteral("Salvare il cliente?"),
         .message = QStringLiteral("Le modifiche al cliente non sono ancora salvate: se esci "
                                   "senza salvare andranno perse.")},
        [this] { return saveBeforeLeaving(); });
}

ClienteFormView::~ClienteFormView() = default;

QCoro::Task<bool> ClienteFormView::saveBeforeLeaving() {
    // With invalid fields nothing is sent, and the answer is that the client was not saved.
    if (!isValid())
        co_return false;
    const QPointer<ClienteFormView> self(this);
    QCoro::Task<> saving = _salva();
    co_await std::move(saving);
    // _salva also returns normally after a failure, after a conflict and when another save is
    // running, so its end proves nothing; saved_ tells whether the service took the record. If the
    // form has gone, the answer is false.
    co_return self && self->saved_;
}

QWidget* ClienteFormView::textField(const QString& key, const QString& label, bool rebuilds,
                                    std::optional<Qt::InputMethodHints> keyboard,
                                    const QString& placeholder) {
    // The rebuilds flag tells whether a change can alter something derived from the fields. It is
    // true for the name, the PEC and the recipient code, on which isValid depends, and false for
    // fields whose text only has to be stored.
    auto* field = new VTextField(
        {.initialValue = campi_.at(key),
         .placeholder = placeholder,
         .onChanged = [this, key, rebuilds](const QString& text) { setField(key, text, rebuilds); },
         .keyboardType = keyboard});
    return new LField(label, field);
}

QWidget* ClienteFormView::buildForm() {
    const auto email = std::optional<Qt::InputMethodHints>(Qt::ImhEmailCharactersOnly);
    QWidget* dati =
        Column{spacing(12),
               textField(QStringLiteral("nomeRagioneSociale"),
                         QStringLiteral("Ragione sociale / Nome"), true),
               new FieldRow({textField(QStringLiteral("codiceFiscalePiva"),
                                       QStringLiteral("Codice fiscale / P.IVA"), false),
                             textField(QStringLiteral("telefono"), QStringLiteral("Telefono"),
                                       false, Qt::ImhDialableCharactersOnly)}),
               textField(QStringLiteral("email"), QStringLiteral("Email"), false, email)}
            .build();

    // Made empty and filled by syncAddress, so the values and the callbacks are put together in
    // one place for the first time and for later updates.
    address_ = new AddressFields({});
    syncAddress();

    pecError_ = errorLine();
    sdiError_ = errorLine();
    QWidget* fatturazione = Column{
        spacing(10),
        new ToneText(fatturazioneHint(), {.pixelSize = kHintSize, .colour = hintColour}),
        Column{
            spacing(6),
            textField(QStringLiteral("pec"), QStringLiteral("PEC"), true, email, pecPlaceholder()),
            pecError_},
        Column{spacing(6),
               textField(QStringLiteral("codiceSdi"), QStringLiteral("Codice destinatario (SDI)"),
                         true, std::nullopt, sdiPlaceholder()),
               sdiError_}}.build();

    auto* note = new VTextField(
        {.initialValue = campi_.at(QStringLiteral("note")),
         .placeholder = QStringLiteral("Note"),
         .onChanged =
             [this](const QString& text) { setField(QStringLiteral("note"), text, false); },
         .maxLines = 5,
         .minLines = 4,
         .height = double(kNoteHeight)});

    // The order counts: placeSections picks the cards by index for its columns.
    sections_[0] = new SectionCard({.title = QStringLiteral("Dati principali"), .child = dati});
    sections_[1] = new SectionCard({.title = QStringLiteral("Indirizzo"), .child = address_});
    sections_[2] = new SectionCard(
        {.title = QStringLiteral("Fatturazione elettronica"), .child = fatturazione});
    sections_[3] = new SectionCard({.title = QStringLiteral("Note"), .child = note});

    columns_ = new QWidget;
    new QHBoxLayout(columns_);
    columns_->layout()->setContentsMargins(0, 0, 0, 0);
    // The cards and the layout of columns_ must exist by now. The width may not be final yet;
    // resizeEvent corrects the choice.
    placeSections();

    formError_ = new FormError;
    QWidget* content =
        Column{Named(QStringLiteral("cliente-form"), columns_), formError_, Spacer()}.build();
    return pageScroll(content);
}

// Two columns from 900 pixels, one below.
void ClienteFormView::placeSections() {
    const bool two = width() >= kTwoColumnsWidth;
    auto* row = static_cast<QHBoxLayout*>(columns_->layout());
    // Most resizes do not cross the threshold and stop here. The count tells the first call apart,
    // when twoColumns_ does not yet describe anything that was built.
    if (row->count() > 0 && two == twoColumns_)
        return;
    twoColumns_ = two;
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* column = item->widget()) {
            // Deleting a widget deletes its children, so the cards are moved back to columns_
            // before their old column goes; otherwise the fields and what was typed in them would
            // go with it. In a second round, for the other column, the cards have already been
            // moved.
            for (QWidget* section : sections_) section->setParent(columns_);
            delete column;
        }
        delete item;
    }
    row->setSpacing(kColumnGap);
    // The spacer at the end takes the spare height, so the cards of the shorter column stay at the
    // top instead of spreading out.
    const auto column = [](std::vector<Node> children) {
        children.insert(children.begin(), spacing(kSectionGap));
        children.push_back(Spacer());
        return Column(children).build();
    };
    if (two) {
        // From 900 pixels main data and address stand on the left, invoicing and note on the
        // right, with equal widths; at 899 the four follow one another in the same order.
        row->addWidget(column({sections_[0], sections_[1]}), 1);
        row->addWidget(column({sections_[2], sections_[3]}), 1);
    } else {
        row->addWidget(column({sections_[0], sections_[1], sections_[2], sections_[3]}), 1);
    }
    // Qt hides a widget when its parent changes, so each moved card has to be shown again.
    for (QWidget* section : sections_) section->show();
}

void ClienteFormView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Null once the conflict card has taken over, when there are no columns left to place.
    if (columns_)
        placeSections();
}

void ClienteFormView::syncAddress() {
    // Makes a handler that stores under the given key. The key is copied, since the handlers live
    // on in the address widget. Town, province and postcode ask for a rebuild, so that a change to
    // one is passed back to the widget with the other two.
    const auto writer = [this](const QString& key, bool rebuilds) {
        return [this, key, rebuilds](const QString& value) {
            setField(key, value, rebuilds);
        };
    };
    address_->setOptions({.via = campi_.at(QStringLiteral("via")),
                          .citta = campi_.at(QStringLiteral("citta")),
                          .provincia = campi_.at(QStringLiteral("provincia")),
                          .cap = campi_.at(QStringLiteral("cap")),
                          .paese = campi_.at(QStringLiteral("paese")),
                          .estero = estero_,
                          .onVia = writer(QStringLiteral("via"), false),
                          .onCitta = writer(QStringLiteral("citta"), true),
                          .onProvincia = writer(QStringLiteral("provincia"), true),
                          .onCap = writer(QStringLiteral("cap"), true),
                          .onPaese = writer(QStringLiteral("paese"), false),
                          .onEstero =
                              [this](bool estero) {
                                  // The state changes first, because both calls below read it: one
                                  // passes the new switch position to the address fields, the
                                  // other updates the button.
                                  estero_ = estero;
                                  syncAddress();
                                  refresh();
                              },
                          .readOnly = false});
}

void ClienteFormView::setField(const QString& key, const QString& value, bool rebuilds) {
    // Stored before the early return, so a field that needs no rebuild is still part of the next
    // save.
    campi_[key] = value;
    if (!rebuilds)
        return;
    if (address_ && (key == u"citta" || key == u"provincia" || key == u"cap"))
        syncAddress();
    refresh();
}

bool ClienteFormView::isValid() const {
    // Only the name is required, and blanks do not count as one. The two codes may be empty but
    // not malformed; the other fields do not hold up a save.
    return !campi_.at(QStringLiteral("nomeRagioneSociale")).trimmed().isEmpty() &&
           !_pecErr(campi_.at(QStringLiteral("pec"))) &&
           !_sdiErr(campi_.at(QStringLiteral("codiceSdi")));
}

void ClienteFormView::refresh() {
    save_->setLoading(saving_);
    // The button loses its handler while a save runs or the fields are invalid. _salva checks
    // saving_ again itself, as it can also be reached through saveBeforeLeaving.
    save_->setOnPressed(!saving_ && isValid() ? std::function<void()>([this] { _salva(); })
                                              : std::function<void()>());
    // The two error lines are made together and cleared together, so testing one covers both.
    if (pecError_) {
        showLine(pecError_, _pecErr(campi_.at(QStringLiteral("pec"))));
        showLine(sdiError_, _sdiErr(campi_.at(QStringLiteral("codiceSdi"))));
    }
    if (formError_)
        formError_->setMessage(error_);
    // The two buttons and their error line exist only with the card. They lose their handlers
    // during a save, and the same error_ that the form would show appears under them.
    if (conflict_) {
        overwrite_->setOnPressed(saving_ ? std::function<void()>()
                                         : [this] { _risolvi(QStringLiteral("overwrite")); });
        duplicate_->setOnPressed(saving_ ? std::function<void()>()
                                         : [this] { _risolvi(QStringLiteral("duplicate")); });
        conflictError_->setMessage(error_);
    }
}

void ClienteFormView::setSaving(bool saving) {
    // The flag is changed through here, so that the buttons cannot fall out of step with it.
    saving_ = saving;
    refresh();
}

QWidget* ClienteFormView::buildConflict() {
    // Both buttons start without a handler; the refresh that follows showMatch gives them theirs.
    // match_ must be set before this is called, as the text below reads it.
    overwrite_ = new VButton(
        {.label = QStringLiteral("Sovrascrivi esistente"), .variant = VVariant::outline});
    duplicate_ = new VButton(
        {.label = QStringLiteral("Crea come nuovo cliente"), .variant = VVariant::primary});
    conflictError_ = new FormError;
    auto* text = new ToneText(conflictText(*match_), {.pixelSize = 14, .lineHeight = 1.4});
    text->setObjectName(QStringLiteral("cliente-conflict-text"));
    QWidget* content = Column{spacing(14), text, new DialogActions({overwrite_, duplicate_}, false),
                              conflictError_}
                           .build();
    auto* card = new SectionCard({.title = conflictTitle(), .child = content});
    card->setObjectName(QStringLiteral("cliente-conflict"));
    return Column{Align(Qt::AlignTop, card), Spacer()}.build();
}

void ClienteFormView::showMatch(const Cliente& match) {
    match_ = match;
    // The card takes the form's place; the fields are gone until the view is made again.
    pecError_ = sdiError_ = nullptr;
    formError_ = nullptr;
    address_ = nullptr;
    columns_ = nullptr;
    // The pointers above are cleared before the form is let go, so refresh and resizeEvent skip
    // widgets that are about to be deleted. campi_ and estero_ remain, and _risolvi builds its
    // request from them.
    form_->hide();
    form_->deleteLater();
    conflict_ = buildConflict();
    body_->layout()->addWidget(conflict_);
    // The card now counts as the current content, so a further match would remove it in the same
    // way as the form.
    form_ = conflict_;
}

QCoro::Task<std::optional<Cliente>> ClienteFormView::_rileggi(qint64 id) {
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    // Invalidated before the future is asked for, so the answer is a list loaded after the save
    // and not the one held from before.
    container.invalidate(clientiProvider);
    QCoro::Task<std::vector<Cliente>> fresh = container.future(clientiProvider);
    const std::vector<Cliente> clienti = co_await std::move(fresh);
    // Past the wait only locals are used, so this does not depend on the form still being there. A
    // client missing from the list gives nullopt, which the caller replaces with its fallback.
    for (const Cliente& cliente : clienti) {
        if (cliente.id() == id)
            co_return cliente;
    }
    co_return std::nullopt;
}

QCoro::Task<> ClienteFormView::_salvato(Cliente saved, QString message, Cliente fallback) {
    const QPointer<ClienteFormView> self(this);
    // Set before the list is read again, so that leaving during the wait raises no question about
    // unsaved changes. saving_ is still true, which keeps the back button and a second save from
    // doing anything.
    saved_ = true;
    toast(this, message);
    std::optional<Cliente> fresh;
    try {
        QCoro::Task<std::optional<Cliente>> reread = _rileggi(saved.id());
        fresh = co_await std::move(reread);
    } catch (const std::exception&) {
        // The service holds the record: a failed re-read still counts as saved, with the record
        // it returned, so that a second press updates it instead of creating it again.
        fallback = saved;
    }
    if (!self)
        co_return;
    // The form is put back in order before onSaved is called, because that callback may close it;
    // nothing here touches the form afterwards.
    setSaving(false);
    if (options_.onSaved)
        options_.onSaved(fresh.value_or(fallback));
}

QCoro::Task<> ClienteFormView::_salva() {
    // One save at a time, however it was asked for.
    if (saving_)
        co_return;
    // Once begun, the save goes to its end also when the form goes: all it sends is taken now.
    const kit::SaveInFlight inFlight(this);
    const QPointer<ClienteFormView> self(this);
    const bool edit = isEdit();
    // Copied, like the two bodies below, because options_ and campi_ go with the form while the
    // request may still be running.
    const std::optional<Cliente> cliente = options_.cliente;
    const Json payload = _payload(campi_, estero_);
    const Json campi = _campiJson(campi_);
    // Cleared before setSaving, whose refresh then removes the message of the previous attempt.
    error_.reset();
    setSaving(true);
    const auto api = kit::ProviderScope::of(this).read(anagraficheApiProvider);
    Cliente saved;
    try {
        if (edit) {
            QCoro::Task<Cliente> update = api->aggiornaCliente(cliente->id(), payload);
            saved = co_await std::move(update);
        } else {
            // Only a new client is checked. This request only asks; if it fails, the catch below
            // reports it and the client is not created.
            QCoro::Task<Rec> check = api->checkClienteConflitto(campi);
            const Rec answer = co_await std::move(check);
            const std::optional<Rec> existing = answer.o("existing");
            // Both the status and the record are needed to offer a choice. With another status, or
            // without the record, the save goes on to create the client.
            if (answer.raw("status") == "match_diff" && existing) {
                const Cliente match = Cliente::of(existing->json());
                if (!self) {
                    // The choice between the two needs the form: nothing is created.
                    tellSaveEnded(inFlight,
                                  QStringLiteral("Cliente non salvato: esiste già un cliente "
                                                 "chiamato ") +
                                      match.nome() + u'.',
                                  true);
                    co_return;
                }
                // The card is built while saving_ is still true; the refresh inside setSaving then
                // finds it and gives its buttons their handlers.
                showMatch(match);
                setSaving(false);
                co_return;
            }
            QCoro::Task<Cliente> create = api->creaCliente(payload);
            saved = co_await std::move(create);
        }
    } catch (const std::exception&) {
        if (!self) {
            tellSaveEnded(inFlight, edit ? updateFailed() : saveFailed(), true);
            co_return;
        }
        // Set before setSaving, as its refresh is what puts the message on the form. The fields
        // keep their values, so the save can be tried again.
        error_ = edit ? updateFailed() : saveFailed();
        setSaving(false);
        co_return;
    }
    const QString done =
        edit ? QStringLiteral("Cliente aggiornato.") : QStringLiteral("Cliente salvato.");
    if (!self) {
        tellSaveEnded(inFlight, done);
        co_return;
    }
    // The last argument is what onSaved receives if the list is read but no longer holds the
    // client: the record as it was opened for an edit, the one just created otherwise.
    co_await _salvato(saved, done, edit ? *cliente : saved);
}

QCoro::Task<> ClienteFormView::_risolvi(QString mode) {
    // Works only after showMatch has stored a client, and drops a second press while the first is
    // being answered. The mode comes by value, since the handler's temporary string would not last
    // through the wait.
    if (!match_ || saving_)
        co_return;
    const kit::SaveInFlight inFlight(this);
    const QPointer<ClienteFormView> self(this);
    setSaving(true);
    // The same body as an ordinary save, with the chosen mode and the id of the matched client
    // added. Both choices go through creaCliente, so the difference lies in resolveMode alone.
    Json body = _payload(campi_, estero_);
    body["resolveMode"] = mode.toStdString();
    body["matchId"] = match_->id();
    const auto api = kit::ProviderScope::of(this).read(anagraficheApiProvider);
    Cliente saved;
    try {
        QCoro::Task<Cliente> create = api->creaCliente(std::move(body));
        saved = co_await std::move(create);
    } catch (const std::exception&) {
        if (!self) {
            tellSaveEnded(inFlight, saveFailed(), true);
            co_return;
        }
        // The card stays, with the message under its buttons, and either choice can be made again.
        error_ = saveFailed();
        setSaving(false);
        co_return;
    }
    // Without the form there is no list to read again and no onSaved to call; the user is only
    // told that the save went through.
    if (self)
        co_await _salvato(saved, QStringLiteral("Cliente salvato."), saved);
    else
        tellSaveEnded(inFlight, QStringLiteral("Cliente salvato."));
}

}  // namespace vellutara
