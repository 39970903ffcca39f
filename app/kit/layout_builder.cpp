/*
 * Turns trees of Node values into Qt widgets and layouts. A node shares a constant description, so
 * modifiers such as Flex or Sized change a copy and leave nodes already in use as they were.
 * Containers get their layouts only when build() or applyTo() runs: the layout is attached first,
 * then fill() and place() add the children, recursing into nested containers. That order matters,
 * because place() finds the parent for new host widgets through the attached layout.
 */
#include "kit/layout_builder.h"

#include "kit/item_list_layout.h"

#include <QBoxLayout>
#include <QLayout>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace vellutara::kit {
namespace {

// Lays every child over the whole area, later children above; an aligned child keeps its
// preferred size along the aligned directions (QWidgetItem does the placing).
class OverlayLayout final : public ItemListLayout {
public:
    // One child that can expand in a direction is enough to make the whole layout expand in it.
    // Items that report themselves empty, such as hidden widgets, have no say.
    Qt::Orientations expandingDirections() const override {
        Qt::Orientations directions;
        for (QLayoutItem* item : items()) {
            if (!item->isEmpty())
                directions |= item->expandingDirections();
        }
        return directions;
    }
    QSize sizeHint() const override { return combined(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return combined(&QLayoutItem::minimumSize); }

    bool hasHeightForWidth() const override {
        return std::any_of(items().begin(), items().end(), [](QLayoutItem* item) {
            return !item->isEmpty() && item->hasHeightForWidth();
        });
    }
    // The tallest child decides, measured at the width inside the margins. With margins of 10 all
    // round and a width of 200, a text needing 60 at 180 wide beside a 24 high icon gives 60 + 20
    // = 80.
    int heightForWidth(int width) const override {
        const QMargins margins = contentsMargins();
        const int inner = width - margins.left() - margins.right();
        int height = 0;
        for (QLayoutItem* item : items()) {
            if (item->isEmpty())
                continue;
            height = std::max(height, item->hasHeightForWidth() ? item->heightForWidth(inner)
                                                                : item->sizeHint().height());
        }
        return height + margins.top() + margins.bottom();
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        // When the layout itself is aligned within its parent, it covers only the aligned part of
        // the rectangle; the margins come off after that.
        const QRect area =
            (alignment() ? alignmentRect(rect) : rect).marginsRemoved(contentsMargins());
        for (QLayoutItem* item : items()) item->setGeometry(area);
    }

private:
    // Width and height are maximised separately and may come from different children: 100x20 and
    // 40x60 give 100x60, plus the margins. With no visible child only the margins remain.
    QSize combined(QSize (QLayoutItem::*size)() const) const {
        QSize result(0, 0);
        for (QLayoutItem* item : items()) {
            if (!item->isEmpty())
                result = result.expandedTo((item->*size)());
        }
        const QMargins margins = contentsMargins();
        return result + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
};

// A negative bound leaves the widget's own limit alone, while 0 is a real bound. The fixed sizes
// come last because they set minimum and maximum together, so `width` overrides `minWidth` and
// `maxWidth`.
void applyBounds(QWidget* widget, const SizeBounds& bounds) {
    if (bounds.minWidth >= 0)
        widget->setMinimumWidth(bounds.minWidth);
    if (bounds.minHeight >= 0)
        widget->setMinimumHeight(bounds.minHeight);
    if (bounds.maxWidth >= 0)
        widget->setMaximumWidth(bounds.maxWidth);
    if (bounds.maxHeight >= 0)
        widget->setMaximumHeight(bounds.maxHeight);
    if (bounds.width >= 0)
        widget->setFixedWidth(bounds.width);
    if (bounds.height >= 0)
        widget->setFixedHeight(bounds.height);
}

// Overrides field by field: a negative field in `from` keeps what `into` already had.
void merge(SizeBounds& into, const SizeBounds& from) {
    const auto take = [](int& target, int value) {
        if (value >= 0)
            target = value;
    };
    take(into.width, from.width);
    take(into.height, from.height);
    take(into.minWidth, from.minWidth);
    take(into.minHeight, from.minHeight);
    take(into.maxWidth, from.maxWidth);
    take(into.maxHeight, from.maxHeight);
}

// Only a box layout has stretch factors, so elsewhere `flex` has no effect. There the alignment is
// set after adding, since setAlignment() looks the widget up among the layout's items.
void addWidget(QLayout* layout, QWidget* widget, int flex, Qt::Alignment alignment) {
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addWidget(widget, flex, alignment);
        return;
    }
    layout->addWidget(widget);
    if (alignment)
        layout->setAlignment(widget, alignment);
}

}  // namespace

// One description for every kind of node; `kind` tells which fields count. Spacing and Padding are
// settings for the container around them, not children of it.
struct Node::Data {
    enum class Kind { Widget, Layout, Container, Gap, Spacer, Spacing, Padding };
    Kind kind = Kind::Widget;
    QWidget* widget = nullptr;
    QLayout* layout = nullptr;
    Container container = Container::Column;
    // Never holds a null node: the container constructor drops those, and fill() and place() rely
    // on it when they read child.d unchecked.
    std::vector<Node> children;
    int spacing = 0;
    QMargins padding;
    int gap = 0;
    int flex = 0;
    Qt::Alignment alignment;
    // Unset is different from empty: once set, a nested layout needs a widget of its own to carry
    // the bounds.
    std::optional<SizeBounds> bounds;
    QString name;
    // Called with the finished layout, after its children are in place.
    std::function<void(QLayout*)> keep;
};

Node::Node() = default;

// A null node builds nothing and is skipped by containers, so a list can hold an optional child.
Node::Node(std::nullptr_t) {}

Node::Node(QWidget* widget) {
    if (!widget)
        return;
    auto data = std::make_shared<Data>();
    data->widget = widget;
    d = std::move(data);
}

Node::Node(QLayout* layout) {
    if (!layout)
        return;
    auto data = std::make_shared<Data>();
    data->kind = Data::Kind::Layout;
    data->layout = layout;
    d = std::move(data);
}

Node::Node(std::shared_ptr<const Data> data) : d(std::move(data)) {}

// Sorts the items into settings and children. The last spacing or padding wins wherever it stands:
// spacing(8), a, spacing(12), b puts 12 between a and b.
Node::Node(Container container, const Node* first, const Node* last) {
    auto data = std::make_shared<Data>();
    data->kind = Data::Kind::Container;
    data->container = container;
    for (const Node* item = first; item != last; ++item) {
        if (!item->d)
            continue;
        switch (item->d->kind) {
            case Data::Kind::Spacing:
                data->spacing = item->d->spacing;
                break;
            case Data::Kind::Padding:
                data->padding = item->d->padding;
                break;
            default:
                data->children.push_back(*item);
                break;
        }
    }
    d = std::move(data);
}

// Returns the caller's own widget for a widget node and a new host widget for a container or
// layout; with a null `parent` the new host belongs to the caller. The remaining kinds and a null
// node give null. Flex and alignment are not read here, as they only matter inside a container.
QWidget* Node::build(QWidget* parent) const {
    if (!d)
        return nullptr;
    switch (d->kind) {
        case Data::Kind::Widget:
            // Without a parent given, the widget stays where it is rather than being detached.
            if (parent && d->widget->parentWidget() != parent)
                d->widget->setParent(parent);
            if (d->bounds)
                applyBounds(d->widget, *d->bounds);
            if (!d->name.isEmpty())
                d->widget->setObjectName(d->name);
            return d->widget;
        case Data::Kind::Layout:
        case Data::Kind::Container: {
            auto* widget = new QWidget(parent);
            applyTo(widget);
            return widget;
        }
        default:
            return nullptr;
    }
}

// Any other kind, and a null node, is wrapped in a column first. The recursion ends after one step
// because a Column is always a container.
QLayout* Node::applyTo(QWidget* widget) const {
    if (!d || (d->kind != Data::Kind::Container && d->kind != Data::Kind::Layout)) {
        return Column{*this}.applyTo(widget);
    }
    // Checked before newLayout(), so that no layout is made that nobody would own.
    if (widget->layout()) {
        qWarning("Node::applyTo: the widget already has a layout");
        return nullptr;
    }
    QLayout* layout = d->kind == Data::Kind::Container ? newLayout(*d) : d->layout;
    // Attached before filling: layout->parentWidget(), which place() passes to new host widgets,
    // is null until then.
    widget->setLayout(layout);
    if (d->kind == Data::Kind::Container)
        fill(layout, *d);
    if (d->keep)
        d->keep(layout);
    if (d->bounds)
        applyBounds(widget, *d->bounds);
    if (!d->name.isEmpty())
        widget->setObjectName(d->name);
    return layout;
}

QLayout* Node::newLayout(const Data& container) {
    QLayout* layout = nullptr;
    switch (container.container) {
        case Container::Column:
            layout = new QVBoxLayout;
            break;
        case Container::Row:
            layout = new QHBoxLayout;
            break;
        case Container::Stack:
            layout = new OverlayLayout;
            break;
    }
    // Set even when 0, since Qt would otherwise take margins and spacing from the style.
    layout->setContentsMargins(container.padding);
    layout->setSpacing(container.spacing);
    return layout;
}

void Node::fill(QLayout* layout, const Data& container) {
    for (const Node& child : container.children) place(layout, container, child);
    // A Spacer counts even with flex 0. Column{a, b} gets the closing stretch after b; Column{a,
    // Spacer(1), b} and Column{Flex(1, a), b} do not.
    const bool flexible = std::any_of(
        container.children.begin(), container.children.end(),
        [](const Node& child) { return child.d->kind == Data::Kind::Spacer || child.d->flex > 0; });
    // Without a flexible child the room left over stays at the end, as in the element trees
    // the screens are written from, instead of being shared out among the children. A kept
    // container is laid out by what is added to it later, which must not land after a stretch.
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && !flexible && !container.keep)
        box->addStretch(1);
    if (container.container == Container::Stack) {
        // Drawing order is stacking order among siblings: later children go on top.
        for (int index = 0; index < layout->count(); ++index) {
            // Each raise() lifts a widget above all its siblings, so going first to last leaves a,
            // b, c with c on top, in whatever order they were created.
            if (QWidget* widget = layout->itemAt(index)->widget())
                widget->raise();
        }
    }
}

// Adds one child. Gaps and spacers act along a box's direction and are ignored in a stack; a
// nested container joins a box as a plain layout unless it needs a host widget.
void Node::place(QLayout* layout, const Data& container, const Node& child) {
    const Data& item = *child.d;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    switch (item.kind) {
        case Data::Kind::Gap:
            if (box)
                box->addSpacing(item.gap);
            return;
        case Data::Kind::Spacer:
            if (box)
                box->addStretch(item.flex);
            return;
        case Data::Kind::Widget:
            if (item.bounds)
                applyBounds(item.widget, *item.bounds);
            if (!item.name.isEmpty())
                item.widget->setObjectName(item.name);
            addWidget(layout, item.widget, item.flex, item.alignment);
            return;
        case Data::Kind::Layout:
        case Data::Kind::Container:
            break;
        default:
            return;
    }
    // A layout can be neither sized nor named, and in a stack each child must be one widget
    // to be raised: there the child gets a widget of its own.
    if (item.bounds || !item.name.isEmpty() || !box || container.container == Container::Stack) {
        // The host is built from a copy without these four: flex and alignment belong to the
        // host's place in this layout, while bounds and name are applied to the host below.
        // Children, padding, spacing and `keep` stay in the copy.
        auto plain = std::make_shared<Data>(item);
        plain->flex = 0;
        plain->alignment = {};
        plain->bounds.reset();
        plain->name.clear();
        QWidget* host = Node(std::move(plain)).build(layout->parentWidget());
        if (item.bounds)
            applyBounds(host, *item.bounds);
        if (!item.name.isEmpty())
            host->setObjectName(item.name);
        addWidget(layout, host, item.flex, item.alignment);
        return;
    }
    QLayout* inner = item.kind == Data::Kind::Container ? newLayout(item) : item.layout;
    // Added before it is filled, because a nested layout finds its parent widget only through the
    // layout it sits in.
    box->addLayout(inner, item.flex);
    if (item.alignment)
        box->setAlignment(inner, item.alignment);
    if (item.kind == Data::Kind::Container)
        fill(inner, item);
    if (item.keep)
        item.keep(inner);
}

Column::Column(std::initializer_list<Node> items)
    : Node(Container::Column, items.begin(), items.end()) {}
// An empty vector gives an empty column, not a null node.
Column::Column(const std::vector<Node>& items)
    : Node(Container::Column, items.data(), items.data() + items.size()) {}

Row::Row(std::initializer_list<Node> items) : Node(Container::Row, items.begin(), items.end()) {}
Row::Row(const std::vector<Node>& items)
    : Node(Container::Row, items.data(), items.data() + items.size()) {}

Stack::Stack(std::initializer_list<Node> items)
    : Node(Container::Stack, items.begin(), items.end()) {}
Stack::Stack(const std::vector<Node>& items)
    : Node(Container::Stack, items.data(), items.data() + items.size()) {}

// Clamped at 0, because Qt takes a negative spacing as a request for the style's default.
Node spacing(int pixels) {
    auto data = std::make_shared<Node::Data>();
    data->kind = Node::Data::Kind::Spacing;
    data->spacing = std::max(pixels, 0);
    return Node(std::move(data));
}

Node padding(int left, int top, int right, int bottom) {
    auto data = std::make_shared<Node::Data>();
    data->kind = Node::Data::Kind::Padding;
    data->padding = QMargins(left, top, right, bottom);
    return Node(std::move(data));
}

// Horizontal comes first: padding(16, 8) puts 16 on the left and right and 8 on the top and
// bottom.
Node padding(int across, int down) {
    return padding(across, down, across, down);
}

Node padding(int all) {
    return padding(all, all, all, all);
}

Node Gap(int pixels) {
    auto data = std::make_shared<Node::Data>();
    data->kind = Node::Data::Kind::Gap;
    data->gap = std::max(pixels, 0);
    return Node(std::move(data));
}

// Spacers share the spare room by weight: with no other flexible child, 90 spare pixels split 30
// and 60 between Spacer(1) and Spacer(2).
Node Spacer(int flex) {
    auto data = std::make_shared<Node::Data>();
    data->kind = Node::Data::Kind::Spacer;
    data->flex = std::max(flex, 0);
    return Node(std::move(data));
}

// Changes a copy, since other nodes may share the child's description. A null child passes
// through, so an optional child can be wrapped without a test. The outermost Flex wins.
Node Flex(int flex, Node child) {
    if (!child.d)
        return child;
    auto data = std::make_shared<Node::Data>(*child.d);
    data->flex = std::max(flex, 0);
    return Node(std::move(data));
}

// Replaces an earlier alignment instead of adding to it: AlignTop around AlignLeft leaves only
// AlignTop, so flags for both directions must be passed together.
Node Align(Qt::Alignment alignment, Node child) {
    if (!child.d)
        return child;
    auto data = std::make_shared<Node::Data>(*child.d);
    data->alignment = alignment;
    return Node(std::move(data));
}

// Nested calls merge, with the outer one winning: width 120 around width 100 and height 40 gives
// 120x40.
Node Sized(SizeBounds bounds, Node child) {
    if (!child.d)
        return child;
    auto data = std::make_shared<Node::Data>(*child.d);
    if (!data->bounds)
        data->bounds = SizeBounds{};
    merge(*data->bounds, bounds);
    return Node(std::move(data));
}

// Naming a nested container also gives it a widget of its own, since place() cannot name a bare
// layout.
Node Named(const QString& name, Node child) {
    if (!child.d)
        return child;
    auto data = std::make_shared<Node::Data>(*child.d);
    data->name = name;
    return Node(std::move(data));
}

// Meant for containers and layouts: on a widget node the callback is stored but not called.
Node Node::kept(std::function<void(QLayout*)> keep, Node container) {
    if (!container.d)
        return container;
    auto data = std::make_shared<Data>(*container.d);
    data->keep = std::move(keep);
    return Node(std::move(data));
}

// The pointer is written when the tree is built, not here, so the caller's variable must still
// exist at that time.
Node Keep(QLayout*& layout, Node container) {
    return Node::kept([&layout](QLayout* made) { layout = made; }, std::move(container));
}

// The cast gives null for a layout of another type, such as a Stack here or a Row kept in a
// QVBoxLayout pointer.
Node Keep(QBoxLayout*& layout, Node container) {
    return Node::kept([&layout](QLayout* made) { layout = qobject_cast<QBoxLayout*>(made); },
                      std::move(container));
}

Node Keep(QVBoxLayout*& layout, Node container) {
    return Node::kept([&layout](QLayout* made) { layout = qobject_cast<QVBoxLayout*>(made); },
                      std::move(container));
}

Node Keep(QHBoxLayout*& layout, Node container) {
    return Node::kept([&layout](QLayout* made) { layout = qobject_cast<QHBoxLayout*>(made); },
                      std::move(container));
}

void discardItems(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden and detached at once, so the widget is gone from its parent while the
            // deletion waits for the event loop. Deferring it keeps the widget alive if this call
            // came from one of its own signals.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // An item taken out belongs to the caller, and deleting a widget's item does not delete
        // the widget.
        delete item;
    }
}

}  // namespace vellutara::kit
