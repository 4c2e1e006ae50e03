/*
 * Draws small pixel art larger by comparing each pixel with its neighbours, so that corners follow
 * the shape of the art. Both entry points convert the art to ARGB32, which the pixel access relies
 * on, and pass it to drawnAt, which picks the enlargement. pixelArtFor then fits the drawing to
 * the exact device size; pixelArtIcon collects the whole factors as they are.
 */
#include "shell/PixelArt.h"

#include "shell/Scale.h"

#include <QPixmap>

#include <algorithm>

namespace shell {
namespace {

// Each drawing goes to the window manager with every window; few screens are finer than 3.
constexpr int LargestIconFactor = 3;

// Borrows the image, which must outlive the grid and have 32 bits a pixel, since its lines are
// read as QRgb.
class Grid {
  public:
    explicit Grid(const QImage& image)
        : image_(image) {}
    // Outside the art, the nearest pixel at its edge.
    QRgb at(int x, int y) const {
        const int row = std::clamp(y, 0, image_.height() - 1);
        return reinterpret_cast<const QRgb*>(
            image_.constScanLine(row))[std::clamp(x, 0, image_.width() - 1)];
    }

  private:
    const QImage& image_;
};

// Around E:  A B C / D E F / G H I.
QImage scale2x(const QImage& art) {
    const Grid grid(art);
    QImage out(art.size() * 2, QImage::Format_ARGB32);
    for (int y = 0; y < art.height(); ++y) {
        auto* upper = reinterpret_cast<QRgb*>(out.scanLine(2 * y));
        auto* lower = reinterpret_cast<QRgb*>(out.scanLine(2 * y + 1));
        for (int x = 0; x < art.width(); ++x) {
            const QRgb b = grid.at(x, y - 1), d = grid.at(x - 1, y), e = grid.at(x, y),
                       f = grid.at(x + 1, y), h = grid.at(x, y + 1);
            // A corner takes a neighbour's colour only where an edge turns. With b and d black and
            // e, f and h white, the upper left pixel becomes black and the other three stay white.
            const bool edge = b != h && d != f;
            upper[2 * x] = edge && d == b ? d : e;
            upper[2 * x + 1] = edge && b == f ? f : e;
            lower[2 * x] = edge && d == h ? d : e;
            lower[2 * x + 1] = edge && h == f ? f : e;
        }
    }
    return out;
}

QImage scale3x(const QImage& art) {
    const Grid grid(art);
    QImage out(art.size() * 3, QImage::Format_ARGB32);
    for (int y = 0; y < art.height(); ++y) {
        QRgb* rows[3];
        for (int row = 0; row < 3; ++row)
            rows[row] = reinterpret_cast<QRgb*>(out.scanLine(3 * y + row));
        for (int x = 0; x < art.width(); ++x) {
            const QRgb a = grid.at(x - 1, y - 1), b = grid.at(x, y - 1), c = grid.at(x + 1, y - 1),
                       d = grid.at(x - 1, y), e = grid.at(x, y), f = grid.at(x + 1, y),
                       g = grid.at(x - 1, y + 1), h = grid.at(x, y + 1), i = grid.at(x + 1, y + 1);
            const bool edge = b != h && d != f;
            const bool db = edge && d == b, bf = edge && b == f;
            const bool dh = edge && d == h, hf = edge && h == f;
            // The nine pixels row by row. Corners follow the rule of scale2x; a side's middle
            // pixel changes only if a corner beside it does and e differs from the diagonal
            // neighbour past the other corner, which carries a shallow slope on.
            const QRgb block[9] = {
                db ? d : e, (db && e != c) || (bf && e != a) ? b : e,
                bf ? f : e, (db && e != g) || (dh && e != a) ? d : e,
                e,          (bf && e != i) || (hf && e != c) ? f : e,
                dh ? d : e, (dh && e != i) || (hf && e != g) ? h : e,
                hf ? f : e,
            };
            for (int cell = 0; cell < 9; ++cell)
                rows[cell / 3][3 * x + cell % 3] = block[cell];
        }
    }
    return out;
}

QImage drawnAt(const QImage& art, int factor) {
    switch (factor) {
    case 2:
        return scale2x(art);
    case 3:
        return scale3x(art);
    case 4:
        return scale2x(scale2x(art));
    default:
        return art;
    }
}

} // namespace

QImage pixelArtFor(const QImage& art, double ratio) {
    // At a ratio of 1.5, 32 x 32 art is drawn at 64 x 64 and then scaled down to 48 x 48.
    QImage drawn = drawnAt(art.convertToFormat(QImage::Format_ARGB32), scale::artFactor(ratio));
    const QSize size = scale::onDevice(art.size(), ratio);
    if (drawn.size() != size)
        drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Taken from the rounded width, so that the logical width stays the art's: 13 pixels at 1.25
    // give 16, and a ratio of 16/13.
    drawn.setDevicePixelRatio(double(size.width()) / art.width());
    return drawn;
}

QIcon pixelArtIcon(const QImage& art) {
    QIcon icon;
    for (int factor = 1; factor <= LargestIconFactor; ++factor) {
        QImage drawn = drawnAt(art.convertToFormat(QImage::Format_ARGB32), factor);
        // The pixmaps keep a device-pixel ratio of 1, so 32-pixel art is offered as sizes 32, 64
        // and 96.
        icon.addPixmap(QPixmap::fromImage(drawn));
    }
    return icon;
}

} // namespace shell
