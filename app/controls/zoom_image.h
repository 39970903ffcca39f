#pragma once

// An image of a file viewer that can be zoomed (1× to 8×) and panned: by the mouse wheel
// (about the pointer), a trackpad pinch, dragging, two-finger trackpad scrolling (which pans),
// and the floating ZoomControls at its bottom right (about the centre of the view).

#include "core/picture_decode.h"
#include "kit/animation_driver.h"

#include <QByteArray>
#include <QImage>
#include <QTransform>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QNativeGestureEvent;

namespace vellutara {

class ToneText;
class VSpinner;
class ZoomControls;

//   auto* preview = new ZoomImage(fileBytes);   // PNG, JPEG or any format Qt decodes
//   layout->addWidget(preview, 1);              // it fills the space it is given
//
// The picture is laid out at its own size (a pixel of the image per logical pixel), shrunk
// to fit when larger, centred; the zoom and pan apply on top as one matrix from that layout
// to the view. The bytes are decoded on the background pool, within an allocation limit and a
// time bound, with a spinner meanwhile; bytes that do not decode (a drawing named like a photo
// among them), or only past the limits, say so and why in its place. A decode still running
// when the view goes or its bytes change is cancelled.
class ZoomImage : public QWidget {
    Q_OBJECT
public:
    enum class Showing { decoding, picture, unshowable };

    // The most a decoded picture may take, in megabytes at four bytes a pixel: a photo of 24
    // megapixels fits, and so does a scan of an A0 sheet at 150 dpi.
    static constexpr int kMaxPictureMegabytes = 128;
    // Past this the view stops waiting for the decode and says so.
    static constexpr int kDecodeTimeoutMs = 8000;
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 8.0;
    // Each wheel event multiplies the scale by e^(-Δy / kScaleFactor).
    static constexpr double kScaleFactor = 200.0;
    // The scroll of one wheel notch (120 eighths of a degree), in logical pixels of Δy.
    static constexpr double kWheelNotchPixels = 50.0;
    // The zoom buttons multiply or divide the zoom by this.
    static constexpr double kButtonStep = 1.4;
    // The pill's distance from the right and bottom edges.
    static constexpr int kControlsInset = 10;
    // Releasing a drag faster than this (logical pixels per second) lets the picture glide.
    static constexpr double kMinFlingVelocity = 50.0;
    static constexpr double kMaxFlingVelocity = 8000.0;

    explicit ZoomImage(QByteArray bytes, QWidget* parent = nullptr);
    ~ZoomImage() override;

    const QByteArray& bytes() const { return bytes_; }
    // Shows the new picture with the current zoom and pan, once decoded.
    void setBytes(QByteArray bytes);
    // The decoded picture; null while decoding and when the bytes did not decode.
    const QImage& picture() const { return picture_; }
    Showing showing() const { return showing_; }
    // Why the picture is not shown; none while decoding or shown.
    PictureRefusal refusal() const { return refusal_; }
    // Said in the picture's place when it cannot be shown.
    static QString unshowableText(PictureRefusal refusal);

    // From the unzoomed layout to the view. Starts as the identity.
    const QTransform& matrix() const { return matrix_; }
    // Replaces the matrix as it is, with no limits applied (as the controller's setter).
    void setMatrix(const QTransform& matrix);
    // The largest scale of the matrix on any axis.
    double zoom() const;
    // The size of the last layout; empty before the first.
    QSize viewportSize() const { return viewport_; }
    // Where the picture lies in the view now (empty when there is none).
    QRectF pictureRect() const;
    // The unzoomed-layout point under `viewPoint`.
    QPointF toScene(const QPointF& viewPoint) const;

    // What the pill's buttons do: the zoom × 1.4, ÷ 1.4, or back to 1 with no pan.
    void zoomIn();
    void zoomOut();
    void resetZoom();

    ZoomControls* controls() const { return controls_; }
    // The picture is still gliding after a drag was let go.
    bool isFlinging() const { return fling_.active(); }

Q_SIGNALS:
    void matrixChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Sets the zoom to `x` (clamped to 1..8) about the centre of the view, keeping the pan.
    void _set(double x);
    void apply(const QTransform& matrix);
    // Moves the picture by `delta` view pixels, as far as the picture still covers the view.
    void translateClamped(QPointF delta);
    // Multiplies the scale by `factor` (total kept within 1..8), keeping `focal` in place.
    void scaleAbout(const QPointF& focal, double factor);
    void nativeGesture(QNativeGestureEvent* event);
    void dragTo(const QPointF& position);
    void startFling(QPointF velocity);
    void stopFling();
    void placeControls();
    void showDecoded(QImage picture, std::vector<QImage> levels, PictureRefusal refusal);
    QRectF fittedRect() const;
    const QImage& levelFor(double devicePixels) const;

    struct Sample {
        qint64 ms;
        QPointF position;
    };

    QByteArray bytes_;
    QImage picture_;
    // The picture and its halved copies, made with it in the background: a zoomed-out scan is
    // drawn from the copy nearest its size, so fine print does not shimmer.
    std::vector<QImage> levels_;
    Showing showing_ = Showing::decoding;
    PictureRefusal refusal_ = PictureRefusal::none;
    // Set to stop the running decode.
    std::shared_ptr<std::atomic_bool> cancel_ = std::make_shared<std::atomic_bool>(false);
    // Bumped by each setBytes, so only the latest decoding is shown.
    int decoding_ = 0;
    QTransform matrix_;
    QSize viewport_;
    ZoomControls* controls_;
    VSpinner* spinner_;
    ToneText* unshowable_;

    bool dragging_ = false;
    QPointF lastDrag_;
    std::vector<Sample> samples_;

    kit::Ticker fling_;
    qint64 flingStartMs_ = 0;
    qint64 flingDurationMs_ = 0;
    QPointF flingFrom_;
    QPointF flingTo_;
    QPointF flingShown_;
};

}  // namespace vellutara
