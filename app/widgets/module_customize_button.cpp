/*
 * Lets the user choose a module's title, the entries it shows, their order and the row density,
 * and saves each choice on its own. The button opens a CustomizeDialog, which watches the module's
 * preferences and builds its content from their values and schema; _merged turns both into rows,
 * and the tiles get handlers bound to those rows. A handler works out the new value and hands it
 * to _set, which sends it to the service and then invalidates the provider, so the result comes
 * back through rebuild. The only unsaved input carried across a rebuild is editedTitle_.
 */
#include "widgets/module_customize_button.h"

#include "controls/accessible_role.h"
#include "controls/capped_scroll.h"
#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/fixed_colours.h"
#include "controls/form_blocks.h"
#include "controls/toast.h"
#include "controls/v_icon_button.h"
#include "controls/v_spinner.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "controls/wrap_layout.h"
#include "core/lucide_icons.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "core/typography.h"
#include "core/ui_fields.h"
#include "kit/layout_builder.h"
#include "kit/provider_scope.h"
#include "models/app_error.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <climits>

namespace vellutara {
namespace {

using namespace kit::tree;

// The two list kinds. The same string is the key in the schema, the preference key that _set sends
// and the end of the list's object name, so changing one affects all three.
const QString kFields = QStringLiteral("fields");
const QString kWidgets = QStringLiteral("widgets");

constexpr char32_t kUpGlyph = lucide::kArrowUp;
constexpr char32_t kDownGlyph = lucide::kArrowDown;
constexpr int kSpinnerRoom = 30;
constexpr int kTitleGap = 8;
constexpr int kAfterTitle = 16;
constexpr int kAfterList = 14;
constexpr int kDensityGap = 8;
constexpr int kGlowRoom = 12;

// The entry `key` of `object`, null when absent or when `object` is no object.
const Json& entryOf(const Json& object, const char* key) {
    // Shared by all calls, since the function returns a reference that must outlive it. As null is
    // no object, lookups can be nested: a missing outer entry makes the inner one null too.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

// An entry present but set to JSON null counts as missing, so its section is not drawn.
bool schemaHas(const ModuleUi& ui, const char* key) {
    return !entryOf(ui.schema, key).is_null();
}

// Each element read as text; none when `value` is no list.
QStringList textsOf(const Json& value) {
    QStringList texts;
    if (value.is_array()) {
        for (const Json& item : value) texts << jsonText(item);
    }
    return texts;
}

std::optional<QString> schemaText(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return jsonText(value);
}

QStringList visibleKeys(const std::vector<VisibilityRow>& rows) {
    QStringList keys;
    for (const VisibilityRow& row : rows) {
        if (row.visible)
            keys << row.key;
    }
    return keys;
}

// Writes the list in the order given: the position in the array is the saved order.
Json keysJson(const QStringList& keys) {
    Json list = Json::array();
    for (const QString& key : keys) list.push_back(key.toStdString());
    return list;
}

QString capitalised(const QString& option) {
    return option.isEmpty() ? option : option.left(1).toUpper() + option.mid(1);
}

// Decides whether rebuild can keep the present widgets. Whatever the dialog draws from ModuleUi
// must be compared here, or a change to it would leave the old content on screen.
bool sameUi(const ModuleUi& a, const ModuleUi& b) {
    return a.fields == b.fields && a.blocks == b.blocks && a.density == b.density &&
           a.title == b.title && a.schema == b.schema;
}

// The scope of the window the dialog stands in, looked up again after an await: by then the
// window may be gone, and its providers with it.
kit::ProviderScope* scopeAbove(QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (auto* scope =
                widget->findChild<kit::ProviderScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

// A scroll area does not pass on the layout changes of the widget it scrolls; the dialog's
// card measures its height from the scroll area, so it is told when the content regrows (the
// phone form of the controls, a wrapped row).
class RemeasureOnLayout : public QObject {
public:
    // Owned by the content it watches, so it goes away with that content at the next rebuild; the
    // scroll area is held weakly because it has its own lifetime.
    RemeasureOnLayout(QWidget* content, QWidget* scroll) : QObject(content), scroll_(scroll) {
        content->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && scroll_)
            scroll_->updateGeometry();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> scroll_;
};

// The controls inside an LField take its caption as their name; a button keeps its own.
VButton* ownNamed(VButton* button) {
    UiFieldLabel::set(button, button->options().label);
    return button;
}

}  // namespace

std::vector<VisibilityRow> _merged(const ModuleUi& ui, const QString& kind,
                                   const ModuleLabels& labels) {
    // The temporary key string lives until this statement ends, which is enough: the reference
    // returned points into ui.schema or at the shared null, not into the key.
    const Json& entry = entryOf(ui.schema, kind.toStdString().c_str());
    const QStringList options = textsOf(entryOf(entry, "options"));
    const std::optional<QStringList>& stored = kind == kFields ? ui.fields : ui.blocks;
    // A stored list that is empty still counts as stored and hides every option; the schema's
    // default applies only when nothing is stored.
    const QStringList chosen = stored ? *stored : textsOf(entryOf(entry, "default"));

    std::vector<VisibilityRow> rows;
    const auto add = [&](const QString& key, bool visible) {
        rows.push_back({.key = key, .label = labels.value(key, key), .visible = visible});
    };
    // With c, a stored and the options a, b, c, d, the rows are c and a visible, then b and d
    // hidden. A stored key that the schema no longer offers keeps its row, and a key without a
    // label shows as itself.
    for (const QString& key : chosen) add(key, true);
    for (const QString& key : options) {
        if (!chosen.contains(key))
            add(key, false);
    }
    return rows;
}

// ---- ModuleCustomizeButton ----

ModuleCustomizeButton::ModuleCustomizeButton(QString moduleKey, ModuleLabels labels,
                                             QWidget* parent)
    : VButton({.label = QStringLiteral("Personalizza"),
               .icon = kIcon,
               .variant = VVariant::outline,
               .size = VSize::sm},
              parent),
      moduleKey_(std::move(moduleKey)),
      labels_(std::move(labels)) {
    setOnPressed([this] { open(); });
}

QCoro::Task<> ModuleCustomizeButton::open() {
    // Looked up at the press and not in the constructor, where the button may not yet stand in a
    // window. The builder keeps a reference to the container but its own copies of the key and
    // labels.
    kit::ProviderContainer& container = kit::ProviderScope::of(this);
    VDialogBuilder builder = [&container, module = moduleKey_,
                              labels = labels_](VDialogRoute&) -> QWidget* {
        return new CustomizeDialog(container, module, labels);
    };
    QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(this, std::move(builder));
    co_await std::move(dialog);
}

// ---- VisibilityTile ----

VisibilityTile::VisibilityTile(const VisibilityRow& row, QWidget* parent)
    : QWidget(parent), row_(row) {
    setAccessibleRole(this, QAccessible::ListItem);
    setAccessibleName(row.label);
    // The switch is named by its row, for the assistant and for screen readers.
    UiFieldLabel::set(this, row.label);
    setAttribute(Qt::WA_NoSystemBackground);

    up_ = new VIconButton({.icon = kUpGlyph, .size = 28, .iconSize = 14});
    up_->setAccessibleName(QStringLiteral("Sposta su"));
    down_ = new VIconButton({.icon = kDownGlyph, .size = 28, .iconSize = 14});
    down_->setAccessibleName(QStringLiteral("Sposta giù"));
    label_ = new QLabel(row.label);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    QFont font = interFont(kLabelSize);
    // A hidden entry is struck through as well as muted, so the state does not rest on colour
    // alone. Both come from the row given at construction; a saved change arrives as a new tile.
    font.setStrikeOut(!row.visible);
    label_->setFont(font);
    followTokens(label_, [this](const VTokens& tokens) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText,
                         row_.visible ? tokens.foreground : tokens.mutedForeground);
        label_->setPalette(palette);
    });
    switch_ = new VSwitch({.value = row.visible});

    Row{padding(6, 4),
        Align(Qt::AlignVCenter, up_),
        Align(Qt::AlignVCenter, down_),
        Gap(6),
        Flex(1, Align(Qt::AlignVCenter, label_)),
        Align(Qt::AlignVCenter, switch_)}
        .applyTo(this);
}

QColor VisibilityTile::fill() const {
    return fixed::customizeTileFill(VThemeScope::of(const_cast<VisibilityTile*>(this)).isDark);
}

void VisibilityTile::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeX::v(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the one-pixel pen centred on the outline covers
    // exactly the outermost pixel and is not cut at the widget's edge.
    const QPainterPath outline = squircle(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius);
    painter.setPen(QPen(tokens.border, 1.0));
    painter.setBrush(fill());
    painter.drawPath(outline);
}

// ---- CustomizeDialog ----

CustomizeDialog::CustomizeDialog(kit::ProviderContainer& container, QString moduleKey,
                                 ModuleLabels labels, QWidget* parent)
    : CustomizeDialog(container, std::move(moduleKey), std::move(labels),
                      // The card's height limit cuts it; the column scrolls past it.
                      new CappedScroll(new QWidget, [](const QWidget&) { return INT_MAX; }),
                      parent) {}

// Takes the scroll area as an argument because it is needed twice: the frame receives it as its
// body and scroll_ keeps it for rebuild to swap the content.
CustomizeDialog::CustomizeDialog(kit::ProviderContainer& container, QString moduleKey,
                                 ModuleLabels labels, CappedScroll* body, QWidget* parent)
    : VDialogFrame({.title = QStringLiteral("Personalizza modulo"),
                    .subtitle = QStringLiteral("Le stesse opzioni sono disponibili anche dalla "
                                               "chat — resta tutto reversibile in ogni momento."),
                    .body = body,
                    .maxWidth = kMaxWidth},
                   parent),
      moduleKey_(std::move(moduleKey)),
      labels_(std::move(labels)),
      container_(container),
      scroll_(body) {
    ui_ = container_.watch(moduleUiProvider(moduleKey_), [this] { rebuild(); });
    // The first build, which puts in the spinner or the content; later ones come from the
    // subscription above.
    rebuild();
}

CustomizeDialog::~CustomizeDialog() = default;

// Finds the list by the object name that _list gives it. While the spinner shows there is no such
// list, so the result is empty.
QList<VisibilityTile*> CustomizeDialog::tiles(const QString& kind) const {
    if (!content_)
        return {};
    auto* list = content_->findChild<QWidget*>(QStringLiteral("list-") + kind);
    return list ? list->findChildren<VisibilityTile*>(QString(), Qt::FindDirectChildrenOnly)
                : QList<VisibilityTile*>();
}

QList<VButton*> CustomizeDialog::densityButtons() const {
    if (!content_)
        return {};
    auto* row = content_->findChild<QWidget*>(QStringLiteral("density"));
    return row ? row->findChildren<VButton*>(QString(), Qt::FindDirectChildrenOnly)
               : QList<VButton*>();
}

QStringList CustomizeDialog::sectionLabels() const {
    QStringList labels;
    if (!content_)
        return labels;
    // Direct children only: the sections must stay immediate children of the content column to be
    // listed, in the order buildContent adds them.
    for (LField* field : content_->findChildren<LField*>(QString(), Qt::FindDirectChildrenOnly))
        labels << field->label();
    return labels;
}

void CustomizeDialog::rebuild() {
    const kit::AsyncValue<ModuleUi> value = ui_.read();
    const std::optional<ModuleUi>& ui = value.value();
    // A refresh that brings back what is shown changes nothing, so a field being typed in
    // keeps its focus.
    if (ui && shown_ && sameUi(*ui, *shown_))
        return;
    // The spinner is already up. On the very first call loading_ is true as well, but content_ is
    // still null, so the spinner does get built.
    if (!ui && loading_ && content_)
        return;

    loading_ = !ui;
    shown_ = ui;
    // Both belong to the content about to be replaced. They are cleared before the new build so
    // that neither the accessors nor setEditedTitle reach the old widgets, and they stay null when
    // the schema has no title.
    titleField_ = nullptr;
    saveTitle_ = nullptr;
    QWidget* next;
    if (ui) {
        next = buildContent(*ui);
    } else {
        next = Column{padding(kSpinnerRoom), Flex(1, Align(Qt::AlignCenter, new VSpinner(20)))}
                   .build();
    }

    // Read before the swap, because a scroll area starts a new widget at the top; it is put back
    // once the new content is in.
    const int position = scroll_->verticalScrollBar()->value();
    // takeWidget hands the old content over to this method. It is hidden at once but deleted from
    // the event loop, so that a handler of one of its widgets still on the call stack can finish.
    if (QWidget* previous = scroll_->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    scroll_->setWidget(next);
    // Has to follow setWidget, which in a QScrollArea turns the background fill on.
    next->setAutoFillBackground(false);
    new RemeasureOnLayout(next, scroll_);
    content_ = next;
    scroll_->verticalScrollBar()->setValue(position);
    scroll_->updateGeometry();
}

// The schema decides which sections exist: each appears only when its entry is there, in the fixed
// order title, fields, widgets, density.
QWidget* CustomizeDialog::buildContent(const ModuleUi& ui) {
    std::vector<kit::Node> items;
    if (schemaHas(ui, "title")) {
        const QString hint =
            schemaText(entryOf(entryOf(ui.schema, "title"), "default")).value_or(QString());
        // An unsaved edit wins over the stored title, so saving a density or a toggle halfway
        // through typing does not lose the text when the content is rebuilt.
        titleField_ =
            new VTextField({.initialValue = editedTitle_.value_or(ui.title.value_or(QString())),
                            .placeholder = hint,
                            .onChanged = [this](const QString& text) {
                                setEditedTitle(text);
                            }});
        saveTitle_ = ownNamed(new VButton(
            {.label = QStringLiteral("Salva"), .variant = VVariant::outline, .size = VSize::sm}));
        QWidget* row =
            Row{spacing(kTitleGap), Flex(1, titleField_), Align(Qt::AlignVCenter, saveTitle_)}
                .build();
        items.emplace_back(new LField(QStringLiteral("Titolo"), row));
        items.push_back(Gap(kAfterTitle));
        // Binds the new save button to the pending edit, if there is one; without this call a
        // rebuild would leave the text in the field and no way to save it.
        setEditedTitle(editedTitle_);
    }
    const auto addList = [&](const QString& kind, const QString& caption) {
        QWidget* list = _list(kind, _merged(ui, kind, labels_));
        list->setAccessibleName(caption);
        items.emplace_back(new LField(caption, list));
        items.push_back(Gap(kAfterList));
    };
    if (schemaHas(ui, "fields"))
        addList(kFields, QStringLiteral("Campi visibili e ordine"));
    if (schemaHas(ui, "widgets"))
        addList(kWidgets, QStringLiteral("Widget visibili e ordine"));
    if (schemaHas(ui, "density"))
        items.emplace_back(new LField(QStringLiteral("Densità righe"), densityRow(ui)));
    items.push_back(Spacer());
    return Column(items).build();
}

// The first tile gets no action for up and the last none for down. The handlers hold copies of the
// rows, since they run long after this call has returned.
QWidget* CustomizeDialog::_list(const QString& kind, const std::vector<VisibilityRow>& rows) {
    std::vector<kit::Node> tiles{spacing(kTileGap)};
    const int count = int(rows.size());
    for (int index = 0; index < count; ++index) {
        const VisibilityRow& row = rows[size_t(index)];
        auto* tile = new VisibilityTile(row);
        // Each action works on the rows as drawn: the stored state, not a pending change.
        if (index > 0)
            tile->upButton()->setOnPressed(
                [this, kind, rows, index] { _move(kind, rows, index, -1); });
        if (index < count - 1)
            tile->downButton()->setOnPressed(
                [this, kind, rows, index] { _move(kind, rows, index, +1); });
        tile->visibleSwitch()->setOnChanged(
            [this, kind, rows, key = row.key](bool visible) { _toggle(kind, rows, key, visible); });
        tiles.emplace_back(tile);
    }
    QWidget* list = Column(tiles).build();
    // The name by which tiles() finds this list.
    list->setObjectName(QStringLiteral("list-") + kind);
    setAccessibleRole(list, QAccessible::List);
    return list;
}

QWidget* CustomizeDialog::densityRow(const ModuleUi& ui) {
    const Json& entry = entryOf(ui.schema, "density");
    // The stored density, else the schema's default. With neither, no option equals it and all the
    // buttons are drawn as outlines.
    const std::optional<QString> current =
        ui.density ? ui.density : schemaText(entryOf(entry, "default"));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("density"));
    auto* wrap = new WrapLayout(row, kDensityGap, kDensityGap);
    // The primary button's glow falls below it; the scroll area would cut it off.
    wrap->setContentsMargins(0, 0, 0, kGlowRoom);
    for (const QString& option : textsOf(entryOf(entry, "options"))) {
        auto* button = ownNamed(new VButton(
            {.onPressed = [this, option] { _set(QStringLiteral("density"), option.toStdString()); },
             .label = capitalised(option),
             .variant = option == current ? VVariant::primary : VVariant::outline,
             .size = VSize::sm}));
        // The answer is fixed at build time. It stays right because sameUi compares the density,
        // so a changed one brings new buttons.
        setChoiceAccess(button, QAccessible::RadioButton,
                        [chosen = option == current] { return chosen; });
        wrap->addWidget(button);
    }
    return row;
}

// Keeps the save button in step with the pending title: it has an action only while there is an
// edit. Without a button, only the text is recorded.
void CustomizeDialog::setEditedTitle(std::optional<QString> title) {
    editedTitle_ = std::move(title);
    if (!saveTitle_)
        return;
    if (!editedTitle_) {
        saveTitle_->setOnPressed({});
        return;
    }
    saveTitle_->setOnPressed([this] {
        // Copied out first, since clearing the edit on the next line would leave an empty title to
        // save.
        const QString text = editedTitle_.value_or(QString());
        setEditedTitle(std::nullopt);
        _set(QStringLiteral("title"), text.toStdString());
    });
}

void CustomizeDialog::_toggle(const QString& kind, const std::vector<VisibilityRow>& rows,
                              const QString& key, bool visible) {
    // The row changes in place, so with a and b visible and c and d hidden, switching d on saves
    // a, b, d.
    std::vector<VisibilityRow> next = rows;
    for (VisibilityRow& row : next) {
        if (row.key == key)
            row.visible = visible;
    }
    const QStringList keys = visibleKeys(next);
    // An empty list would be saved as a real choice that hides everything, so the last visible
    // entry cannot be switched off.
    if (keys.isEmpty()) {
        toast(this, QStringLiteral("Deve restare visibile almeno un elemento."), {.error = true});
        return;
    }
    _set(kind, keysJson(keys));
}

void CustomizeDialog::_move(const QString& kind, const std::vector<VisibilityRow>& rows, int index,
                            int step) {
    const int other = index + step;
    if (index < 0 || other < 0 || index >= int(rows.size()) || other >= int(rows.size()))
        return;
    std::vector<VisibilityRow> next = rows;
    // Swaps neighbours among all the rows, but only the visible keys are sent: with a and b
    // visible, moving b up saves b, a. Hidden rows have no stored order and return in the
    // schema's.
    std::swap(next[size_t(index)], next[size_t(other)]);
    _set(kind, keysJson(visibleKeys(next)));
}

// Callers drop the returned task; a QCoro coroutine starts at once and runs on without it. The
// parameters are by value because they must live in the coroutine's frame, not in a caller that
// has already returned.
QCoro::Task<> CustomizeDialog::_set(QString prefKey, Json value) {
    // The dialog can be closed and destroyed during the request. What is needed afterwards is
    // therefore taken now as a copy, a shared pointer or a weak pointer, and no member may be used
    // after the await unless self is checked.
    const QPointer<CustomizeDialog> self(this);
    const QPointer<kit::ProviderScope> scope(scopeAbove(this));
    const QString module = moduleKey_;
    const std::shared_ptr<const AnagraficheApi> api = container_.read(anagraficheApiProvider);
    bool saved = true;
    try {
        QCoro::Task<Rec> request = api->setModuleUiPref(module, prefKey, std::move(value));
        co_await std::move(request);
    } catch (const AppError&) {
        saved = false;
    }
    if (saved) {
        // The module page reads the same member, so it follows too, even after the dialog
        // has closed.
        if (scope)
            scope->container().invalidate(moduleUiProvider(module));
        co_return;
    }
    // Told only while the dialog still exists and is open, as the toast needs a living widget to
    // stand on.
    const VDialogRoute* route = self ? VDialogRoute::of(self) : nullptr;
    if (route && route->isOpen())
        toast(self, QStringLiteral("Personalizzazione non salvata."), {.error = true});
}

}  // namespace vellutara
