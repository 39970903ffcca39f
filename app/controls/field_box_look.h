#pragma once

// What the field-like controls share (text field, select, field box): the box's height rule,
// fills, border and shadows, the effect that paints their shadows outside the widget and
// dims a disabled control as a whole, and the tokens-following of widgets that restyle
// their children.

#include "core/box_shadow.h"

#include <QFont>
#include <QGraphicsEffect>
#include <QList>

#include <functional>

class QPainter;
class QWidget;

namespace vellutara {

struct VTokens;

inline constexpr double kFieldRadius = 11.0;
inline constexpr double kFieldHeight = 36.0;
inline constexpr double kFieldPhoneHeight = 44.0;
inline constexpr double kFieldRingOpacity = 0.28;
inline constexpr double kFieldRingSpread = 3.5;
inline constexpr double kFieldBorderRingOpacity = 0.9;
inline constexpr double kDimmedOpacity = 0.5;

// A field of exactly the usual height is taller on a phone; any other height stays.
double fieldBoxHeight(double height, bool phone);

QColor fieldRestingFill(const VTokens& tokens);
QColor fieldHoverFill(const VTokens& tokens);
BoxShadow fieldHairline();
// The focus ring at strength 0 (none) to 1: `ring` at 28% opacity, spread 3.5, no blur.
BoxShadow fieldFocusRing(const VTokens& tokens, double strength);

// Fill and a 1-px border inside the superellipse outline of `rect`.
void paintFieldBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                   const QColor& border);

// What FieldBoxChrome draws for its widget at one moment.
struct FieldBoxLook {
    QList<BoxShadow> shadows;
    double radius = kFieldRadius;
    double opacity = 1.0;
};

// Paints the field box's shadows, which fall outside the widget's rectangle, and draws the
// widget with its children at the look's opacity.
class FieldBoxChrome final : public QGraphicsEffect {
public:
    FieldBoxChrome(QWidget* owner, std::function<FieldBoxLook()> look);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    std::function<FieldBoxLook()> look_;
};

// Runs `apply` with the widget's tokens now when a scope is above it, when it is shown, and
// whenever those tokens change, for widgets that hand colours to children (palettes).
void followTokens(QWidget* widget, std::function<void(const VTokens&)> apply);

}  // namespace vellutara
