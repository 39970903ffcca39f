#include "controls/v_select.h"

#include "controls/control_access.h"
#include "controls/field_box_look.h"
#include "controls/lucide_icon.h"
#include "controls/mix.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "core/lucide_icons.h"
#include "core/responsive.h"
#include "core/springs.h"
#include "core/theme.h"
#include "core/typography.h"
#include "kit/elided_line.h"
#include "kit/scoped_value.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellutara {
namespace {

constexpr char32_t kTriggerChevrons = lucide::kChevronsUpDown;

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
                                    popover_->toggle();
                                }});
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    popover_ = new VPopoverState(
        this, [this](std::function<void()> close) { return buildMenu(std::move(close)); }, {},
        this);
    setGraphicsEffect(new FieldBoxChrome(this, [this] {
        FieldBoxLook look{.opacity = drawOpacity()};
        const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
        if (popover_->isOpen() && tokens) {
            look.shadows.append(fieldFocusRing(*tokens, 1.0));
        } else {
            look.shadows.append(fieldHairline());
        }
        return look;
    }));

    connect(this, &Hoverable::hoveredChanged, this,
            [this](bool hovered) { hover_->setHovered(hovered || popover_->isOpen()); });
    connect(popover_, &VPopoverState::openChanged, this, [this](bool open) {
        hover_->setHovered(open || isHovered());
        if (auto* effect = graphicsEffect())
            effect->update();
        update();
    });
    connect(hover_, &SpringValue::valueChanged, this, [this] { update(); });
    connect(phone_, &PhoneObserver::phoneChanged, this, [this] {
        updateGeometry();
        update();
    });
    QWidget::setEnabled(options_.enabled);
    refresh();
}

VSelect::~VSelect() = default;

void VSelect::setValue(const QVariant& value) {
    if (value == options_.value && value.typeId() == options_.value.typeId())
        return;
    options_.value = value;
    for (const QPointer<VMenuItem>& item : std::as_const(menuItems_)) {
        if (item)
            item->setSelected(item->property("vselect.value") == value);
    }
    notifyAccessValue(this);
    update();
}

void VSelect::setItems(QList<VSelectItem> items) {
    const QString before = selectedLabel();
    options_.items = std::move(items);
    refresh();
    // The chosen value may have found its label only now.
    if (selectedLabel() != before)
        notifyAccessValue(this);
}

void VSelect::setOnChanged(std::function<void(const QVariant&)> onChanged) {
    options_.onChanged = std::move(onChanged);
    refresh();
}

void VSelect::setPlaceholder(const QString& placeholder) {
    if (placeholder == options_.placeholder)
        return;
    options_.placeholder = placeholder;
    refresh();
}

void VSelect::setSelectEnabled(bool enabled) {
    options_.enabled = enabled;
    QWidget::setEnabled(enabled);
}

int VSelect::selectedIndex() const {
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
    QList<VMenuItem*> items;
    if (!popover_->isOpen())
        return items;
    for (const QPointer<VMenuItem>& item : menuItems_) {
        if (item)
            items.append(item);
    }
    return items;
}

QString VSelect::accessibleLabel() const {
    const QString caption = accessCaption(this);
    return caption.isEmpty() ? options_.placeholder : caption;
}

// Everything that follows from the options: taps, focus, the menu's size, the registration.
void VSelect::refresh() {
    const bool active = isSelectActive();
    setOnTap(active ? std::function<void()>([this] { popover_->toggle(); })
                    : std::function<void()>());
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    if (!active)
        popover_->close();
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
    if (auto* effect = graphicsEffect())
        effect->update();
    updateGeometry();
    update();
}

QList<UiOption> VSelect::uiOptions() const {
    QList<UiOption> options;
    options.reserve(options_.items.size());
    for (const VSelectItem& item : options_.items)
        options.append({item.value.toString(), item.label});
    return options;
}

void VSelect::updateRegistration() {
    // A disabled select cannot be operated by the user, so neither by the assistant.
    if (!isEnabled()) {
        field_.reset();
        return;
    }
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
    for (const VSelectItem& item : std::as_const(options_.items)) {
        if (item.value.toString() == text) {
            choose(item.value);
            return;
        }
    }
}

void VSelect::choose(const QVariant& value) {
    // A copy: the screen may rebuild the select from its callback.
    const auto changed = options_.onChanged;
    if (changed)
        changed(value);
}

QWidget* VSelect::buildMenu(std::function<void()> close) {
    auto* column = new QWidget;
    // Screen readers hear the open list as the list of this select's items.
    setControlAccess(column, {.role = QAccessible::List, .name = [self = QPointer<VSelect>(this)] {
                                  return self ? self->accessibleLabel() : QString();
                              }});
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuItems_.clear();
    const QPointer<VSelect> self = this;
    for (const VSelectItem& item : std::as_const(options_.items)) {
        const QVariant value = item.value;
        auto* row = new VMenuItem({.label = item.label,
                                   .onTap =
                                       [self, close, value] {
                                           close();
                                           if (self)
                                               self->choose(value);
                                       },
                                   .selected = options_.value.isValid() && value == options_.value,
                                   .checkable = true});
        row->setProperty("vselect.value", value);
        setListItemAccess(row);
        layout->addWidget(row);
        menuItems_.append(row);
    }
    return column;
}

QSize VSelect::sizeHint() const {
    const QFontMetricsF metrics(interFont(kTextSize));
    double widest = metrics.horizontalAdvance(options_.placeholder);
    for (const VSelectItem& item : options_.items)
        widest = std::max(widest, metrics.horizontalAdvance(item.label));
    const int width =
        kPaddingLeft + int(std::ceil(widest)) + kChevronGap + kChevronSize + kPaddingRight;
    return {width, int(std::ceil(boxHeight()))};
}

QSize VSelect::minimumSizeHint() const {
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
            if (isSelectActive() && !event->isAutoRepeat()) {
                event->accept();
                if (!popover_->isOpen())
                    popover_->open();
                // From the keyboard the list opens at the chosen item (or the first).
                const int index = selectedIndex();
                const QList<VMenuItem*> items = menuItems();
                if (!items.isEmpty()) {
                    VMenuItem* start = items.value(index < 0 ? 0 : index, items.first());
                    start->setFocus(Qt::TabFocusReason);
                }
                return;
            }
            break;
        default:
            break;
    }
    Hoverable::keyPressEvent(event);
}

void VSelect::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        refresh();
    Hoverable::changeEvent(event);
}

}  // namespace vellutara
