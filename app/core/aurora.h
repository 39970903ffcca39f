#pragma once

// The aurora every page lies on: four large, softly blurred colour blobs from the tokens over
// their background colour. A still picture, painted once into an image an eighth of the size,
// shared by every background of the same size and colours and stretched over the part of the
// widget each paint asks for; drawn again only when the colours or the size change; resizes
// are debounced.

#include "kit/animation_driver.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <optional>

namespace vellutara {

// Where the blobs lie for a layout of size W × H: each blob is a D × D square (D the
// diameter) whose disc of colour fades out up to discRadius from its centre.
struct AuroraGeometry {
    double diameter = 0.0;           // min(0.65 W, 1000)
    double discRadius = 0.0;         // 420 + D / 2
    std::array<QPointF, 4> corners;  // top-left corners of the squares, in blob order
    std::array<QPointF, 4> centres;  // corners + (D / 2, D / 2)
};

AuroraGeometry auroraGeometry(QSizeF size);

inline constexpr int kAuroraStops = 29;
inline constexpr double kAuroraFalloffSigma = 140.0;

// The strength at gradient stop j / 28, j = 0..28: a disc of radius `halfDiameter` blurred by
// a Gaussian of sigma 140, cut at `discRadius`: 0.5 erfc((R j / 28 - c) / (140 √2)), 0..1.
std::array<double, kAuroraStops> auroraFalloff(double halfDiameter, double discRadius);

// erfc by the Chebyshev fit of Numerical Recipes (fractional error below 1.2e-7).
double auroraErfc(double x);

// The rendered image for a layout size: an eighth of the size, rounded up, each side within
// 1..4000 pixels.
QSize auroraImageSize(QSizeF size);

// Paints the aurora under its child, filling the space it is given; pointer input on its own
// layer passes to whatever handles it below. With switch a ("VN_X") only the background
// colour. A change of the tokens' aurora colours renders a new image after the current frame;
// a resize renders one 260 ms (on the animation clock) after the last size change, showing the
// previous image stretched meanwhile.
class AuroraBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kResizeDebounceMs = 260;

    explicit AuroraBackground(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~AuroraBackground() override;

    QWidget* child() const { return child_; }
    // The previous child is deleted.
    void setChild(QWidget* child);

    // What has been rendered: the layout size of the last rendering (empty before the first)
    // and how many renderings ran, whether drawn anew or found in the glass cache.
    bool hasImage() const;
    QSize renderedSize() const { return renderedSize_; }
    int renderCount() const { return renderCount_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void scheduleRender();
    void startDebounce();
    void _render();

    QPointer<QWidget> child_;
    std::optional<QList<QColor>> colors_;
    std::optional<QSize> size_;
    QSize renderedSize_;
    int renderCount_ = 0;
    bool renderScheduled_ = false;
    qint64 debounceDeadline_ = 0;
    kit::Ticker debounce_;
    // The small picture, already blurred when it came through the glass cache; with the cache
    // switched off it is blurred each time it is laid over the background.
    QImage image_;
    bool imageSoftened_ = false;
    // The small picture laid over the background colour: what each paint stretches.
    QImage opaque_;
    qint64 opaqueFrom_ = 0;
    QRgb opaqueOver_ = 0;
};

}  // namespace vellutara
