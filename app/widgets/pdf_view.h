#pragma once

// The one PDF display of the App: the pages of a document, given as bytes, as a scrolling
// column of page images with zoom (1× to 4×), the floating ZoomControls at its bottom right,
// Ctrl+wheel and two-finger pinch zoom, and a one-finger pan of touch screens when zoomed in.
//
//   auto* view = new PdfView(pdfBytes);   // renders at once, off the UI thread
//   layout->addWidget(view, 1);
//
// The document is rasterised once, at 130 dpi, through the platform's rasteriser; pages show
// as they arrive. Zooming scales those images; it never renders at a higher resolution. Only
// the pages around the viewport keep their images: a page far from it gives its image back
// and keeps its size, and is rendered again when it comes near, so a long document holds a
// few pages in memory, not all of them. The view never renders other bytes: an owner that
// shows another document builds a new view.

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractScrollArea;

namespace vellutara {

class ZoomControls;

class PdfView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDpi = 130.0;
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 4.0;
    // The zoom buttons multiply or divide the zoom by this; a Ctrl+wheel step by the other.
    static constexpr double kButtonStep = 1.25;
    static constexpr double kWheelStep = 1.12;
    // The widest a page is at zoom 1, in logical pixels.
    static constexpr int kMaxBaseWidth = 820;
    // Around the column of pages, and between two pages.
    static constexpr int kGap = 14;
    static constexpr double kAreaRadius = 14.0;
    static constexpr int kControlsInset = 10;
    static constexpr double kSpinnerSize = 24.0;
    // Besides the pages in view, the images of the pages within one viewport's height above
    // and below it are kept, up to this many pixels in all (about 96 MB).
    static constexpr qint64 kHeldPixelBudget = 24 * 1024 * 1024;

    explicit PdfView(QByteArray bytes, QWidget* parent = nullptr);
    ~PdfView() override;

    // "Anteprima non disponibile: " followed by the failure.
    static QString errorMessage(const QString& failure);

    // True from creation until the rasteriser has finished or failed.
    bool isLoading() const;
    // The failure that stopped rendering; absent while all goes well.
    std::optional<QString> errorText() const;
    double zoom() const;
    // Pages received so far.
    int pageCount() const;
    // Where page `index` lies in the scrolled content, in logical pixels.
    QRectF pageRect(int index) const;
    // The width of the content scrolled sideways: the view's, or the pages' and margins' when
    // wider.
    double contentWidth() const;
    // Whether page `index` holds its image now, and how many do.
    bool holdsImage(int index) const;
    int heldImageCount() const;
    // A one-finger pan of a zoomed document is under way.
    bool isPanning() const;

    // Null while the view shows the spinner or the failure.
    QAbstractScrollArea* pageArea() const;
    ZoomControls* controls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara
