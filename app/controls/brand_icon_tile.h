#pragma once

// The application's logo tile, drawn at any size: a white rounded square holding the logo in
// a circle (sidebar, top bar, sign-in header, splash, update overlay, the assistant's avatar).

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

namespace vellutara {

// The side of the bundled logo as it is kept, in pixels.
inline constexpr int kBundledLogoSide = 256;

// The bundled logo, decoded once for the whole App: the tiles and the title strip all draw from
// this one image.
const QImage& bundledLogo();
// Decodes the bundled logo on the background pool, so the first frame that draws it finds it
// ready (or waits only for the rest of the decoding).
void prepareBundledLogo();

// `logo` scaled to cover a square of `side` device pixels, cut at the middle, for a painter of
// device pixel ratio `ratio`. The bundled logo's sizes are made once for the whole App (every
// tile of one size shares one), other logos each time.
QPixmap logoCovering(const QImage& logo, int side, double ratio);

// A square widget of side `size` (rounded up to whole pixels for its own box).
//
//   row->addWidget(new BrandIconTile(40));
class BrandIconTile : public QWidget {
    Q_OBJECT
public:
    // Where the parts of a tile of side `size` are drawn.
    struct Geometry {
        QRectF tile;
        double cornerRadius = 0;  // circular corners
        QRectF circle;            // the ring's outer edge
        QRectF logo;              // inside the ring: the logo covers it and is clipped to it
    };
    static Geometry geometryFor(double size);

    explicit BrandIconTile(double size, QWidget* parent = nullptr);

    double tileSize() const { return size_; }
    void setTileSize(double size);

    // The logo drawn in the circle; by default the application's "assets/logo.png", and
    // nothing while that asset is not bundled.
    void setLogo(const QImage& logo);
    QImage logo() const { return logo_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    QImage logo_;
    // The logo scaled to cover the circle, kept for the size and resolution it was made at.
    QPixmap scaled_;
};

}  // namespace vellutara
