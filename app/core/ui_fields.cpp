#include "core/ui_fields.h"

#include "kit/snapshot_animation.h"

#include "models/rec.h"

#include <QLineEdit>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vellutara {

namespace {

constexpr int kMaxControls = 120;
constexpr int kMaxOptions = 40;
constexpr qsizetype kMaxValueLength = 240;

// The names and hidden marks that widgets give their subtrees, kept until the widget goes.
struct Marks {
    std::optional<QString> label;
    bool hidden = false;
};

struct Registry {
    std::vector<std::unique_ptr<UiFieldEntry>> entries;
    int lastId = 0;
    std::unordered_map<const QWidget*, Marks> marks;
};

// Never destroyed: controls and their marks may outlive the static objects at exit.
Registry& registry() {
    static Registry& instance = *new Registry;
    return instance;
}

Marks& marksOf(QWidget* scope) {
    auto& marks = registry().marks;
    const auto [found, inserted] = marks.try_emplace(scope);
    if (inserted) {
        QObject::connect(scope, &QObject::destroyed, [scope] { registry().marks.erase(scope); });
    }
    return found->second;
}

// Like inherited fonts, marks reach down to the edge of a window, not into the windows and
// overlay entries it opens.
const QWidget* up(const QWidget* widget) {
    return widget->isWindow() ? nullptr : widget->parentWidget();
}

bool _isDangerous(const QString& label) {
    static const QRegularExpression pattern(
        QStringLiteral("elimin|cancell|invia|paga|emett|scart|svuota|rimuov|esci|disconn|"
                       "sovrascriv|conferma e|accetta"),
        QRegularExpression::CaseInsensitiveOption);
    return label.contains(pattern);
}

QString _n(const QString& text) {
    return text.toLower().simplified();
}

bool isButton(const UiFieldEntry& entry) {
    return entry.tipo == QLatin1String("button");
}

bool isChoice(const UiFieldEntry& entry) {
    return entry.tipo == QLatin1String("select") || entry.tipo == QLatin1String("choice");
}

// Visible, and not cut away entirely by its window or by any parent on the way, such as the
// viewport of a scroll area or the margin rows a lazy list keeps built out of view.
bool onScreen(const QWidget* widget) {
    // Shown, or hidden only while an entrance animation's picture stands in for it.
    for (const QWidget* each = widget; each; each = each->parentWidget()) {
        if (each->isHidden() && !kit::SnapshotLayer::isCovered(each))
            return false;
        if (each->isWindow())
            break;
    }
    QRect area = widget->rect();
    for (const QWidget* child = widget; !area.isEmpty() && !child->isWindow();
         child = child->parentWidget()) {
        area = area.translated(child->pos()) & child->parentWidget()->rect();
    }
    return !area.isEmpty();
}

// Passwords never reach the assistant: neither their text in the description of the screen nor
// a value set by it. A line edit that hides its text is taken for one even when its control
// forgot to say so.
bool isSecret(const UiFieldEntry& entry) {
    if (entry.secret)
        return true;
    for (const QWidget* widget : {entry.context.data(), entry.context->focusProxy()}) {
        const auto* edit = qobject_cast<const QLineEdit*>(widget);
        if (edit && edit->echoMode() != QLineEdit::Normal)
            return true;
    }
    return false;
}

struct Offered {
    UiFieldEntry* entry;
    QString label;
};

// The controls the assistant may see now, in registration order, with their labels.
std::vector<Offered> _visible() {
    std::vector<Offered> result;
    for (const auto& owned : registry().entries) {
        UiFieldEntry& entry = *owned;
        if (!entry.context || !onScreen(entry.context) || UiVisibility::hiddenAt(entry.context))
            continue;
        // A disabled control cannot be operated by the user, so neither by the assistant.
        if (!entry.context->isEnabled() || isSecret(entry))
            continue;
        QString label = entry.label();
        if (label.isEmpty() || (isButton(entry) && _isDangerous(label)))
            continue;
        result.push_back({&entry, std::move(label)});
    }
    return result;
}

std::optional<qint64> idIn(const Json& reference) {
    if (reference.is_number_integer())
        return reference.get<qint64>();
    if (reference.is_number_float()) {
        const double number = reference.get<double>();
        if (std::abs(number) < 1e15 && std::trunc(number) == number)
            return qint64(number);
        return std::nullopt;
    }
    if (reference.is_string()) {
        bool whole = false;
        const qint64 id =
            QString::fromStdString(reference.get<std::string>()).trimmed().toLongLong(&whole);
        if (whole)
            return id;
    }
    return std::nullopt;
}

// A missing or null reference names nothing, like an empty one: containment would otherwise
// take the first control of all, and the text "null" would find "Annulla".
std::optional<Offered> _find(const Json* reference, bool button) {
    if (!reference || reference->is_null())
        return std::nullopt;
    std::vector<Offered> candidates;
    for (Offered& offered : _visible()) {
        if (isButton(*offered.entry) == button)
            candidates.push_back(std::move(offered));
    }
    if (const auto id = idIn(*reference)) {
        for (const Offered& candidate : candidates) {
            if (candidate.entry->id == *id)
                return candidate;
        }
    }
    const QString wanted = _n(jsonText(*reference));
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Offered& candidate : candidates) {
        if (_n(candidate.label) == wanted)
            return candidate;
    }
    for (const Offered& candidate : candidates) {
        if (_n(candidate.label).contains(wanted))
            return candidate;
    }
    return std::nullopt;
}

const Json* operand(const Json& action, const char* key) {
    const auto found = action.find(key);
    return found == action.end() ? nullptr : &*found;
}

QString valueText(const Json* value) {
    if (!value || value->is_null())
        return QString();
    return jsonText(*value);
}

// An empty text would be contained in every label and pick the first option: it sets nothing.
std::optional<QString> optionFor(const QList<UiOption>& options, const QString& text) {
    const QString wanted = _n(text);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const UiOption& option : options) {
        if (_n(option.label) == wanted || _n(option.value) == wanted)
            return option.value;
    }
    for (const UiOption& option : options) {
        if (_n(option.label).contains(wanted))
            return option.value;
    }
    return std::nullopt;
}

// Ho premuto "Salva".
QString reportOf(const QString& done, const QString& label) {
    return done + QStringLiteral(" \"") + label + QStringLiteral("\".");
}

QString readValue(const UiFieldEntry& entry) {
    QString value;
    try {
        value = entry.value ? entry.value() : QString();
    } catch (...) {
        return QString();
    }
    if (value.size() <= kMaxValueLength)
        return value;
    qsizetype cut = kMaxValueLength;
    if (value.at(cut - 1).isHighSurrogate())
        --cut;  // never half a character
    return value.left(cut) + QChar(0x2026);
}

std::string utf8Bytes(const QString& text) {
    return text.toStdString();
}

}  // namespace

QString UiFieldEntry::label() const {
    if (context) {
        if (auto scoped = UiFieldLabel::of(context); scoped && !scoped->isEmpty())
            return *scoped;
    }
    return baseLabel;
}

UiField::UiField(QWidget* control, const QString& tipo, UiFieldSpec spec)
    : entry_(UiFields::add(tipo)) {
    entry_->context = control;
    setLabel(spec.label);
    setValue(std::move(spec.value));
    setAction(std::move(spec.action));
    setOptions(std::move(spec.options));
    setSecret(spec.secret);
}

UiField::~UiField() {
    reset();
}

UiField::UiField(UiField&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}

UiField& UiField::operator=(UiField&& other) noexcept {
    if (this != &other) {
        reset();
        entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
}

int UiField::id() const {
    return entry_ ? entry_->id : 0;
}

void UiField::reset() {
    if (entry_)
        UiFields::remove(std::exchange(entry_, nullptr));
}

void UiField::setLabel(const QString& label) {
    if (entry_)
        entry_->baseLabel = label;
}

void UiField::setValue(std::function<QString()> value) {
    if (entry_)
        entry_->value = std::move(value);
}

void UiField::setAction(std::function<void(const QString&)> action) {
    if (entry_)
        entry_->action = std::move(action);
}

void UiField::setOptions(QList<UiOption> options) {
    if (entry_)
        entry_->options = std::move(options);
}

void UiField::setSecret(bool secret) {
    if (entry_)
        entry_->secret = secret;
}

void UiFieldLabel::set(QWidget* scope, const QString& label) {
    marksOf(scope).label = label;
}

void UiFieldLabel::clear(QWidget* scope) {
    auto& marks = registry().marks;
    if (const auto found = marks.find(scope); found != marks.end())
        found->second.label.reset();
}

std::optional<QString> UiFieldLabel::of(const QWidget* place) {
    const auto& marks = registry().marks;
    if (marks.empty())
        return std::nullopt;
    for (const QWidget* widget = place; widget; widget = up(widget)) {
        const auto found = marks.find(widget);
        if (found != marks.end() && found->second.label)
            return found->second.label;
    }
    return std::nullopt;
}

void UiVisibility::setHidden(QWidget* scope, bool hidden) {
    marksOf(scope).hidden = hidden;
}

bool UiVisibility::hiddenAt(const QWidget* place) {
    const auto& marks = registry().marks;
    if (marks.empty())
        return false;
    for (const QWidget* widget = place; widget; widget = up(widget)) {
        const auto found = marks.find(widget);
        if (found != marks.end() && found->second.hidden)
            return true;
    }
    return false;
}

UiFieldEntry* UiFields::add(const QString& tipo) {
    Registry& reg = registry();
    auto entry = std::make_unique<UiFieldEntry>();
    entry->id = ++reg.lastId;
    entry->tipo = tipo;
    reg.entries.push_back(std::move(entry));
    return reg.entries.back().get();
}

void UiFields::remove(UiFieldEntry* entry) {
    std::erase_if(registry().entries, [entry](const std::unique_ptr<UiFieldEntry>& each) {
        return each.get() == entry;
    });
}

QList<const UiFieldEntry*> UiFields::entries() {
    QList<const UiFieldEntry*> result;
    for (const auto& entry : registry().entries) result.append(entry.get());
    return result;
}

std::optional<Json> UiFields::snapshot() {
    std::vector<Offered> visible = _visible();
    if (visible.empty())
        return std::nullopt;
    if (visible.size() > size_t(kMaxControls))
        visible.resize(kMaxControls);
    Json campi = Json::array();
    Json pulsanti = Json::array();
    for (const Offered& offered : visible) {
        const UiFieldEntry& entry = *offered.entry;
        if (isButton(entry)) {
            pulsanti.push_back({{"id", entry.id}, {"etichetta", utf8Bytes(offered.label)}});
            continue;
        }
        Json field = {{"id", entry.id},
                      {"tipo", utf8Bytes(entry.tipo)},
                      {"etichetta", utf8Bytes(offered.label)},
                      {"valore", utf8Bytes(readValue(entry))}};
        if (!entry.options.isEmpty()) {
            Json labels = Json::array();
            for (const UiOption& option :
                 entry.options.first(std::min<qsizetype>(entry.options.size(), kMaxOptions))) {
                labels.push_back(utf8Bytes(option.label));
            }
            field["opzioni"] = std::move(labels);
        }
        campi.push_back(std::move(field));
    }
    return Json{{"campi", std::move(campi)}, {"pulsanti", std::move(pulsanti)}};
}

std::optional<QString> UiFields::apply(const Json& action) {
    if (!action.is_object())
        return std::nullopt;
    const Json* name = operand(action, "action");
    if (!name || !name->is_string())
        return std::nullopt;
    const std::string& operation = name->get_ref<const std::string&>();

    // The control's action may close the screen and take its entry with it: what is needed
    // afterwards is copied first.
    if (operation == "ui.click") {
        const auto found = _find(operand(action, "pulsante"), true);
        if (!found)
            return std::nullopt;
        const auto press = found->entry->action;
        const QString report = reportOf(QStringLiteral("Ho premuto"), found->label);
        if (press)
            press(QStringLiteral("click"));
        return report;
    }
    if (operation == "ui.set") {
        const auto found = _find(operand(action, "campo"), false);
        if (!found)
            return std::nullopt;
        QString text = valueText(operand(action, "valore"));
        if (isChoice(*found->entry)) {
            const auto option = optionFor(found->entry->options, text);
            if (!option)
                return std::nullopt;
            text = *option;
        }
        const auto set = found->entry->action;
        const QString report = reportOf(QStringLiteral("Ho impostato"), found->label);
        if (set)
            set(text);
        return report;
    }
    return std::nullopt;
}

}  // namespace vellutara
