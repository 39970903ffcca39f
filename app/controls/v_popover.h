#pragma once

// Floating surfaces anchored to a control: menus and small panels that open from an anchor
// into the window's overlay layer, above every page, panel and dialog. VPopoverState opens,
// places, animates and closes the surface of one anchor; VPopover is the widget a screen puts
// in its layout, holding the anchor it builds and that state.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vellutara {

namespace kit {
class OverlayEntry;
}

class VPopoverState;

// The side a popover opens on.
enum class PopSide { bottom, top, right };

// How it lines up with its anchor: left edges (top edges for `right`), or right edges (bottom
// edges for `right`).
enum class PopAlign { start, end };

struct VPopoverOptions {
    PopSide side = PopSide::bottom;
    PopAlign align = PopAlign::start;
    // The surface's width; absent: the content's own width (at least 140).
    std::optional<double> width;
    // Between anchor and surface.
    double gap = 6.0;
    QMargins padding{6, 6, 6, 6};
    // The surface takes the anchor's width.
    bool matchAnchorWidth = false;
    std::optional<double> maxHeight;
    // Below this much room under the anchor, a bottom popover opens above when there is more
    // room there; absent: VPopoverState::kFlipBelow. A search whose field must stay by its
    // anchor while results come in gives the least height a surface has.
    std::optional<int> flipBelow;
};

// Builds the content each time the surface opens; `close` closes the popover.
using VPopoverContentBuilder = std::function<QWidget*(std::function<void()> close)>;

// The open or closed surface of one anchor (the "link" it is tied to). An open surface
// follows its anchor when it moves, goes when the anchor is hidden or destroyed, closes on a
// press anywhere outside it and its anchor (the press still reaches what lies below) and on
// Escape; the arrows move the keyboard focus between its menu items.
class VPopoverState : public QObject {
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 160;
    static constexpr int kMinWidth = 140;
    static constexpr int kMinHeightCap = 120;
    static constexpr int kMaxHeightCap = 4000;
    // Below this much room under the anchor, a bottom popover opens above when there is more
    // room there.
    static constexpr int kFlipBelow = 260;
    static constexpr int kWindowMargin = 16;
    static constexpr double kPopRadius = 16.0;

    VPopoverState(QWidget* link, VPopoverContentBuilder contentBuilder,
                  VPopoverOptions options = {}, QObject* parent = nullptr);
    ~VPopoverState() override;

    QWidget* link() const { return link_; }
    const VPopoverOptions& options() const { return options_; }
    // Applies from the next opening on.
    void setOptions(VPopoverOptions options) { options_ = std::move(options); }
    void setContentBuilder(VPopoverContentBuilder builder) { contentBuilder_ = std::move(builder); }

    // An entry exists and it is not closing.
    bool isOpen() const;
    // False while closed and while closing.
    bool openFlag() const { return openFlag_; }
    // The overlay entry of the open or closing surface.
    kit::OverlayEntry* entry() const;
    // The surface's box (the content sits in it, inside the padding), in the overlay layer,
    // which covers the window; null while closed.
    QWidget* surface() const;
    // Where it opened: above the anchor, in the phone form across the window, and the height
    // it may take at most (before the 120 to 4000 clamp).
    bool opensAbove() const { return above_; }
    bool isPhoneForm() const { return phone_; }
    double heightCap() const { return heightCap_; }
    // The surface's opening value: 0 closed, 1 open (it passes 1 on the bouncy way in).
    double motionValue() const;

    void open();
    void close();
    void toggle();

Q_SIGNALS:
    // The anchor redraws for it.
    void openChanged(bool open);

private:
    friend class VPopover;
    void setLink(QWidget* link) { link_ = link; }
    void forget(QObject* entry);

    QPointer<QWidget> link_;
    VPopoverContentBuilder contentBuilder_;
    VPopoverOptions options_;
    QPointer<QWidget> entry_;  // a kit::OverlayEntry
    QPointer<QWidget> surface_;
    bool openFlag_ = false;
    bool above_ = false;
    bool phone_ = false;
    double heightCap_ = 0.0;
};

// Builds the anchor once; it calls state.toggle() on its tap and redraws on openChanged.
using VPopoverAnchorBuilder = std::function<QWidget*(VPopoverState& state)>;

// As a screen writes a menu:
//
//   auto* altro = new VPopover(
//       [](VPopoverState& menu) {
//           return new VIconButton(
//               {.icon = lucide::kExternalLink, .onPressed = [&menu] { menu.toggle(); }});
//       },
//       [this](std::function<void()> close) {
//           auto* items = new QWidget;
//           auto* column = new QVBoxLayout(items);
//           column->setContentsMargins(0, 0, 0, 0);
//           column->addWidget(new VMenuItem({.label = QStringLiteral("Clona"),
//                                            .onTap = [this, close] { close(); clona(); }}));
//           return items;
//       },
//       {.align = PopAlign::end, .width = 220});
//
// Another part of the screen reaches the same menu through altro->state().
class VPopover : public QWidget {
    Q_OBJECT
public:
    VPopover(VPopoverAnchorBuilder anchorBuilder, VPopoverContentBuilder contentBuilder,
             VPopoverOptions options = {}, QWidget* parent = nullptr);
    ~VPopover() override;

    VPopoverState& state() { return *state_; }
    QWidget* anchor() const { return anchor_; }

private:
    QWidget* anchor_ = nullptr;
    VPopoverState* state_ = nullptr;
};

}  // namespace vellutara
