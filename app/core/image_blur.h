#pragma once

// Gaussian blur of an image in place, for the glass layer's drop shadows and the aurora. Wide
// blurs run as three box blurs in a row (the approximation of SVG and Skia, constant cost per
// pixel whatever the sigma); narrow ones use the exact kernel.

#include <QImage>

namespace vellutara {

// What lies beyond the image's edges while blurring.
enum class BlurEdges {
    Transparent,  // nothing: content fades out at the edges (shadows)
    Clamp,        // the edge pixels repeated: a uniform image stays uniform (the aurora)
};

// Blurs `image` with a Gaussian of `sigma` image pixels in both directions; a sigma of 0 or
// less leaves it as it is. The image must be Format_ARGB32_Premultiplied or Format_Alpha8.
void gaussianBlur(QImage& image, double sigma, BlurEdges edges);

}  // namespace vellutara
