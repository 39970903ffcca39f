/*
 * Draws a form field that shows one chosen item and opens the full list in a popover built on
 * demand by buildMenu(). options_ holds the state the rest derives from: setters write it, and
 * refresh() carries it over to taps, focus, popover options and the assistant's registration. A
 * choice, whether tapped or made through chooseByText(), ends in choose(), which only calls
 * onChanged. The shown value moves when the owner answers with setValue(), which also corrects the
 * check marks of an open list.
 */
#include "controls/v_select.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/menu_rows.h"
#include "controls/mix.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/layout_builder.h"
#include "kit/lazy_list.h"
#include "kit/scoped_value.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

using namespace kit::tree;

constexpr char32_t kTriggerChevrons = lucide::kChevronsUpDown;
// Where an item of the open list stands in it, and the value it chooses.
constexpr char kRowProperty[] = "vselect.row";
// setValue() reads this back from the rows already built to work out their check marks again.
constexpr char kValueProperty[] = "vselect.value";

// Gives the keyboard focus to the item of `row`, scrolled into view (and so built) first.
void focusSelectRow(kit::LazyList& list, int row, Qt::FocusReason reason) {
    list.scrollToRow(row);
    // A row the list cannot supply leaves the focus where it was.
    if (QWidget* item = list.rowWidget(row))
        item->setFocus(reason);
}

// The open list's items. The arrows go from item to item over the whole list, round from the
// last to the first; the popover's own arrows would know only the items built.
class SelectRows : public MenuRows {
public:
    using MenuRows::MenuRows;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool down = event->key() == Qt::Key_Down;
        const int count = rowCount();
        // An empty list goes to the base class as well, which also keeps the remainder below from
        // dividing by zero.
        if ((!down && event->key() != Qt::Key_Up) || count == 0) {
            kit::LazyList::keyPressEvent(event);
            return;
        }
        event->accept();
        QWidget* focused = QApplication::focusWidget();
        // Only the viewport's direct children carry the row property. On another widget the
        // missing property would read as 0 and pass for the first row.
        const bool inList = focused && focused->parentWidget() == viewport();
        const int current = inList ? focused->property(kRowProperty).toInt() : -1;
        // With no row focused yet, Down enters at the first row and Up at the last.
        int target = down ? 0 : count - 1;
        // Up adds count - 1 instead of subtracting 1, so the remainder never goes negative: with 5
        // rows, Up from row 0 gives (0 + 4) % 5 = 4, and Down from row 4 gives (4 + 1) % 5 = 0.
        if (current >= 0)
            target = (current + (down ? 1 : count - 1)) % count;
        focusSelectRow(*this, target, down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
};

}  // namespace

VSelect::VSelect(VSelectOptions options, QWidget* parent)
    : Hoverable(parent),
      options_(std::move(options)),
      phone_(new PhoneObserver(this)),
      hover_(new HoverSpring(VSpring::snappy, this)) {
    setControlAccess(this, {.role = QAccessible::ComboBox,
                            .name = [this] { return accessibleLabel(); },
                            .value = [this] { return selectedLabel(); },
                            .description = [this] { return options_.placeholder; },
                            .active = [this] { return isSelectActive(); },
                            .press =
                                [this] {
                                    // popover_ is assigned further down; the closure reads it only
                                    // when the press happens.
                                    popover_->toggle();
                                }});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Has to exist before the enabled state is applied and refresh() runs below, since both use
    // it.
    popover_ = new VPopoverState(
        this, [this](std::function<void()> close) { return buildMenu(std::move(close)); }, {},
        this);
    // The look is worked out from the current state inside the closure, so a change of open state
    // or opacity must be followed by an update() of the effect, as openChanged and refresh() do.
    setGraphicsEffect(new FieldBoxChrome(this, [this] {
        FieldBoxLook look{.opacity = drawOpacity()};
        const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
        // Without a token scope around the select there is no ring colour to take, and an open box
        // keeps the hairline.
        if (popover_->isOpen() && tokens) {
            look.shadows.append(fieldFocusRing(*tokens, 1.0));
        } else {
            look.shadows.append(fieldHairline());
        }
        return look;
    }));

    // The hover look holds while the list is open, even when the pointer has moved away to the
    // list. The openChanged handler combines the same two conditions, so closing with the pointer
    // elsewhere lets it fade.
    connect(this, &Hoverable::hoveredChanged, this,
            [this](bool hovered) { hover_->setHovered(hovered || popover_->isOpen()); });
    connect(popover_, &VPopoverState::openChanged, this, [this](bool open) {
        hover_->setHovered(open || isHovered());
        if (auto* effect = graphicsEffect())
            effect->update();
        update();
    });
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    // The box height depends on the phone state, so layouts must ask for the size hints again.
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        updateGeometry();
        update();
    });
    // Disabling sends EnabledChange at once, and changeEvent() answers with refresh(). A select
    // that starts enabled gets no such event, hence the explicit refresh() that follows.
    QWidget::setEnabled(options_.enabled);
    refresh();
}

VSelect::~VSelect() = default;

void VSelect::setValue(const QVariant& value) {
    // QVariant finds int 1 and double 1.0 equal, so the types are compared too; a value that
    // changes only its type is still stored.
    if (value == options_.value && value.typeId() == options_.value.typeId())
        return;
    options_.value = value;
    // Reaches just the rows now built and shown. Rows bound later read options_.value at that
    // moment.
    for (VMenuItem* item : menuItems()) item->setSelected(item->property(kValueProperty) == value);
    notifyAccessValue(this);
    update();
}

void VSelect::setItems(QList<VSelectItem> items) {
    // Taken before the items are replaced, as the label is looked up in them.
    const QString before = selectedLabel();
    options_.items = std::move(items);
    // Cleared before refresh(), whose updateGeometry() makes layouts ask for a width measured from
    // the new labels. A list already open keeps the items it was opened with.
    widest_.reset();
    refresh();
    // The chosen value may have found its label only now.
    if (selectedLabel() != before)
        notifyAccessValue(this);
}

void VSelect::setOnChanged(std::function<void(const QVariant&)> onChanged) {
    // Having a callback or not decides whether the select is active, so taps and focus must be set
    // up again.
    options_.onChanged = std::move(onChanged);
    refresh();
}

void VSelect::setPlaceholder(const QString& placeholder) {
    if (placeholder == options_.placeholder)
        return;
    options_.placeholder = placeholder;
    // The placeholder counts towards the measured width as well.
    widest_.reset();
    refresh();
}

void VSelect::setSelectEnabled(bool enabled) {
    options_.enabled = enabled;
    // refresh() follows from here through changeEvent(), and only when the effective state really
    // changes.
    QWidget::setEnabled(enabled);
}

int VSelect::selectedIndex() const {
    // Searching from the back makes the last duplicate win: for item values 1, 2, 1 and the value
    // 1 the result is 2. An invalid value matches nothing, not even an item whose own value is
    // invalid.
    for (qsizetype index = options_.items.size() - 1; index >= 0; --index) {
        if (options_.value.isValid() && options_.items.at(index).value == options_.value)
            return int(index);
    }
    return -1;
}

QString VSelect::selectedLabel() const {
    const int index = selectedIndex();
    return index < 0 ? QString() : options_.items.at(index).label;
}

bool VSelect::isSelectActive() const {
    return isEnabled() && bool(options_.onChanged);
}

double VSelect::drawOpacity() const {
    return isSelectActive() ? 1.0 : kDimmedOpacity;
}

double VSelect::hoverValue() const {
    return hover_->value();
}

double VSelect::boxHeight() const {
    return fieldBoxHeight(options_.height, phone_->isPhone());
}

bool VSelect::isOpen() const {
    return popover_->isOpen();
}

QList<VMenuItem*> VSelect::menuItems() const {
    if (!popover_->isOpen() || !menuList_)
        return {};
    // Direct children only, since the list places its rows straight in the viewport.
    QList<VMenuItem*> items =
        menuList_->viewport()->findChildren<VMenuItem*>(Qt::FindDirectChildrenOnly);
    // Those the list keeps for later are hidden.
    items.removeIf([](const VMenuItem* item) { return item->isHidden(); });
    // Children come in the order they were created, but a reused row takes on a new row number, so
    // only the property gives the order on screen.
    std::sort(items.begin(), items.end(), [](const VMenuItem* a, const VMenuItem* b) {
        return a->property(kRowProperty).toInt() < b->property(kRowProperty).toInt();
    });
    return items;
}

kit::LazyList* VSelect::menuList() const {
    return popover_->isOpen() ? menuList_.data() : nullptr;
}

QString VSelect::accessibleLabel() const {
    // A caption found for the field names it; the placeholder stands in when there is none.
    const QString caption = accessCaption(this);
    return caption.isEmpty() ? options_.placeholder : caption;
}

// Everything that follows from the options: taps, focus, the menu's size, the registration.
void VSelect::refresh() {
    const bool active = isSelectActive();
    setOnTap(active ? std::function<void()>([this] { popover_->toggle(); })
                    : std::function<void()>());
    // Tab reaches an active select, while a click does not move the focus to it.
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    // A select that becomes inactive while its list is open must not leave rows to tap.
    if (!active)
        popover_->close();
    // matchAnchorWidth is on exactly when menuWidth is absent, so one of the two settles the width
    // and they cannot compete.
    VPopoverOptions menu{
        .side = PopSide::bottom,
        .align = PopAlign::start,
        .width = options_.menuWidth,
        .padding = QMargins(kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding),
        .matchAnchorWidth = !options_.menuWidth,
        .maxHeight = options_.menuMaxHeight};
    popover_->setOptions(std::move(menu));
    updateRegistration();
    notifyAccessState(this);
    // The opacity comes from the active state, which may just have changed.
    if (auto* effect = graphicsEffect())
        effect->update();
    updateGeometry();
    update();
}

QList<UiOption> VSelect::uiOptions() const {
    QList<UiOption> options;
    options.reserve(options_.items.size());
    // The value is written with the same toString() that chooseByText() compares against; the two
    // must stay alike or an offered option could not be chosen.
    for (const VSelectItem& item : options_.items)
        options.append({item.value.toString(), item.label});
    return options;
}

void VSelect::updateRegistration() {
    // A disabled select cannot be operated by the user, so neither by the assistant.
    if (!isEnabled()) {
        // Enabling the select again registers it afresh through the branch below.
        field_.reset();
        return;
    }
    // The closures read the select when they are called, so a registered field needs only its
    // label and options replaced afterwards.
    if (!field_.isRegistered()) {
        field_ = UiField(this, QStringLiteral("select"),
                         {.label = options_.placeholder,
                          .value = [this] { return selectedLabel(); },
                          .action = [this](const QString& text) { chooseByText(text); },
                          .options = uiOptions()});
        return;
    }
    field_.setLabel(options_.placeholder);
    field_.setOptions(uiOptions());
}

void VSelect::chooseByText(const QString& text) {
    if (!isEnabled())
        return;
    // as_const keeps the loop from detaching the implicitly shared list. Unlike selectedIndex(),
    // this takes the first match.
    for (const VSelectItem& item : std::as_const(options_.items)) {
        if (item.value.toString() == text) {
            choose(item.value);
            return;
        }
    }
}

// Reports the choice without storing it: a callback that does not call setValue() leaves the shown
// value as it was.
void VSelect::choose(const QVariant& value) {
    // A copy: the screen may rebuild the select from its callback.
    const auto changed = options_.onChanged;
    if (changed)
        changed(value);
}

QWidget* VSelect::buildMenu(std::function<void()> close) {
    auto* column = new QWidget;
    const QMargins padding = popover_->options().padding;
    // The rows get what the popover's limited height leaves after its padding: a cap of 320 within
    // the limits gives 320 - 6 - 6 = 308. Rounding down keeps the rows within that room.
    const double cap = std::clamp(popover_->heightCap(), double(VPopoverState::kMinHeightCap),
                                  double(VPopoverState::kMaxHeightCap)) -
                       padding.top() - padding.bottom();
    auto* rows = new SelectRows(int(std::floor(cap)));
    // Screen readers hear the open list as the list of this select's items: the items' own
    // parent, with nothing of the scrolling between them.
    setControlAccess(rows->viewport(),
                     {.role = QAccessible::List, .name = [self = QPointer<VSelect>(this)] {
                          return self ? self->accessibleLabel() : QString();
                      }});
    // The items as they were when the list opened.
    const auto items = std::make_shared<const QList<VSelectItem>>(options_.items);
    // The list's closures hold the select weakly and check it before each use, as it may be gone
    // by the time they run.
    const QPointer<VSelect> self = this;
    // Serves new rows and reused ones alike, so it must set everything that depends on the row;
    // whatever it left out would survive from the row shown before. The index stays in range
    // because the row count below comes from the same snapshot, even if setItems() runs meanwhile.
    const auto bind = [self, close, items](VMenuItem* item, int row) {
        const QVariant value = items->at(row).value;
        item->setLabel(items->at(row).label);
        // Compared with the select's present value rather than one from the opening, so a row
        // scrolled in after setValue() is marked correctly.
        item->setSelected(self && self->options_.value.isValid() && value == self->options_.value);
        item->setOnTap([self, close, value] {
            // The list is told to close before the choice is reported, so the screen's callback
            // does not run first. The select is checked again only after that.
            close();
            if (self)
                self->choose(value);
        });
        item->setProperty(kRowProperty, row);
        item->setProperty(kValueProperty, value);
    };
    // Measured on a throwaway item of the same checkable kind, so no real row has to be built for
    // the estimate.
    rows->setEstimatedRowHeight(VMenuItem({.checkable = true}).sizeHint().height());
    rows->setRows({.build =
                       [bind](int row) {
                           auto* item = new VMenuItem({.checkable = true});
                           setListItemAccess(item);
                           bind(item, row);
                           return item;
                       },
                   .rebind =
                       [bind](QWidget* widget, int row) {
                           // The cast holds because build creates nothing but VMenuItem rows.
                           bind(static_cast<VMenuItem*>(widget), row);
                       }},
                  int(items->size()));
    menuList_ = rows;
    Column{Flex(1, rows)}.applyTo(column);
    return column;
}

QSize VSelect::sizeHint() const {
    // Measures every label and not just the chosen one, so the width stays put when the value
    // changes. The result is kept until setItems() or setPlaceholder() clears it.
    if (!widest_) {
        const QFontMetricsF metrics(interFont(kTextSize));
        double widest = metrics.horizontalAdvance(options_.placeholder);
        for (const VSelectItem& item : options_.items)
            widest = std::max(widest, metrics.horizontalAdvance(item.label));
        widest_ = widest;
    }
    // A widest text of 80.2 is rounded up to 81, giving 12 + 81 + 6 + 13 + 8 = 120.
    const int width =
        kPaddingLeft + int(std::ceil(*widest_)) + kChevronGap + kChevronSize + kPaddingRight;
    return {width, int(std::ceil(boxHeight()))};
}

QSize VSelect::minimumSizeHint() const {
    // Leaves no room for text, 12 + 6 + 13 + 8 = 39 wide; paintEvent() elides the label as the box
    // narrows.
    return {kPaddingLeft + kChevronGap + kChevronSize + kPaddingRight, int(std::ceil(boxHeight()))};
}

void VSelect::paintEvent(QPaintEvent*) {
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool open = popover_->isOpen();
    const QColor fill = mix(fieldRestingFill(tokens), fieldHoverFill(tokens), hover_->value());
    const QColor border =
        open ? withOpacity(tokens.ring, kFieldBorderRingOpacity) : tokens.controlBorder();
    const QRectF box(rect());
    paintFieldBox(painter, box, kFieldRadius, fill, border);

    // In a box 200 wide the chevron starts at 200 - 8 - 13 = 179 and the text gets 179 - 6 - 12 =
    // 161. The maximum with 0 keeps the text width from going negative in a very narrow box.
    const double chevronLeft = box.width() - kPaddingRight - kChevronSize;
    const QRectF textRoom(kPaddingLeft, 0, std::max(0.0, chevronLeft - kChevronGap - kPaddingLeft),
                          box.height());
    const int index = selectedIndex();
    const QString text = index < 0 ? options_.placeholder : options_.items.at(index).label;
    const QFont font = interFont(kTextSize);
    painter.setFont(font);
    painter.setPen(index < 0 ? tokens.mutedForeground : tokens.foreground);
    painter.drawText(textRoom, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     kit::elidedLine(QFontMetricsF(font), text, Qt::ElideRight, textRoom.width()));
    paintLucide(
        painter,
        QRectF(chevronLeft, box.height() / 2.0 - kChevronSize / 2.0, kChevronSize, kChevronSize),
        kTriggerChevrons, kChevronSize, tokens.mutedForeground);
}

void VSelect::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Repeats from a held key, and keys on an inactive select, go to the base class.
            if (isSelectActive() && !event->isAutoRepeat()) {
                event->accept();
                // These keys open but never close: with the list already open they just move the
                // focus into it.
                if (!popover_->isOpen())
                    popover_->open();
                // From the keyboard the list opens at the chosen item (or the first).
                const int index = selectedIndex();
                // No chosen item gives -1, which becomes row 0; an empty list gets no focus.
                if (menuList_ && menuList_->rowCount() > 0)
                    focusSelectRow(*menuList_, std::max(index, 0), Qt::TabFocusReason);
                return;
            }
            break;
        default:
            break;
    }
    Hoverable::keyPressEvent(event);
}

void VSelect::changeEvent(QEvent* event) {
    // Comes also when a parent is enabled or disabled, so the select follows its surroundings and
    // not just setSelectEnabled().
    if (event->type() == QEvent::EnabledChange)
        refresh();
    Hoverable::changeEvent(event);
}

}  // namespace vellutara
