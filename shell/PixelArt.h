#pragma once

#include <QIcon>
#include <QImage>

namespace shell {

// The glyphs and the icon are pixel art for a 96-dpi screen. For a larger device-pixel ratio
// they are drawn again on the finer grid by Scale2x (Scale3x for 3, Scale2x twice for 4), which
// fills in corners and diagonals the way the art runs instead of only making each pixel bigger;
// ratios in between take the next larger drawing, scaled down smoothly. Colours stay exact,
// fully transparent pixels included. The result carries the ratio as its device-pixel ratio.
QImage pixelArtFor(const QImage& art, double ratio);

// The art drawn for ratios 1 to 3, for the window manager to pick the one for its screen.
QIcon pixelArtIcon(const QImage& art);

} // namespace shell
