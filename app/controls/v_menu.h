#pragma once

// The pieces menus are made of, inside a VPopover: VMenuItem (a row that lights up under the
// pointer, with an optional check column, icon and trailing element), VMenuLabel (a muted
// heading) and VMenuSeparator (a hairline that reaches into the popover's padding).

#include "controls/hoverable.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace vellutara {

class HoverSpring;

struct VMenuItemOptions {
    QString label;
    // Lucide code point drawn before the label; 0 for none.
    char32_t icon = 0;
    std::function<void()> onTap;
    bool destructive = false;
    // Drawn after the label (a check mark, a shortcut); the item takes it over.
    QWidget* trailing = nullptr;
    bool selected = false;
    // Keeps a 20-pixel check column, holding a check mark while `selected`.
    bool checkable = false;
};

//   auto* copy = new VMenuItem({.label = QStringLiteral("Clona"),
//                               .icon = lucide::kCopy,
//                               .onTap = [this] { menu_->close(); clona(); }});
//
// Keyboard: inside an open popover the arrows move between items (VPopover), Enter or Space
// runs the item under the keyboard focus.
class VMenuItem : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 7;
    static constexpr int kCheckColumn = 20;
    static constexpr int kCheckSize = 13;
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 8;
    static constexpr double kRadius = 10.0;
    static constexpr double kDestructiveTint = 0.14;

    explicit VMenuItem(VMenuItemOptions options, QWidget* parent = nullptr);
    ~VMenuItem() override;

    const VMenuItemOptions& options() const { return options_; }
    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setOnTap(std::function<void()> onTap);

    // Lit by the pointer resting on it or by the keyboard focus.
    bool isHighlighted() const;
    // The share of the highlight colour drawn now: the hover spring while lit, else 0.
    double highlightValue() const;
    // Where the label begins, from the item's left edge.
    int labelLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateHighlight();
    void placeTrailing();
    QFont labelFont() const;
    int rowHeight() const;

    VMenuItemOptions options_;
    HoverSpring* hover_;
    bool keyboardFocus_ = false;
};

// Makes `row` an item of a list for screen readers (the open list of a drop-down): a list item,
// selected while it is the chosen one, in place of a menu item.
void setListItemAccess(VMenuItem* row);

// A muted heading over a group of items. `grouped` does not change how it is drawn.
class VMenuLabel : public QWidget {
    Q_OBJECT
public:
    explicit VMenuLabel(const QString& text, bool grouped = false, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A 1-pixel line in `border` with 4 pixels above and below, 8 pixels wider than the room it
// is given and centred on it, so it reaches into the popover's padding on both sides. The
// line is drawn by its parent's paint (a widget cannot draw outside itself): the popover's
// content spans the padding for this.
class VMenuSeparator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReach = 4;

    explicit VMenuSeparator(QWidget* parent = nullptr);

    // The line, in the parent's coordinates.
    QRect lineRect() const;
    QSize sizeHint() const override { return {0, 2 * kReach + 1}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
    QPointer<QWidget> watched_;
};

}  // namespace vellutara
