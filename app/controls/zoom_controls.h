#pragma once

// The small floating pill over zoomable content: zoom out, the current percentage (a tap on
// it resets the zoom) and zoom in. It keeps no zoom of its own; its owner passes the zoom in
// and does the zooming in the three callbacks.

#include <QWidget>
#include "core/lucide_icons.h"

#include <functional>

namespace vellutara {

class Hoverable;
class VIconButton;

struct ZoomControlsOptions {
    // 1 is 100 %.
    double zoom = 1.0;
    std::function<void()> onIn;
    std::function<void()> onOut;
    std::function<void()> onReset;
};

//   auto* controls = new ZoomControls({.zoom = viewer->zoom(),
//                                      .onIn = [viewer] { viewer->zoomIn(); },
//                                      .onOut = [viewer] { viewer->zoomOut(); },
//                                      .onReset = [viewer] { viewer->resetZoom(); }});
//   ... on every change of the viewer's zoom: controls->setZoom(viewer->zoom());
//
// The widget is the pill; its shadow falls outside it and takes no presses.
class ZoomControls : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 20.0;
    static constexpr int kPaddingAcross = 4;
    static constexpr int kPaddingDown = 3;
    static constexpr double kButtonSize = 32.0;
    static constexpr double kIconSize = 16.0;
    static constexpr int kPercentWidth = 46;
    static constexpr double kPercentPixels = 12.5;
    static constexpr char32_t kZoomOutIcon = lucide::kMinus;
    static constexpr char32_t kZoomInIcon = lucide::kPlus;

    explicit ZoomControls(ZoomControlsOptions options, QWidget* parent = nullptr);
    ~ZoomControls() override;

    double zoom() const { return options_.zoom; }
    void setZoom(double zoom);
    void setOnIn(std::function<void()> onIn);
    void setOnOut(std::function<void()> onOut);
    void setOnReset(std::function<void()> onReset);

    // round(zoom × 100) followed by "%".
    static QString percentText(double zoom);

    // How far the shadow reaches past the pill.
    static double shadowReach();

    VIconButton* zoomOutButton() const { return out_; }
    VIconButton* zoomInButton() const { return in_; }
    Hoverable* percentBox() const { return percent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void refreshPercent();

    ZoomControlsOptions options_;
    VIconButton* out_;
    Hoverable* percent_;
    VIconButton* in_;
};

}  // namespace vellutara
