#pragma once

// The round icon-only button (toolbars, pickers, panel bars): a Lucide glyph in a circle that
// tints as the pointer rests on it, with an optional tooltip below. Not offered to the
// assistant.

#include "controls/hoverable.h"

#include <QColor>
#include <QString>

#include <functional>

namespace vellutara {

class HoverSpring;
class PhoneObserver;
class VTooltip;
struct VTokens;

struct VIconButtonOptions {
    // Lucide code point.
    char32_t icon = 0;
    // Absent: drawn faded and takes no taps; it still tints and shows its tooltip.
    std::function<void()> onPressed;
    // Shown below the button; also what screen readers hear.
    QString tooltip;
    // Side of the circle; at least 40 on phones.
    double size = 30.0;
    double iconSize = 16.0;
    // The icon's colour, read from the tokens at each paint; default `foreground`, or
    // `destructive` for a destructive button.
    std::function<QColor(const VTokens&)> color;
    bool destructive = false;
};

//   auto* out = new VIconButton({.icon = lucide::kMinus,
//                                .onPressed = [this] { zoomOut(); },
//                                .tooltip = QStringLiteral("Riduci"),
//                                .size = 32});
class VIconButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr double kPhoneMinimumSide = 40.0;
    static constexpr double kDisabledOpacity = 0.4;
    static constexpr double kPressedScale = 0.92;

    explicit VIconButton(VIconButtonOptions options, QWidget* parent = nullptr);
    ~VIconButton() override;

    const VIconButtonOptions& options() const { return options_; }
    void setIcon(char32_t icon);
    void setOnPressed(std::function<void()> onPressed);
    void setTooltip(const QString& tooltip);
    void setSize(double size);
    void setIconSize(double iconSize);
    void setColor(std::function<QColor(const VTokens&)> color);
    void setDestructive(bool destructive);

    // The side drawn now: `size`, or 40 when that is smaller on a phone.
    double side() const;
    double hoverValue() const;
    double drawOpacity() const;
    VTooltip* tooltip() const { return tooltip_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    VIconButtonOptions options_;
    PhoneObserver* phone_;
    HoverSpring* hover_;
    VTooltip* tooltip_ = nullptr;
};

}  // namespace vellutara
