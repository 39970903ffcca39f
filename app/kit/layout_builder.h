#pragma once

// A declarative way to write a widget tree, so a screen's construction reads like the element
// tree it draws instead of a page of layout calls. It builds plain QWidgets and QLayouts.
//
// The vocabulary:
//   Column{...}  Row{...}     children top to bottom, left to right (QVBoxLayout, QHBoxLayout),
//                             each at its preferred length; the room left over goes to Flex
//                             children and Spacers, or stays at the end when there are none.
//                             A child fills the cross axis unless aligned
//   Stack{...}                children on top of one another, each filling the stack unless
//                             aligned; later children are drawn above earlier ones
//   a QWidget* or QLayout*    an existing widget or layout, placed as it is; a null widget and
//                             a default Node() are left out, for children shown only sometimes
//   spacing(px)               space between the children of the container it is written in
//   padding(all)              space inside the container's edges; also padding(across, down)
//                             and padding(left, top, right, bottom). Both default to 0
//   Gap(px)                   a fixed space in a Column or Row
//   Spacer(flex = 1)          an empty space taking a share of the room left over
//   Flex(n, child)            the child takes a share n of the room left over in its Column or
//                             Row (never less than its minimum size)
//   Align(alignment, child)   the child keeps its preferred size along the aligned directions
//                             and sits at that side (or centre) of its cell
//   Sized({...}, child)       fixed, minimum and maximum sizes: Sized({.width = 96}, label),
//                             Sized({.minHeight = 60, .maxHeight = 220}, preview)
//   Named(name, child)        the child under an object name, for the lookups of tests and the
//                             accessibility tree: a widget takes the name itself, a container
//                             gets a widget of its own that carries it
//   Keep(layout, container)   a container whose children change later (a list that appends
//                             rows, a body that is swapped): its layout is written to `layout`
//                             once built, and no stretch is added at its end, so what is added
//                             later follows the children written in the tree
//
// A container of fixed children is written as a tree; one that gains or loses children after
// it is built keeps its QBoxLayout through Keep() (or the layout applyTo() returns) and is
// changed there.
//
// Example, a toolbar above a body with a badge in its bottom-right corner:
//   Column{padding(16, 20), spacing(12),
//          Row{spacing(8), title, Spacer(), Sized({.width = 240}, select), button},
//          Gap(4),
//          Flex(1, Stack{body, Align(Qt::AlignRight | Qt::AlignBottom, badge)})}
//       .applyTo(this);

#include <Qt>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLayout;
class QString;
class QVBoxLayout;
class QWidget;

namespace vellutara::kit {

// Size limits in pixels; -1 leaves a limit alone. `width` and `height` fix the size.
struct SizeBounds {
    int width = -1;
    int height = -1;
    int minWidth = -1;
    int minHeight = -1;
    int maxWidth = -1;
    int maxHeight = -1;
};

// One element of a tree: a widget, a layout, a container, a space or a container setting.
class Node {
public:
    Node();
    Node(std::nullptr_t);
    Node(QWidget* widget);
    Node(QLayout* layout);

    // A new widget holding the tree, a child of `parent`; a lone widget is given back itself.
    QWidget* build(QWidget* parent = nullptr) const;
    // Makes the tree the layout of `widget`, which must not have one yet.
    QLayout* applyTo(QWidget* widget) const;

protected:
    enum class Container { Column, Row, Stack };
    Node(Container container, const Node* first, const Node* last);

private:
    struct Data;
    explicit Node(std::shared_ptr<const Data> data);

    static QLayout* newLayout(const Data& container);
    static void fill(QLayout* layout, const Data& container);
    static void place(QLayout* layout, const Data& container, const Node& child);

    std::shared_ptr<const Data> d;

    friend Node spacing(int pixels);
    friend Node padding(int all);
    friend Node padding(int across, int down);
    friend Node padding(int left, int top, int right, int bottom);
    friend Node Gap(int pixels);
    friend Node Spacer(int flex);
    friend Node Flex(int flex, Node child);
    friend Node Align(Qt::Alignment alignment, Node child);
    friend Node Sized(SizeBounds bounds, Node child);
    friend Node Named(const QString& name, Node child);
    friend Node Keep(QLayout*& layout, Node container);
    friend Node Keep(QBoxLayout*& layout, Node container);
    friend Node Keep(QVBoxLayout*& layout, Node container);
    friend Node Keep(QHBoxLayout*& layout, Node container);

    static Node kept(std::function<void(QLayout*)> keep, Node container);
};

class Column : public Node {
public:
    Column(std::initializer_list<Node> items);
    explicit Column(const std::vector<Node>& items);
};

class Row : public Node {
public:
    Row(std::initializer_list<Node> items);
    explicit Row(const std::vector<Node>& items);
};

class Stack : public Node {
public:
    Stack(std::initializer_list<Node> items);
    explicit Stack(const std::vector<Node>& items);
};

Node spacing(int pixels);
Node padding(int all);
Node padding(int across, int down);
Node padding(int left, int top, int right, int bottom);
Node Gap(int pixels);
Node Spacer(int flex = 1);
Node Flex(int flex, Node child);
Node Align(Qt::Alignment alignment, Node child);
Node Sized(SizeBounds bounds, Node child);
Node Named(const QString& name, Node child);
Node Keep(QLayout*& layout, Node container);
Node Keep(QBoxLayout*& layout, Node container);
Node Keep(QVBoxLayout*& layout, Node container);
Node Keep(QHBoxLayout*& layout, Node container);

// Empties a container kept for rebuilding: its widgets leave the tree at once, so nothing
// finds them any more, and are deleted later, since a press inside one (a retry, a choice) may
// be what asked for the rebuild.
void discardItems(QLayout* layout);

// The vocabulary alone, for a file that writes its trees unqualified:
//   using namespace kit::tree;
namespace tree {
using kit::Align;
using kit::Column;
using kit::Flex;
using kit::Gap;
using kit::Keep;
using kit::Named;
using kit::Node;
using kit::padding;
using kit::Row;
using kit::SizeBounds;
using kit::Sized;
using kit::Spacer;
using kit::spacing;
using kit::Stack;
}  // namespace tree

}  // namespace vellutara::kit
