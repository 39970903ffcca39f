#pragma once

// The pressable surface under every clickable control of the system: it tracks whether the
// pointer is over it and whether it is held down, runs its tap, and repaints for both.
// Screen readers see it as a button.

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;

namespace vellutara {

class Hoverable;

// Draws a surface for its current flags; `hovered` is false while the surface is not
// interactive.
using HoverableBuilder =
    std::function<void(QPainter& painter, Hoverable& surface, bool hovered, bool pressed)>;

struct HoverableOptions {
    HoverableBuilder builder;
    std::function<void()> onTap;
    // Default: the pointing hand while active, the arrow otherwise.
    std::optional<Qt::CursorShape> cursor;
    // False: no hover shown and no taps, as a disabled control; the pointer is still tracked.
    bool enabled = true;
};

// A row with its own look, for example:
//
//   auto* row = new Hoverable({.builder = [](QPainter& p, Hoverable& s, bool hovered, bool) {
//                                  if (hovered)
//                                      p.fillRect(s.rect(), VThemeX::v(&s).accent);
//                              },
//                              .onTap = [this] { open(); }});
//
// Child widgets may sit on it (give it a layout); presses they do not take reach it.
class Hoverable : public QWidget {
    Q_OBJECT
public:
    explicit Hoverable(QWidget* parent = nullptr);
    explicit Hoverable(HoverableOptions options, QWidget* parent = nullptr);
    ~Hoverable() override;

    void setBuilder(HoverableBuilder builder);
    void setOnTap(std::function<void()> onTap);
    void setCursorShape(std::optional<Qt::CursorShape> cursor);
    void setInteractive(bool enabled);

    bool isInteractive() const { return enabled_; }
    // Interactive and with a tap: presses and taps are taken.
    bool isActive() const { return enabled_ && bool(onTap_); }
    // The flag the surface is drawn with: the pointer is over it and it is interactive.
    bool isHovered() const { return pointerInside_ && enabled_; }
    // The pointer is over it, interactive or not.
    bool isPointerInside() const { return pointerInside_; }
    bool isPressed() const { return pressed_; }

    // Runs the tap as a click does, when active (the press of assistive technology).
    void activate();

Q_SIGNALS:
    void hoveredChanged(bool hovered);
    void pressedChanged(bool pressed);

protected:
    // For keyboard presses of subclasses: held down and released like the pointer.
    void setPressed(bool pressed);
    // Space held down and let go presses the surface as the pointer does, for controls that
    // toggle: true when `event` was the Space key's and was taken. `release` says whether this
    // is the key's release that completes a press (the control then toggles).
    bool takeSpace(QKeyEvent* event, bool& release);
    // Emitted flags first, then the tap: the tap may delete the surface.
    void tap();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPointerInside(bool inside);
    void updateCursor();

    HoverableBuilder builder_;
    std::function<void()> onTap_;
    std::optional<Qt::CursorShape> cursor_;
    bool enabled_ = true;
    bool pointerInside_ = false;
    bool pressed_ = false;
};

}  // namespace vellutara
