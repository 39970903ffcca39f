#pragma once

// Glass: the translucent surfaces that cards, bars, dialogs and panels are drawn as
// (GlassSurface, and VGlass for the plain form), the drop shadows of floating ones, and the
// drawing switches of the test variable "VN_X" that turn the costly layers off one by one.

#include "core/box_shadow.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace vellutara {

// The drawing switches: "VN_X" read through testEnv on first use and kept for the life of the
// process, or the empty text. Each letter anywhere in it switches one feature off:
//   r  glass surfaces take rounded rectangles instead of superellipses for shape and clip
//   s  glass surfaces draw no outer shadows
//   h  glass surfaces draw no inner highlight
//   a  AuroraBackground draws only its background colour
//   n  the desktop shell leaves out its sidebar
//   c  the desktop shell leaves out its page content
const QString& kPerfFlags();
bool perfFlag(char letter);

// A glass surface's fill and edge over `size` at the painter's origin, drawn from its four
// corners (drawn once per radius, colours and pixel ratio) and straight runs between them:
// the same pixels as drawing its outline, for a fraction of the work on a large surface.
// False, with nothing drawn, where that cannot hold: a fractional pixel ratio, a surface too
// small for straight runs, or the glass cache switched off.
bool paintGlassSliced(QPainter& painter, QSize size, double radius, const QColor& fill,
                      const QColor& edge);

// The system's shadows: dialogs, the date picker and the confirmation dialog; the phone
// modules sheet.
BoxShadow floatingShadow();
BoxShadow sheetShadow();

// Everything of a glass surface but its child.
struct GlassStyle {
    double radius = 0.0;         // corner radius of the shape (16 to 26 in the system)
    QMargins padding;            // around the child
    std::optional<QColor> fill;  // the tokens' card colour when absent
    // Painted outside the shape, in list order, each blurred with a sigma of half its blur
    // radius (decorations drawn with paintBoxShadow blur more).
    QList<BoxShadow> shadows;
    double highlightTop = 0.4;  // strengths of the inner highlight
    double highlightBottom = 0.12;

    bool operator==(const GlassStyle& other) const;
};

// A translucent surface: filled with its fill (the tokens' card colour by default), edged
// with a 1.5 px line of glassEdge, a faint white inner highlight in front of the child, and
// its drop shadows outside its shape. No backdrop blur is drawn behind it.
//
// Qt clips child widgets to rectangles: the surface's own fill, edge and highlight follow the
// shape, but a child that paints into the corners should keep clear of them (the padding).
class GlassSurface : public QWidget {
    Q_OBJECT
public:
    explicit GlassSurface(QWidget* child = nullptr, GlassStyle style = {},
                          QWidget* parent = nullptr);
    ~GlassSurface() override;

    QWidget* child() const { return child_; }
    // The previous child is deleted.
    void setChild(QWidget* child);

    const GlassStyle& style() const { return style_; }
    void setStyle(const GlassStyle& style);

    // The outline at the current size: a superellipse of the radius, or a rounded rectangle
    // with switch r.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void applyStyle();

    GlassStyle style_;
    QPointer<QWidget> child_;
    QWidget* highlight_ = nullptr;
    // Outline and edge, kept for the size they were made for.
    mutable QSize pathsSize_;
    mutable QPainterPath shapePath_;
    mutable QPainterPath edgePath_;
};

// The plain glass of the sidebar, the phone shell and the top bars: the given radius and
// child, no padding, the default fill and highlight, no shadows.
class VGlass : public GlassSurface {
    Q_OBJECT
public:
    explicit VGlass(double radius, QWidget* child = nullptr, QWidget* parent = nullptr);
};

// Paints `shadows` around `widget`, outside the superellipse of `radius` fitted to its
// rectangle and so outside the widget itself: a layer in the widget's parent, stacked right
// under it, follows it (as far as the parent reaches). Each shadow is blurred with a sigma of
// half its blur radius. An empty list removes them. The images come from the glass cache.
void setOuterShadows(QWidget* widget, double radius, const QList<BoxShadow>& shadows);

}  // namespace vellutara
