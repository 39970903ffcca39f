#pragma once

// The strip across the top of the window where a system title bar would be: the window's own
// close, minimise and maximise buttons, the logo and name to move and maximise the window by,
// and the caption button that switches between a phone-sized preview and the desktop size.

#include "controls/hoverable.h"
#include "core/lucide_icons.h"

#include <QSize>

#include <functional>

namespace vellutara {

namespace kit {
class AnimationController;
}
class HoverSpring;

// The caption button at the strip's right end: an icon over a tint that fades in while the
// pointer is over it. The pointer keeps the ordinary arrow.
class Cap : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kWidth = 46;
    static constexpr int kHeight = 34;
    static constexpr int kHoverMs = 90;
    static constexpr double kIconSize = 13.0;
    static constexpr double kHoverAlpha = 0.1;

    Cap(char32_t icon, std::function<void()> onTap, QWidget* parent = nullptr);
    ~Cap() override;

    char32_t icon() const { return icon_; }
    // 0 without the pointer, 1 with it; in between while the tint fades.
    double hoverValue() const;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t icon_;
    kit::AnimationController* hover_;
};

// One of the window's own buttons, in the slot where a system title bar keeps them: a small
// disc that shows its glyph while the pointer is over the slot.
class WindowButton : public Hoverable {
    Q_OBJECT
public:
    enum class Kind { Close, Minimize, Maximize };

    static constexpr int kWidth = 22;
    static constexpr double kDiscDiameter = 14.0;

    // `slotHover` is the spring of the whole slot, which shows every glyph at once.
    WindowButton(Kind kind, std::function<void()> onTap, const HoverSpring* slotHover,
                 QWidget* parent = nullptr);
    ~WindowButton() override;

    Kind kind() const { return kind_; }
    // The maximise button restores while the window is maximised, and says so.
    void setWindowMaximized(bool maximized);
    bool windowMaximized() const { return windowMaximized_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateName();

    Kind kind_;
    const HoverSpring* slotHover_;
    HoverSpring* hover_;
    bool windowMaximized_ = false;
};

// Put at the top of the window, above everything else; it draws no background of its own.
//
//   Column{new WindowTitleStrip, Flex(1, splashGate)}.applyTo(root);
class WindowTitleStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    // Where a system title bar keeps the window buttons; here it keeps ours.
    static constexpr int kButtonSlotWidth = 78;
    static constexpr char32_t kPhoneIcon = lucide::kSmartphone;
    // Windows at least this wide switch to the phone size, narrower ones to the desktop size.
    static constexpr int kPhoneSwitchWidth = 768;
    static constexpr QSize kPhoneSize{402, 860};
    static constexpr QSize kDesktopSize{1440, 900};
    // How far a press moves before it becomes a drag of the window.
    static constexpr int kDragSlop = 2;

    explicit WindowTitleStrip(QWidget* parent = nullptr);
    ~WindowTitleStrip() override;

    WindowButton* closeButton() const { return close_; }
    WindowButton* minimizeButton() const { return minimize_; }
    WindowButton* maximizeButton() const { return maximize_; }
    // Logo and name: drags move the window, double clicks maximise and restore it.
    QWidget* dragArea() const { return dragArea_; }
    Cap* cap() const { return cap_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    WindowButton* close_;
    WindowButton* minimize_;
    WindowButton* maximize_;
    QWidget* dragArea_;
    Cap* cap_;
};

}  // namespace vellutara
