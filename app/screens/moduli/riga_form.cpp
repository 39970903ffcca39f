/*
 * Turns a module's field list into a form and saves the row it edits. The controls write into one
 * JSON object, values_, and _save sends all of it, adding a row or updating one. Number texts can
 * be refused: numberEdited puts the refusal in errors_, and refreshSave takes the handler off the
 * save button while one stands or a save is running. _save checks that handler too, so refreshSave
 * has to follow each change of errors_ or saving_. showRigaForm sets the form and its buttons in a
 * dialog.
 */
#include "screens/moduli/riga_form.h"

#include "controls/capped_scroll.h"
#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/unsaved_question.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_date_field.h"
#include "controls/v_dialog.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/formatting.h"
#include "core/moduli_api.h"
#include "kit/layout_builder.h"
#include "kit/leave_guard.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"
#include "screens/moduli/moduli_providers.h"

#include <QEvent>

#include <cmath>

namespace vellutara {

namespace {

// Above this a double no longer holds every whole number, so its digits are left as they are.
constexpr double kExactWholeLimit = 9007199254740992.0;

// The rule the table's "Sì" follows: true and 1 tick the box, anything else, null included, leaves
// it clear.
bool checkedValue(const Json& value) {
    return (value.is_boolean() && value.get<bool>()) ||
           (value.is_number() && value.get<double>() == 1.0);
}

}  // namespace

QString _numberText(const Json& value) {
    if (value.is_null())
        return QString();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The limit also keeps the cast within qint64, where a larger double such as 1e300 would
        // be undefined. 12.5 fails the test against its truncation, 12, and is written as text.
        if (std::isfinite(number) && number == std::trunc(number) &&
            std::abs(number) < kExactWholeLimit)
            return QString::number(qint64(number));
    }
    return jsonText(value);
}

QString RigaForm::numberError() {
    return QStringLiteral("Non è un numero valido: scrivi ad esempio 12 o 1,5.");
}

RigaForm::RigaForm(kit::ProviderContainer& container, Rec instance, std::optional<Rec> record,
                   std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent),
      container_(&container),
      instance_(std::move(instance)),
      record_(std::move(record)),
      onSaved_(std::move(onSaved)) {
    const Json& data = record_ ? record_->raw("data") : Json();
    // A copy, so Annulla leaves the record untouched. Anything but an object is replaced by an
    // empty one, as values are set by key below. The controls read values_ while being built, so
    // it comes first.
    values_ = data.is_object() ? data : Json::object();

    std::vector<kit::Node> list{kit::spacing(kFieldGap)};
    for (const Rec& field : instance_.l("fields"))
        list.push_back(new LField(field.s("label"), _control(field)));
    list.push_back(kit::Spacer());
    QWidget* fields = kit::Column(list).build();
    fields_ = fields;

    auto* scroll = new CappedScroll(
        fields, [](const QWidget& self) { return self.window() ? self.window()->height() : 480; });
    scroll->setObjectName(QStringLiteral("riga-form-fields"));
    scroll_ = scroll;
    // The fields grow once shown on a phone (taller boxes) or under a refusal: the dialog
    // measures the card again.
    fields->installEventFilter(this);
    kit::Column{kit::Flex(1, scroll)}.applyTo(this);

    cancel_ = new VButton({.onPressed =
                               [this] {
                                   if (VDialogRoute* route = VDialogRoute::of(this))
                                       route->pop();
                               },
                           .label = QStringLiteral("Annulla"),
                           .variant = VVariant::outline,
                           .size = VSize::normal});
    save_ = new VButton({.label = isNew() ? QStringLiteral("Aggiungi") : QStringLiteral("Salva"),
                         .variant = VVariant::primary,
                         .size = VSize::normal});
    actions_ = new DialogActions({cancel_, save_}, true, this);
    refreshSave();
}

RigaForm::~RigaForm() = default;

bool RigaForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fields_ && event->type() == QEvent::LayoutRequest)
        scroll_->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QString RigaForm::title() const {
    return isNew() ? QStringLiteral("Nuova riga") : QStringLiteral("Modifica riga");
}

QString RigaForm::subtitle() const {
    return moduleDisplayName(instance_);
}

std::optional<QString> RigaForm::fieldError(const QString& key) const {
    // Only number fields are in errors_; for another key the lookup gives null.
    const FormError* error = errors_.value(key);
    return error ? error->message() : std::nullopt;
}

VTextController* RigaForm::controllerFor(const QString& key, const QString& initial) {
    // A reference to the map's own slot, created as null for a new key, so the assignment below
    // stores the controller. `initial` counts on the first call alone; later ones get the
    // controller with the text typed so far.
    VTextController*& controller = controllers_[key];
    if (!controller)
        controller = new VTextController(initial, this);
    return controller;
}

QWidget* RigaForm::_control(const Rec& field) {
    const QString key = field.s("key");
    const std::string jsonKey = key.toStdString();
    const QString type = field.s("type");
    // Tested first because operator[] on a missing key would insert a null, and saving would then
    // send keys the user never touched.
    const Json value = values_.contains(jsonKey) ? values_[jsonKey] : Json();
    QWidget* control = nullptr;

    if (type == u"boolean") {
        auto* box = new VCheckbox({.value = checkedValue(value), .size = kCheckboxSize});
        box->setOnChanged([this, box, jsonKey](bool checked) {
            values_[jsonKey] = checked;
            box->setValue(checked);
        });
        // The checkbox itself and not the row around it, so control(key) gives the widget that
        // takes input.
        controls_.insert(key, box);
        return kit::Row{box, kit::Spacer()}.build();
    }
    if (type == u"select") {
        QList<VSelectItem> items;
        for (const QString& option : field.strs("options")) items.append({option, option});
        // A stored value that is no text shows as nothing chosen; it stays in values_ until an
        // option is picked.
        auto* select =
            new VSelect({.value = value.is_string() ? QVariant(jsonText(value)) : QVariant(),
                         .items = std::move(items),
                         .placeholder = QStringLiteral("Scegli...")});
        select->setOnChanged([this, select, jsonKey](const QVariant& chosen) {
            values_[jsonKey] = chosen.toString().toStdString();
            select->setValue(chosen);
        });
        control = select;
    } else if (type == u"date") {
        auto* date = new VDateField({.value = value.is_string() ? jsonText(value) : QString()});
        date->setOnChanged([this, date, jsonKey](const QString& iso) {
            values_[jsonKey] = iso.toStdString();
            date->setValue(iso);
        });
        control = date;
    } else if (type == u"number") {
        auto* text = new VTextField(
            {.controller = controllerFor(key, _numberText(value)),
             .onChanged = [this, key](const QString& typed) { numberEdited(key, typed); },
             .keyboardType = Qt::ImhFormattedNumbersOnly});
        auto* error = new FormError;
        errors_.insert(key, error);
        controls_.insert(key, text);
        return kit::Column{text, error}.build();
    } else {
        // Also takes types none of the branches name. Typing stores text whatever kind the value
        // had, while an untouched field keeps its kind.
        auto* text = new VTextField(
            {.controller = controllerFor(key, value.is_null() ? QString() : jsonText(value)),
             .onChanged = [this, jsonKey](const QString& typed) {
                 values_[jsonKey] = typed.toStdString();
             }});
        control = text;
    }
    controls_.insert(key, control);
    return control;
}

void RigaForm::numberEdited(const QString& key, const QString& text) {
    FormError* error = errors_.value(key);
    const std::string jsonKey = key.toStdString();
    if (text.trimmed().isEmpty()) {
        // Clearing a number is deliberate: the row keeps no value for it.
        values_[jsonKey] = nullptr;
        error->setMessage(std::nullopt);
    } else if (const std::optional<double> number = parseDecimal(text)) {
        // "1,5" is stored as the number 1.5, not as text.
        values_[jsonKey] = *number;
        error->setMessage(std::nullopt);
    } else {
        // The stored value stays; saving waits until the text reads as a number.
        error->setMessage(numberError());
    }
    refreshSave();
}

void RigaForm::refreshSave() {
    const bool refused = std::any_of(errors_.cbegin(), errors_.cend(),
                                     [](const FormError* e) { return e->message().has_value(); });
    save_->setLoading(saving_);
    // An empty function disables the button. One refused field is enough, even if the others are
    // valid.
    save_->setOnPressed(saving_ || refused ? std::function<void()>() : [this] { _save(); });
}

QCoro::Task<> RigaForm::_save() {
    // Covers calls that do not come from the button, and a second one while the first is waiting.
    if (saving_ || !save_->options().onPressed)
        co_return;
    saving_ = true;
    const kit::SaveInFlight inFlight(this);
    refreshSave();

    const QPointer<RigaForm> self(this);
    const bool added = isNew();
    // Copied out of the form, which may be closed and deleted during the request; the page's
    // refresh still has to run then.
    const std::function<void()> onSaved = onSaved_;
    // A new row goes by the module's id, a change by the row's own.
    const qint64 id = added ? instance_.id() : record_->id();
    const auto api = container_->read(moduliApiProvider);
    try {
        QCoro::Task<> request =
            added ? api->aggiungiRiga(id, values_) : api->aggiornaRiga(id, values_);
        co_await std::move(request);
    } catch (const AppError& error) {
        tellSaveEnded(inFlight, apiMessage(error, kApiMessageFallback), true);
        if (!self)
            co_return;
        // The dialog stays open with its values, and the button works again for another try.
        self->saving_ = false;
        self->refreshSave();
        co_return;
    }
    tellSaveEnded(inFlight,
                  added ? QStringLiteral("Riga aggiunta.") : QStringLiteral("Riga aggiornata."));
    if (onSaved)
        onSaved();
    // saving_ stays true, so the closing dialog cannot send the row twice.
    if (self) {
        if (VDialogRoute* route = VDialogRoute::of(self))
            route->pop(true);
    }
}

VDialogRoute* showRigaForm(QWidget* context, const Rec& instance, std::optional<Rec> record,
                           std::function<void()> onSaved) {
    kit::ProviderContainer& container = kit::ProviderScope::of(context);
    // `instance` and `record` are captured as copies, so a reload of the page's module does not
    // reach an open form. The container is held by reference and has to outlive the dialog.
    return openVDialog(context,
                       [&container, instance, record = std::move(record),
                        onSaved = std::move(onSaved)](VDialogRoute&) -> QWidget* {
                           auto* form = new RigaForm(container, instance, record, onSaved);
                           return new VDialogFrame({.title = form->title(),
                                                    .subtitle = form->subtitle(),
                                                    .body = form,
                                                    .maxWidth = RigaForm::kWidth,
                                                    .actions = form->actions()});
                       });
}

}  // namespace vellutara
