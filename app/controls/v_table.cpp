#include "controls/v_table.h"

#include "core/responsive.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/scoped_value.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellutara {
namespace {

// The row cards' fixed fills: white at a strength per theme, stronger under the pointer.
struct RowFill {
    static constexpr QRgb kDark = 0x12FFFFFF;
    static constexpr QRgb kDarkHovered = 0x24FFFFFF;
    static constexpr QRgb kLight = 0x73FFFFFF;
    static constexpr QRgb kLightHovered = 0xB3FFFFFF;
};

constexpr double kCornerRadius = 14;
constexpr int kBorderWidth = 1;
constexpr int kHoverMs = 120;
constexpr int kCellPadding = 8;
constexpr int kHeaderGap = 6;
constexpr int kHeaderAcross = 16;
constexpr int kHeaderDown = 10;
constexpr double kTitlePixelSize = 12.5;
// Each card keeps this much space above and below it.
constexpr int kCardGap = 3;
constexpr int kCardAcross = 16;
constexpr int kCardAcrossPhone = 12;
constexpr int kCardDown = 11;
constexpr int kCardDownDense = 6;
constexpr int kPhoneLabelWidth = 96;
constexpr double kPhoneLabelPixelSize = 12;
constexpr int kPhoneLineGap = 5;
constexpr int kPhoneActionsGap = 8;

QColor lerp(QColor from, QColor to, double t) {
    const auto mix = [t](int a, int b) {
        return int(std::lround(a + (b - a) * t));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
}

// Paints a card or band outline: the fill inside the superellipse and a hairline along its
// inner edge.
void paintSurface(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& edge) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(squircle(rect, kCornerRadius));
    const double half = kBorderWidth / 2.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(edge, kBorderWidth));
    painter.drawPath(squircle(rect.adjusted(half, half, -half, -half), kCornerRadius - half));
}

// Shows the widget a layout was just given now, not a turn of the event loop later as
// QLayout does for a visible parent, so a rebound row never shows a frame without its cells;
// a widget its builder hid stays hidden.
void showPlaced(QWidget* widget) {
    if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) {
        widget->setVisible(true);
    }
}

// What a screen reader reads of a cell: its accessible name, else its text, else the texts of
// the labels inside it.
QString cellText(const QWidget* cell) {
    if (!cell)
        return {};
    if (!cell->accessibleName().isEmpty())
        return cell->accessibleName();
    if (const auto* label = qobject_cast<const QLabel*>(cell))
        return label->text();
    QStringList parts;
    for (const QLabel* label : cell->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
}

// Lays widgets out as the table's columns: each column takes exactly its flex share of the
// width beside the fixed boxes, so the header titles and the cells of every row line up
// (QBoxLayout's stretch factors bend the shares towards the size hints). A widget keeps its
// preferred width within its share, sits at the share's start or end and is centred
// vertically; the line is as tall as its tallest widget.
class ColumnsLayout final : public QLayout {
public:
    struct Slot {
        QLayoutItem* item = nullptr;  // null: an empty column
        int flex = 0;                 // 0: a fixed box of `width`
        double width = 0;
        bool alignEnd = false;
        int padding = 0;  // inside the share, on each side
    };

    ColumnsLayout() { setSpacing(0); }
    ~ColumnsLayout() override {
        for (Slot& slot : slots_) delete std::exchange(slot.item, nullptr);
    }

    void addColumn(QWidget* widget, int flex, bool alignEnd, int padding) {
        add({.item = nullptr, .flex = std::max(flex, 0), .alignEnd = alignEnd, .padding = padding},
            widget);
    }
    void addFixed(QWidget* widget, double width, bool alignEnd) {
        add({.item = nullptr, .width = std::max(width, 0.0), .alignEnd = alignEnd}, widget);
    }

    // QLayout's interface. Items only come in through addColumn and addFixed.
    void addItem(QLayoutItem* item) override { slots_.push_back({.item = item}); }
    int count() const override {
        return int(std::count_if(slots_.begin(), slots_.end(),
                                 [](const Slot& slot) { return slot.item != nullptr; }));
    }
    QLayoutItem* itemAt(int index) const override {
        const Slot* slot = slotAt(index);
        return slot ? slot->item : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        // The column stays, empty: the others keep their places.
        Slot* slot = const_cast<Slot*>(slotAt(index));
        if (!slot)
            return nullptr;
        invalidate();
        return std::exchange(slot->item, nullptr);
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override {
        if (width == cachedWidth_)
            return cachedHeight_;
        const QMargins margins = contentsMargins();
        int tallest = 0;
        const auto shares = sharesFor(margins.left(), width - margins.left() - margins.right());
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i].item || slots_[i].item->isEmpty())
                continue;
            tallest = std::max(tallest, placed(slots_[i], shares[i], 0, 0).height());
        }
        cachedWidth_ = width;
        cachedHeight_ = tallest + margins.top() + margins.bottom();
        return cachedHeight_;
    }

    QSize sizeHint() const override {
        const QMargins margins = contentsMargins();
        int width = 0;
        int height = 0;
        for (const Slot& slot : slots_) {
            const QSize hint = slot.item ? slot.item->sizeHint() : QSize();
            width += slot.flex > 0 ? hint.width() + 2 * slot.padding : int(std::ceil(slot.width));
            height = std::max(height, hint.height());
        }
        return {width + margins.left() + margins.right(),
                height + margins.top() + margins.bottom()};
    }

    QSize minimumSize() const override {
        const QMargins margins = contentsMargins();
        int width = 0;
        for (const Slot& slot : slots_) {
            width += slot.flex > 0 ? 2 * slot.padding : int(std::ceil(slot.width));
        }
        return {width + margins.left() + margins.right(), margins.top() + margins.bottom()};
    }

    void invalidate() override {
        cachedWidth_ = -1;
        QLayout::invalidate();
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const QRect area = rect.marginsRemoved(contentsMargins());
        const auto shares = sharesFor(area.left(), area.width());
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].item) {
                slots_[i].item->setGeometry(
                    placed(slots_[i], shares[i], area.top(), area.height()));
            }
        }
    }

private:
    void add(Slot slot, QWidget* widget) {
        if (widget) {
            addChildWidget(widget);
            slot.item = new QWidgetItemV2(widget);
            showPlaced(widget);
        }
        slots_.push_back(slot);
        invalidate();
    }

    const Slot* slotAt(int index) const {
        for (const Slot& slot : slots_) {
            if (slot.item && index-- == 0)
                return &slot;
        }
        return nullptr;
    }

    // Each slot's [left, right) in pixels: shares are cut in real numbers and their edges
    // rounded, so they add up to the whole width.
    std::vector<std::pair<int, int>> sharesFor(int left, int width) const {
        double fixed = 0;
        int flexTotal = 0;
        for (const Slot& slot : slots_) {
            fixed += slot.flex > 0 ? 0 : slot.width;
            flexTotal += slot.flex;
        }
        const double unit = flexTotal > 0 ? std::max(0.0, width - fixed) / flexTotal : 0.0;
        std::vector<std::pair<int, int>> shares;
        shares.reserve(slots_.size());
        double x = left;
        for (const Slot& slot : slots_) {
            const double next = x + (slot.flex > 0 ? unit * slot.flex : slot.width);
            shares.emplace_back(int(std::lround(x)), int(std::lround(next)));
            x = next;
        }
        return shares;
    }

    static QRect placed(const Slot& slot, std::pair<int, int> share, int top, int height) {
        const int left = share.first + slot.padding;
        const int room = std::max(0, share.second - share.first - 2 * slot.padding);
        QLayoutItem* item = slot.item;
        const QSize hint = item->sizeHint();
        const int width = (item->expandingDirections() & Qt::Horizontal)
                              ? room
                              : std::clamp(hint.width(), 0, room);
        int itemHeight = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
        itemHeight =
            std::clamp(itemHeight, item->minimumSize().height(),
                       std::max(item->minimumSize().height(), item->maximumSize().height()));
        const int x = slot.alignEnd ? left + room - width : left;
        return {x, top + (height - itemHeight) / 2, width, itemHeight};
    }

    std::vector<Slot> slots_;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

// The table's own small texts (column titles, the phone form's line labels) in
// `mutedForeground`, following the tokens of wherever they are shown.
class TableCaption final : public QLabel {
    Q_OBJECT
public:
    TableCaption(const QString& text, double pixelSize, QFont::Weight weight, bool alignEnd,
                 QAccessible::Role role)
        : role_(role) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
        setAlignment((alignEnd ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        QFont font;
        // QFont takes whole pixel sizes only; points through the resolution keep the half.
        font.setPointSizeF(pixelSize * 72.0 / logicalDpiY());
        font.setWeight(weight);
        setFont(font);
        VThemeScope::watch(this, [this] { restyle(); });
    }

    QAccessible::Role role() const { return role_; }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ParentChange)
            restyle();
        QLabel::changeEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        restyle();
        QLabel::showEvent(event);
    }

private:
    void restyle() {
        const VTokens* tokens = kit::ScopedValue<VTokens>::find(this);
        if (!tokens || palette().color(QPalette::WindowText) == tokens->mutedForeground)
            return;
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, tokens->mutedForeground);
        setPalette(colours);
    }

    QAccessible::Role role_;
};

// The band of column titles above the rows.
class HeaderBand final : public QWidget {
public:
    explicit HeaderBand(const VTable::Config& config) {
        auto* line = new ColumnsLayout;
        const int across = kBorderWidth + kHeaderAcross;
        const int down = kBorderWidth + kHeaderDown;
        line->setContentsMargins(across, down, across, down);
        setLayout(line);
        for (const VColumn& column : config.columns) {
            line->addColumn(title(column.label, column.alignEnd), column.flex, column.alignEnd,
                            kCellPadding);
        }
        line->addFixed(title(config.actionsLabel, true), config.actionsWidth, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const VTokens& v = VThemeX::v(this);
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()), v.bandFill(), v.border);
    }

private:
    static TableCaption* title(const QString& text, bool alignEnd) {
        return new TableCaption(text, kTitlePixelSize, QFont::DemiBold, alignEnd,
                                QAccessible::ColumnHeader);
    }
};

// One row: the rounded card around the row's cells and actions, in the desktop or the phone
// form. Cards are recycled as the list scrolls; binding one to a row builds the row's cells.
class TableRowCard final : public QWidget {
    Q_OBJECT
public:
    TableRowCard() : hover_(kHoverMs) {
        connect(&hover_, &kit::AnimationController::valueChanged, this,
                qOverload<>(&QWidget::update));
    }

    bool isPhoneForm() const { return phone_; }

    void bind(const VTable::Config& config, int row, bool phone) {
        phone_ = phone;
        // Another row under the same card starts unlit; the pointer check lights it at once.
        hovered_ = false;
        hover_.setValue(0.0);
        clear();

        QList<QWidget*> cells = config.cells ? config.cells(row) : QList<QWidget*>{};
        QWidget* actions = config.actions ? config.actions(row) : nullptr;
        // Only as many cells as there are columns are shown; the rest are dropped unseen.
        const qsizetype shown =
            phone ? std::min(cells.size(), std::max<qsizetype>(config.columns.size(), 1))
                  : std::min(cells.size(), config.columns.size());
        for (qsizetype i = shown; i < cells.size(); ++i) delete cells[i];
        cells.resize(shown);

        labels_.clear();
        for (const VColumn& column : config.columns) labels_ << column.label;
        for (QWidget* cell : cells) cells_ << cell;
        actions_ = actions;

        const int down = kCardGap + kBorderWidth + (config.dense ? kCardDownDense : kCardDown);
        if (phone) {
            layOutPhone(cells, actions, down);
        } else {
            layOutDesktop(config, down);
        }
        layout()->activate();
    }

    // Set by the table, which knows which card is under the pointer.
    void setHovered(bool hovered) {
        if (hovered == hovered_)
            return;
        hovered_ = hovered;
        if (hovered) {
            hover_.forward();
        } else {
            hover_.reverse();
        }
    }

    // The row as a screen reader reads it: each cell after its column's title.
    QString rowText() const {
        QStringList parts;
        for (qsizetype i = 0; i < cells_.size(); ++i) {
            const QString text = cellText(cells_[i]).simplified();
            if (text.isEmpty())
                continue;
            const QString label = labels_.value(i);
            parts << (label.isEmpty() ? text : label + QStringLiteral(": ") + text);
        }
        return parts.join(QStringLiteral(", "));
    }

Q_SIGNALS:
    // The pointer entered or left the card.
    void pointerCrossed();

protected:
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave)
            Q_EMIT pointerCrossed();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override {
        const VTokens& v = VThemeX::v(this);
        const QColor rest = QColor::fromRgba(v.isDark ? RowFill::kDark : RowFill::kLight);
        const QColor lit =
            QColor::fromRgba(v.isDark ? RowFill::kDarkHovered : RowFill::kLightHovered);
        QPainter painter(this);
        paintSurface(painter, QRectF(rect()).adjusted(0, kCardGap, 0, -kCardGap),
                     lerp(rest, lit, hover_.value()), v.border);
    }

private:
    void clear() {
        // A cell may be the sender of the signal that rebuilt the table: it goes once that
        // signal has returned.
        for (const QPointer<QWidget>& cell : std::as_const(cells_)) {
            if (cell) {
                cell->hide();
                cell->deleteLater();
            }
        }
        if (actions_) {
            actions_->hide();
            actions_->deleteLater();
        }
        for (QWidget* holder : std::as_const(holders_)) {
            holder->hide();
            holder->deleteLater();
        }
        cells_.clear();
        holders_.clear();
        actions_ = nullptr;
        delete layout();
    }

    void layOutDesktop(const VTable::Config& config, int down) {
        auto* line = new ColumnsLayout;
        const int across = kBorderWidth + kCardAcross;
        line->setContentsMargins(across, down, across, down);
        setLayout(line);
        for (qsizetype i = 0; i < config.columns.size(); ++i) {
            const VColumn& column = config.columns[i];
            line->addColumn(cells_.value(i), column.flex, column.alignEnd, kCellPadding);
        }
        line->addFixed(actions_, config.actionsWidth, true);
    }

    void layOutPhone(const QList<QWidget*>& cells, QWidget* actions, int down) {
        auto* column = new QVBoxLayout(this);
        const int across = kBorderWidth + kCardAcrossPhone;
        column->setContentsMargins(across, down, across, down);
        column->setSpacing(0);
        if (!cells.isEmpty() && cells.first()) {
            // The first cell in weight 600, unless it chose a weight of its own.
            auto* holder = new QWidget(this);
            QFont bold;
            bold.setWeight(QFont::DemiBold);
            holder->setFont(bold);
            auto* holderLayout = new QHBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            holderLayout->addWidget(cells.first(), 0, Qt::AlignLeft | Qt::AlignVCenter);
            showPlaced(cells.first());
            holders_ << holder;
            column->addWidget(holder);
            showPlaced(holder);
        }
        for (qsizetype i = 1; i < cells.size(); ++i) {
            if (!cells[i])
                continue;  // no cell, no line
            auto* line = new QHBoxLayout;
            line->setSpacing(0);
            auto* label = new TableCaption(labels_.value(i), kPhoneLabelPixelSize, QFont::Normal,
                                           false, QAccessible::StaticText);
            label->setFixedWidth(kPhoneLabelWidth);
            holders_ << label;
            line->addWidget(label, 0, Qt::AlignTop);
            line->addWidget(cells[i], 1, Qt::AlignLeft | Qt::AlignTop);
            column->addSpacing(kPhoneLineGap);
            column->addLayout(line);
            showPlaced(label);
            showPlaced(cells[i]);
        }
        if (actions) {
            column->addSpacing(kPhoneActionsGap);
            column->addWidget(actions, 0, Qt::AlignRight);
            showPlaced(actions);
        }
    }

    // 0 at rest, 1 lit up.
    kit::AnimationController hover_;
    QList<QPointer<QWidget>> cells_;
    QPointer<QWidget> actions_;
    // The widgets the card made around the cells: the bold holder, the line labels.
    QList<QWidget*> holders_;
    QStringList labels_;
    bool phone_ = false;
    bool hovered_ = false;
};

class TableAccessible final : public QAccessibleWidget {
public:
    explicit TableAccessible(VTable* table) : QAccessibleWidget(table, QAccessible::Table) {}

    QAccessible::Role role() const override {
        return static_cast<VTable*>(widget())->isPhoneForm() ? QAccessible::List
                                                             : QAccessible::Table;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        QStringList titles;
        for (const VColumn& column : static_cast<VTable*>(widget())->columns()) {
            if (!column.label.isEmpty())
                titles << column.label;
        }
        return titles.join(QStringLiteral(", "));
    }
};

class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(TableRowCard* card) : QAccessibleWidget(card, QAccessible::Row) {}

    QAccessible::Role role() const override {
        return card()->isPhoneForm() ? QAccessible::ListItem : QAccessible::Row;
    }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? card()->rowText() : QAccessibleWidget::text(kind);
    }

private:
    TableRowCard* card() const { return static_cast<TableRowCard*>(widget()); }
};

class CaptionAccessible final : public QAccessibleWidget {
public:
    explicit CaptionAccessible(TableCaption* caption)
        : QAccessibleWidget(caption, caption->role()) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? static_cast<QLabel*>(widget())->text()
                                         : QAccessibleWidget::text(kind);
    }
};

// Called for each class up an object's chain, most derived first, so the table's classes are
// answered before QLabel's or QWidget's own interfaces are tried. The classes are told apart by
// their meta-objects, never by the key: two classes can share a name (one in an unnamed
// namespace loses its namespace in the name moc gives it), and a match by name would cast the
// other to this file's class.
QAccessibleInterface* tableAccessible(const QString&, QObject* object) {
    if (auto* table = qobject_cast<VTable*>(object))
        return new TableAccessible(table);
    if (auto* card = qobject_cast<TableRowCard*>(object))
        return new RowAccessible(card);
    if (auto* caption = qobject_cast<TableCaption*>(object))
        return new CaptionAccessible(caption);
    return nullptr;
}

}  // namespace

// Compiled in a batch with other files, GCC takes this definition for one in a header and warns
// that members have types local to this file; no other file ever sees it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct VTable::Private {
    VTable* q;
    Config config;
    QVBoxLayout* column = nullptr;
    HeaderBand* header = nullptr;
    kit::LazyList* list = nullptr;
    PhoneObserver* phone = nullptr;
    bool phoneForm = false;
    bool rowsSet = false;

    explicit Private(VTable* table) : q(table) {}

    kit::RowBuilder builder() {
        kit::RowBuilder rows;
        rows.build = [this](int row) {
            auto* card = new TableRowCard;
            QObject::connect(card, &TableRowCard::pointerCrossed, q, [this] { syncHover(); });
            card->bind(config, row, phoneForm);
            return card;
        };
        rows.rebind = [this](QWidget* widget, int row) {
            static_cast<TableRowCard*>(widget)->bind(config, row, phoneForm);
        };
        return rows;
    }

    void rebuildHeader() {
        auto* band = new HeaderBand(config);
        if (header) {
            column->replaceWidget(header, band);
            delete header;
        } else {
            column->insertWidget(0, band);
        }
        header = band;
    }

    void applyForm() {
        header->setVisible(!phoneForm);
        column->setSpacing(phoneForm ? 0 : kHeaderGap);
    }

    void setRows() {
        rowsSet = true;
        list->setRows(builder(), std::max(config.rowCount, 0));
        syncHover();
    }

    // A card is lit while it is the card under the pointer. Qt reports crossings only when the
    // pointer moves, and recycled cards move under a still pointer as the rows scroll, so the
    // table asks which card is under the pointer at every crossing and every scroll.
    void syncHover() {
        QWidget* viewport = list->viewport();
        const TableRowCard* under = nullptr;
        for (QWidget* widget = QApplication::widgetAt(QCursor::pos()); widget;
             widget = widget->parentWidget()) {
            if (widget->parentWidget() == viewport) {
                under = qobject_cast<const TableRowCard*>(widget);
                break;
            }
        }
        for (QObject* child : viewport->children()) {
            if (auto* card = qobject_cast<TableRowCard*>(child))
                card->setHovered(card == under);
        }
    }
};
#pragma GCC diagnostic pop

VTable::VTable(Config config, QWidget* parent) : QWidget(parent), d(new Private(this)) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&tableAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->config = std::move(config);
    d->column = new QVBoxLayout(this);
    d->column->setContentsMargins(0, 0, 0, 0);
    d->list = new kit::LazyList(this);
    d->list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->column->addWidget(d->list, 1);
    d->rebuildHeader();

    d->phone = new PhoneObserver(this);
    d->phoneForm = d->phone->isPhone();
    d->applyForm();
    connect(d->phone, &PhoneObserver::phoneChanged, this, [this](bool phone) {
        d->phoneForm = phone;
        d->applyForm();
        // Stacked rows are of another height: the list measures them afresh.
        if (d->rowsSet)
            d->setRows();
    });
    connect(d->list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { d->syncHover(); });

    d->list->setFooter(d->config.footer);
}

void VTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows are first built once the table is in its window, with the window's font: the
    // first row measured is the height the list expects of the rows not built yet.
    if (!d->rowsSet)
        d->setRows();
}

VTable::~VTable() = default;

void VTable::setConfig(Config config) {
    const bool sameColumns =
        config.columns.size() == d->config.columns.size() &&
        std::equal(config.columns.begin(), config.columns.end(), d->config.columns.begin(),
                   [](const VColumn& a, const VColumn& b) {
                       return a.label == b.label && a.flex == b.flex && a.alignEnd == b.alignEnd;
                   });
    const bool sameHeader = sameColumns && config.actionsWidth == d->config.actionsWidth &&
                            config.actionsLabel == d->config.actionsLabel;
    d->config = std::move(config);
    if (!sameHeader) {
        d->rebuildHeader();
        d->applyForm();
    }
    d->list->setFooter(d->config.footer);
    if (d->rowsSet) {
        d->list->reset(std::max(d->config.rowCount, 0));
        d->syncHover();
    }
}

const QList<VColumn>& VTable::columns() const {
    return d->config.columns;
}

int VTable::rowCount() const {
    return std::max(d->config.rowCount, 0);
}

bool VTable::isPhoneForm() const {
    return d->phoneForm;
}

kit::LazyList* VTable::list() const {
    return d->list;
}

}  // namespace vellutara

#include "v_table.moc"
