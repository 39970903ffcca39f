/*
 * Runs the form that registers one expense receipt. Each field's handler writes into a member, and
 * refresh() then brings the buttons, the labels and the site list into line with those members, so
 * they, and not the controls, are the form's state. Picking a client starts a watch on that
 * client's sites. Saving takes a snapshot of the members, reads the chosen file, sends both to the
 * service and then either closes the dialog or shows the failure. File choice and saving are
 * coroutines that the dialog may not outlive, so after each wait they check a guarded pointer
 * before touching it.
 */
#include "screens/scontrini/nuovo_scontrino_dialog.h"

#include "controls/accessible_role.h"
#include "controls/capped_scroll.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_currency_field.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/anagrafiche_api.h"
#include "core/formatting.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/scontrini_api.h"
#include "core/scontrino_upload.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/platform_channels.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "models/money.h"

#include <QDate>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>

namespace vellutara {

namespace {

using namespace kit::tree;

// Stands in for a refusal without text and for exceptions other than AppError, and is handed to
// apiMessage along with an AppError.
const QString kFallback = QStringLiteral("Impossibile registrare lo scontrino.");

// The check box and its caption: the box sets the value it reports, a press anywhere else on
// the pair toggles it.
class RimborsabilePair : public QWidget {
public:
    // The pair keeps no value of its own: `toggle` flips the owner's flag, and the owner writes
    // the new value back into the box.
    RimborsabilePair(VCheckbox* box, std::function<void()> toggle)
        : box_(box), toggle_(std::move(toggle)), phone_(new PhoneObserver(this)) {
        setCursor(Qt::PointingHandCursor);
        auto* text = new ToneText(QStringLiteral("Rimborsabile"), {.pixelSize = text_size::kBody});
        QWidget* line =
            Row{spacing(8), Align(Qt::AlignVCenter, box), Align(Qt::AlignVCenter, text), Spacer()}
                .build();
        // At least as tall as an amount field, so the box centres against the control beside it in
        // the same row.
        line->setMinimumHeight(int(VCurrencyField::kHeight));
        layout_ = Column{line}.applyTo(this);
        place(phone_->isPhone());
        connect(phone_, &PhoneObserver::phoneChanged, this, [this](bool phone) { place(phone); });
    }

protected:
    // Accepting the press makes this widget the receiver of the matching release; an ignored press
    // would go on to the parent and the release with it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    // The box's rectangle is mapped into the pair's coordinates first, as the event's position is
    // given in those. A release inside it is left to the box, which reports its own change:
    // toggling here as well would flip the value twice and leave it as it was.
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QRect boxArea(box_->mapTo(this, QPoint()), box_->size());
        if (event->button() == Qt::LeftButton && !boxArea.contains(event->pos()))
            toggle_();
    }

private:
    // Beside the select the pair sits level with its box, under the caption's height; stacked
    // on a phone it follows the select at once.
    void place(bool phone) {
        // Measured with the caption font of the neighbouring LField, so the offset follows that
        // font: a 17-pixel font height and a gap of 6 would give a top margin of 23.
        const int caption =
            QFontMetrics(interFont(LField::kLabelSize, QFont::Medium)).height() + LField::kLabelGap;
        layout_->setContentsMargins(0, phone ? 0 : caption, 0, 0);
    }

    VCheckbox* box_;
    std::function<void()> toggle_;
    PhoneObserver* phone_;
    // Null until the constructor has applied the column; place() dereferences it, so it may run
    // only after that.
    QLayout* layout_ = nullptr;
};

}  // namespace

// Built at the first call and alive until the program ends, so the reference can be kept. Each
// text is both the caption in the select and the value sent to the service: rewording one changes
// the data too.
const QStringList& categorieScontrino() {
    static const QStringList categorie{
        QStringLiteral("Materiali"),    QStringLiteral("Carburante"),
        QStringLiteral("Vitto"),        QStringLiteral("Alloggio"),
        QStringLiteral("Attrezzatura"), QStringLiteral("Pedaggi/Parcheggio"),
        QStringLiteral("Altro")};
    return categorie;
}

// The container is kept as a bare pointer and used again whenever the client changes and at each
// save, so it must outlive the dialog.
NuovoScontrinoDialog::NuovoScontrinoDialog(kit::ProviderContainer& container,
                                           std::vector<Cliente> clienti,
                                           std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      clienti_(std::move(clienti)),
      onChanged_(std::move(onChanged)),
      data_(isoToday()),
      descrizione_(new VTextController({}, this)) {
    // Each item carries the record's id as its value; the select's handler reads it back with
    // toLongLong().
    QList<VSelectItem> clientItems;
    for (const Cliente& c : clienti_)
        clientItems.append({QVariant(c.i("id")), c.s("nome_ragione_sociale")});
    cliente_ = new VSelect(
        {.items = std::move(clientItems), .placeholder = QStringLiteral("Seleziona cliente")});
    cliente_->setOnChanged([this](const QVariant& chosen) { chooseCliente(chosen.toLongLong()); });
    cantiere_ = new VSelect({.placeholder = QStringLiteral("Seleziona commessa")});
    cantiere_->setOnChanged(
        [this](const QVariant& chosen) { chooseCantiere(chosen.toLongLong()); });

    importoField_ = new VCurrencyField({.onChanged = [this](std::optional<double> euro) {
        importo_ = euro;
        refresh();
    }});
    dataField_ = new VDateField({.value = data_, .onChanged = [this](const QString& picked) {
                                     data_ = picked;
                                     dataField_->setValue(picked);
                                     refresh();
                                 }});

    QList<VSelectItem> categoryItems;
    for (const QString& categoria : categorieScontrino())
        categoryItems.append({categoria, categoria});
    categoriaSelect_ = new VSelect(
        {.items = std::move(categoryItems), .placeholder = QStringLiteral("Seleziona categoria")});
    // No refresh() here: the category is optional and nothing refresh() sets depends on it. Left
    // unchosen, it is sent as null.
    categoriaSelect_->setOnChanged([this](const QVariant& chosen) {
        categoria_ = chosen.toString();
        categoriaSelect_->setValue(chosen);
    });

    rimborsabileBox_ = new VCheckbox({.value = rimborsabile_, .size = 18});
    rimborsabileBox_->setAccessibleName(QStringLiteral("Rimborsabile"));
    rimborsabileBox_->setOnChanged([this](bool value) { setRimborsabile(value); });
    rimborsabilePair_ =
        new RimborsabilePair(rimborsabileBox_, [this] { setRimborsabile(!rimborsabile_); });

    descrizioneField_ = new VTextField(
        {.controller = descrizione_,
         .placeholder = QStringLiteral("Es. materiali, carburante, pranzo in commessa..."),
         .onChanged = [this](const QString&) { refresh(); },
         .maxLines = 3,
         .minLines = 2});

    fileButton_ = new VButton({.onPressed = [this] { sceltaFile(); },
                               .label = QStringLiteral("Scegli file"),
                               .icon = lucide::kUpload,
                               .variant = VVariant::outline,
                               .size = VSize::sm});
    fileLabel_ =
        new ToneText(QStringLiteral("Nessun file selezionato"),
                     {.pixelSize = text_size::kSmall, .maxLines = 1, .colour = tone::muted});
    setAccessibleRole(fileLabel_, QAccessible::StaticText);

    error_ = new FormError;
    save_ = new VButton({.label = QStringLiteral("Registra scontrino"),
                         .icon = lucide::kPlus,
                         .variant = VVariant::primary});

    QWidget* fields = Column{
        spacing(kFieldGap),
        new FieldRow({new LField(QStringLiteral("Cliente"), cliente_),
                      new LField(QStringLiteral("Commessa"), cantiere_)}),
        new FieldRow({new LField(QStringLiteral("Importo"), importoField_),
                      new LField(QStringLiteral("Data"), dataField_)}),
        new FieldRow(
            {new LField(QStringLiteral("Categoria"), categoriaSelect_), rimborsabilePair_}),
        new LField(QStringLiteral("Descrizione"), descrizioneField_),
        new LField(QStringLiteral("Foto o PDF dello scontrino"),
                   Row{spacing(10), Align(Qt::AlignVCenter, fileButton_),
                       Flex(1, Align(Qt::AlignVCenter, fileLabel_))}
                       .build()),
        error_,
        Row{Spacer(),
            save_}}.build();
    scroll_ = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    Column{Flex(1, scroll_)}.applyTo(this);

    watchCantieri();
    refresh();
    // Taken after the defaults are in place: today's date is already part of this snapshot, so a
    // form nobody touched compares equal and closes without a question.
    opened_ = entered();
    // The question comes up only for unsaved edits. Ticking the box and unticking it again returns
    // to the snapshot and counts as no edit; a save under way, or one that succeeded, lets the
    // dialog go.
    guardUnsavedForm(
        this, [this] { return !saved_ && !saving_ && entered() != opened_; },
        {.title = QStringLiteral("Salvare lo scontrino?"),
         .message = QStringLiteral("Lo scontrino non è ancora registrato: se esci "
                                   "senza salvare quello che hai inserito andrà "
                                   "perso.")},
        [this] { return saveBeforeLeaving(); });
}

NuovoScontrinoDialog::~NuovoScontrinoDialog() = default;

// Flattens the form into one string for comparison with `opened_`. Unset values become empty
// strings but keep their place, and the amount is written with four decimals, 12.5 as "12.5000".
QString NuovoScontrinoDialog::entered() const {
    const QStringList values{clienteId_ ? QString::number(*clienteId_) : QString(),
                             cantiereId_ ? QString::number(*cantiereId_) : QString(),
                             importo_ ? QString::number(*importo_, 'f', 4) : QString(),
                             data_,
                             categoria_.value_or(QString()),
                             rimborsabile_ ? QStringLiteral("1") : QStringLiteral("0"),
                             descrizione_->text(),
                             file_ ? file_->path : QString()};
    // The separator is a control character, not one people type, so neighbouring values cannot run
    // together: client 1 with site 23 and client 12 with site 3 would otherwise both read "123".
    return values.join(QChar(0x1F));
}

// _save() returns nothing, so the outcome is read from `saved_`. The answer is false when the form
// was incomplete, when the save failed and when the dialog went away during the wait.
QCoro::Task<bool> NuovoScontrinoDialog::saveBeforeLeaving() {
    const QPointer<NuovoScontrinoDialog> self(this);
    QCoro::Task<> saving = _save();
    co_await std::move(saving);
    co_return self && self->saved_;
}

QString NuovoScontrinoDialog::title() {
    return QStringLiteral("Nuovo scontrino");
}

QString NuovoScontrinoDialog::subtitle() {
    return QStringLiteral(
        "L'immagine viene salvata anche su OneDrive, nella cartella Scontrini della commessa "
        "scelta.");
}

QString NuovoScontrinoDialog::descrizione() const {
    return descrizione_->text();
}

// Both the button and _save() rely on this test. A description of spaces alone does not count,
// category and reimbursable flag are not required, and a running save blocks a second one.
bool NuovoScontrinoDialog::canSave() const {
    return clienteId_ && cantiereId_ && importo_ && !data_.isEmpty() &&
           !descrizione_->text().trimmed().isEmpty() && file_ && !saving_;
}

// The site is cleared before the new watch starts, because filling the list puts `cantiereId_`
// back into the select: a site of the former client would otherwise stay chosen and be sent with
// the new one. Picking the same client again clears it too.
void NuovoScontrinoDialog::chooseCliente(qint64 id) {
    clienteId_ = id;
    cliente_->setValue(id);
    cantiereId_.reset();
    cantiere_->setValue(QVariant());
    watchCantieri();
    refresh();
}

void NuovoScontrinoDialog::chooseCantiere(qint64 id) {
    cantiereId_ = id;
    cantiere_->setValue(id);
    refresh();
}

// Both the box and its caption end up here, which keeps the flag and the drawn tick equal.
void NuovoScontrinoDialog::setRimborsabile(bool value) {
    rimborsabile_ = value;
    rimborsabileBox_->setValue(value);
}

// `siti_` holds the watch on the current client's sites, and assigning it replaces the one before.
// Without a client both the watch and the list are emptied.
void NuovoScontrinoDialog::watchCantieri() {
    if (!clienteId_) {
        siti_ = {};
        cantiere_->setItems({});
        return;
    }
    // Runs for every update of the sites. While there is no value yet the list is empty; the
    // selection is set again after the items, so a reload keeps the chosen site.
    const auto fill = [this] {
        QList<VSelectItem> items;
        const kit::AsyncValue<std::vector<Cantiere>> current = siti_.read();
        if (const auto& value = current.value()) {
            for (const Cantiere& c : *value) items.append({QVariant(c.i("id")), c.s("nome")});
        }
        cantiere_->setItems(std::move(items));
        cantiere_->setValue(cantiereId_ ? QVariant(*cantiereId_) : QVariant());
    };
    siti_ = container_->watch(cantieriProvider(clienteId_), fill);
    // Called by hand once for what is already there. It reads `siti_`, so the assignment has to
    // come first.
    fill();
}

void NuovoScontrinoDialog::showError(const QString& message) {
    error_->setMessage(message);
    // On a short window the line lies below the fold, under the button the user just pressed.
    const QPointer<NuovoScontrinoDialog> self(this);
    // Queued so that the scroll happens once control is back in the event loop, not while the
    // message has only just been set. By then the message may have been cleared, hence the second
    // look at it.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->error_->message())
                self->scroll_->ensureWidgetVisible(self->error_, 0, 8);
        },
        Qt::QueuedConnection);
}

// Must follow every change to a member that canSave() reads, or the save button keeps a handler
// that no longer matches the form. During a save both buttons lose their handlers.
void NuovoScontrinoDialog::refresh() {
    cantiere_->setSelectEnabled(clienteId_.has_value());
    fileLabel_->setText(file_ ? file_->name : QStringLiteral("Nessun file selezionato"));
    fileLabel_->setAccessibleName(fileLabel_->text());
    fileButton_->setOnPressed(saving_ ? std::function<void()>() : [this] { sceltaFile(); });
    save_->setLabel(saving_ ? QStringLiteral("Caricamento...")
                            : QStringLiteral("Registra scontrino"));
    save_->setLoading(saving_);
    save_->setOnPressed(canSave() ? [this] { _save(); } : std::function<void()>());
}

// The zero defaults only satisfy the optionals: _save() calls this after canSave() has found
// client, site and amount present. An amount of 12.344 leaves as 12.34.
Json NuovoScontrinoDialog::_body(const FileScontrino& file) const {
    Json body = Json::object();
    body["clienteId"] = clienteId_.value_or(0);
    body["cantiereId"] = cantiereId_.value_or(0);
    // Typed amounts may carry more decimals than a euro has; the service gets cents.
    body["importo"] = Money::fromDouble(importo_.value_or(0)).roundedToCents().toDouble();
    body["data"] = data_.toStdString();
    body["categoria"] = categoria_ ? Json(categoria_->toStdString()) : Json();
    body["rimborsabile"] = rimborsabile_;
    body["descrizione"] = descrizione_->text().toStdString();
    body["fileBase64"] = file.base64.toStdString();
    body["fileName"] = file.fileName.toStdString();
    body["mimeType"] = file.mimeType.toStdString();
    return body;
}

QCoro::Task<> NuovoScontrinoDialog::sceltaFile() {
    const QPointer<NuovoScontrinoDialog> self(this);
    platform::FilePanels::OpenOptions options;
    options.types = {{QStringLiteral("Immagini e PDF"),
                      {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                       QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp"),
                       QStringLiteral("pdf")}}};
    QStringList paths;
    try {
        platform::FilePanels& panels = platform::platformChannel<platform::FilePanels>();
        QCoro::Task<QStringList> chosen = panels.openFiles(std::move(options));
        paths = co_await std::move(chosen);
    } catch (const std::exception&) {
        if (self)
            self->showError(QStringLiteral("Impossibile aprire la scelta del file."));
        co_return;
    }
    // Cancelling keeps the earlier choice.
    if (!self || paths.isEmpty() || self->saving_)
        co_return;
    // Only the first path counts, even if the panel returns several.
    const QFileInfo info(paths.first());
    // A file of exactly the limit passes. A refused one leaves `file_` alone, so an earlier valid
    // choice still stands.
    if (info.size() > kMaxFileScontrinoBytes) {
        self->showError(fileScontrinoTroppoGrande());
        co_return;
    }
    // Only path and name are kept; the content is read when saving, so changes made to the file in
    // between are what gets sent.
    self->file_ = FileScelto{info.filePath(), info.fileName()};
    self->error_->setMessage(std::nullopt);
    self->refresh();
}

QCoro::Task<> NuovoScontrinoDialog::_save() {
    // Checked again here because the question on leaving calls this directly, whatever state the
    // button is in.
    if (!canSave())
        co_return;
    // Set before the first wait: from here canSave() is false, so a second call returns at once,
    // and refresh() draws the loading state.
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    error_->setMessage(std::nullopt);
    refresh();

    const QPointer<NuovoScontrinoDialog> self(this);
    // Callback and service are copied into the coroutine, since after a wait the dialog's members
    // may be gone.
    const std::function<void()> onChanged = onChanged_;
    const auto api = container_->read(scontriniApiProvider);
    // What the dialog holds now is what is sent, even if it closes while the file is read.
    Json body = _body(FileScontrino{});
    const QString path = file_->path;
    // Stays empty on success. A refusal, an AppError and any other exception all end as one text
    // here, handled in a single place below.
    std::optional<QString> failure;
    try {
        QCoro::Task<FileScontrino> reading = preparaFileScontrino(path);
        const FileScontrino file = co_await std::move(reading);
        body["fileBase64"] = file.base64.toStdString();
        body["fileName"] = file.fileName.toStdString();
        body["mimeType"] = file.mimeType.toStdString();
        QCoro::Task<EsitoScontrino> request = api->registra(std::move(body));
        const EsitoScontrino esito = co_await std::move(request);
        // A refusal without a text of its own still says what failed.
        if (!esito.ok)
            failure = esito.error.value_or(kFallback);
    } catch (const AppError& error) {
        failure = apiMessage(error, kFallback);
    } catch (...) {
        failure = kFallback;
    }
    if (failure) {
        if (self) {
            // Reset before refresh(), which then gives the buttons their handlers back so the user
            // can try again with everything still filled in.
            self->saving_ = false;
            self->showError(*failure);
            self->refresh();
        } else {
            // With the dialog gone there is no error line left to show the text in, so it goes out
            // through the notice about the ended save.
            tellSaveEnded(inFlight, QStringLiteral("Scontrino non registrato: ") + *failure, true);
        }
        co_return;
    }
    if (self)
        self->saved_ = true;
    tellSaveEnded(inFlight, QStringLiteral("Scontrino registrato."));
    // Runs even when the dialog has closed meanwhile: the receipt is registered, and the caller's
    // list has to learn of it.
    if (onChanged)
        onChanged();
    // Checked afresh because the callback has just run the caller's code. `saved_` is already
    // true, so closing here raises no question about unsaved edits.
    if (self) {
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

// Waits until the dialog's task ends and drops its result: a caller hears of a new receipt through
// `onChanged`, not through this return.
QCoro::Task<> apriNuovoScontrino(QWidget* context, std::vector<Cliente> clienti,
                                 std::function<void()> onChanged) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // The builder owns the client list and the callback, so they last as long as it does; the
    // container is only referenced and must outlive the dialog.
    QCoro::Task<std::optional<bool>> shown =
        showVDialog<bool>(context, [&container, clienti = std::move(clienti),
                                    onChanged = std::move(onChanged)](VDialogRoute&) {
            auto* dialog = new NuovoScontrinoDialog(container, clienti, onChanged);
            dialog->setObjectName(QStringLiteral("nuovo-scontrino"));
            return new VDialogFrame({.title = NuovoScontrinoDialog::title(),
                                     .subtitle = NuovoScontrinoDialog::subtitle(),
                                     .body = dialog,
                                     .maxWidth = NuovoScontrinoDialog::kWidth});
        });
    co_await std::move(shown);
}

}  // namespace vellutara
