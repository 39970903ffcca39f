#pragma once

// One entry of the sidebar: icon and label on a soft veil that lights up under the pointer and
// for the current page, drawn at the sidebar's open fraction so that it morphs from a centred
// icon (collapsed) to an icon with its label (expanded).

#include "controls/hoverable.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace vellutara {

class HoverSpring;
class SpringValue;
class VTooltip;

struct SideMenuButtonOptions {
    char32_t icon = 0;
    QString label;
    bool active = false;
    std::function<void()> onTap;
    double t = 1.0;
    // Kept free at the right end while expanded (the chat entry's chevron).
    double trailingSpace = 0.0;
};

//   auto* entry = new SideMenuButton({.icon = lucide::kBuilding2, .label =
//   QStringLiteral("Clienti"),
//                                     .onTap = [this] { open(QStringLiteral("/clienti")); }});
//   entry->setT(t);
class SideMenuButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr double kIconSize = 17.0;
    static constexpr double kPressedScale = 0.98;
    // Below this open fraction the sidebar is collapsed: the entries show tooltips.
    static constexpr double kCollapsedBelow = 0.02;

    explicit SideMenuButton(SideMenuButtonOptions options, QWidget* parent = nullptr);
    ~SideMenuButton() override;

    QString label() const { return options_.label; }
    char32_t icon() const { return options_.icon; }
    bool active() const { return options_.active; }
    void setActive(bool active);
    double t() const { return options_.t; }
    void setT(double t);

    // The springs, 0..1: how lit the row is for being current, and for being hovered.
    double activeValue() const;
    double hoverValue() const;
    // Where the icon starts: centred while collapsed, 10 px in while expanded.
    double leftInset() const;
    double rightInset() const;
    // The label's opacity; it is not drawn at all at an open fraction of 0.001 or less.
    double labelOpacity() const;
    VTooltip* tooltip() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The active row's shadow, painted by the list behind the rows so that it can spill past
    // the row's own rectangle.
    static void paintShadows(QPainter& painter, QWidget* list);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTooltip();

    SideMenuButtonOptions options_;
    HoverSpring* hover_;
    SpringValue* active_;
    QPointer<VTooltip> tooltip_;
};

}  // namespace vellutara
