/*
 * Paints a night city in layers from back to front: sky, stars and moon, three rows of buildings,
 * the ground with its streets and river, then the lettering and a film of grain. The scene is laid
 * out in units of 334 x 276 and the painter's scale maps it to the image. Ground lights are placed
 * in grid coordinates and pass through project() to the picture. One Dice runs through the whole
 * drawing, so an added, dropped or reordered draw changes everything random that follows. Lights
 * are added in Plus mode, while opaque shapes need SourceOver, so the functions switch between the
 * two.
 */
#include "NightCity.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

namespace {

constexpr int Width = 334;
constexpr int Height = 276;
constexpr int Horizon = 150;

// std::mt19937's sequence is fixed by the standard; the library's distributions are not.
class Dice {
  public:
    explicit Dice(std::uint32_t seed)
        : engine_{seed} {}

    // The engine gives 32 bits, so the quotient runs from 0 to just under 1. That makes chance(0)
    // always false and chance(1) always true.
    double uniform(double low, double high) { return low + (high - low) * (engine_() / 0x1p32); }
    // Both ends are included: between(3, 4) takes the remainder by 2 and adds 3. high must not be
    // below low.
    int between(int low, int high) { return low + int(engine_() % std::uint32_t(high - low + 1)); }
    bool chance(double probability) { return uniform(0, 1) < probability; }

  private:
    std::mt19937 engine_;
};

QColor transparent(QColor colour) {
    colour.setAlpha(0);
    return colour;
}

QColor scaled(const QColor& colour, double factor) {
    // Truncates, and clips at 255 for factors above 1; alpha passes through unscaled.
    const auto channel = [factor](int value) { return std::clamp(int(value * factor), 0, 255); };
    return {channel(colour.red()), channel(colour.green()), channel(colour.blue()), colour.alpha()};
}

// A light seen through the night air: a core fading into a halo. Meant for the Plus mode, so
// that lights add up where they crowd.
void glow(QPainter& painter, const QPointF& at, double radius, const QColor& colour) {
    QRadialGradient halo(at, radius);
    halo.setColorAt(0, colour);
    halo.setColorAt(0.3, scaled(colour, 0.45));
    halo.setColorAt(1, transparent(colour));
    // The pen and brush set here stay on the painter, so whoever draws after a glow has to set its
    // own.
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(at, radius, radius);
}

void drawSky(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, Horizon);
    sky.setColorAt(0.0, QColor(3, 4, 14));
    sky.setColorAt(0.55, QColor(8, 12, 36));
    sky.setColorAt(0.86, QColor(26, 24, 60));
    sky.setColorAt(1.0, QColor(96, 60, 64)); // the city's own light in the haze
    painter.fillRect(QRect(0, 0, Width, Horizon), sky);
}

void drawStars(QPainter& painter, Dice& dice) {
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (int star = 0; star < 160; ++star) {
        // The power crowds the stars towards the top, away from the haze: a draw of 0.5 becomes
        // 0.31 and lands on row 35 of 115, not on row 57.
        const QPoint at(dice.between(0, Width - 1),
                        int(std::pow(dice.uniform(0, 1), 1.7) * (Horizon - 35)));
        const int light = dice.between(40, 200);
        painter.fillRect(QRect(at, QSize(1, 1)), QColor(light, light, std::min(255, light + 30)));
        // 15 of the 161 possible values pass, so about one star in eleven gets a halo.
        if (light > 185) {
            glow(painter, at + QPointF(0.5, 0.5), 2.5, QColor(90, 90, 120));
        }
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void drawMoon(QPainter& painter) {
    const QPointF centre(297, 86);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(painter, centre, 38, QColor(70, 64, 52));
    // The disc has to cover the sky and any star behind it, which Plus would let shine through.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The gradient's centre sits up and to the left of the disc's, which leaves the lower right
    // edge darkest.
    QRadialGradient face(centre - QPointF(3, 3), 13);
    face.setColorAt(0, QColor(255, 252, 236));
    face.setColorAt(1, QColor(206, 196, 164));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(centre, 9.5, 9.5);

    painter.setBrush(QColor(150, 140, 115, 80));
    painter.drawEllipse(centre + QPointF(-3, -2), 3.2, 2.6);
    painter.drawEllipse(centre + QPointF(3, 1), 2.4, 3.0);
    painter.drawEllipse(centre + QPointF(-1, 4.5), 2.0, 1.6);
}

QColor windowLight(Dice& dice, double lightness) {
    static const std::array<QColor, 5> tones{QColor(255, 214, 130), QColor(255, 236, 184),
                                             QColor(255, 176, 86), QColor(196, 218, 255),
                                             QColor(255, 244, 220)};
    return scaled(tones[dice.between(0, int(tones.size()) - 1)],
                  lightness * dice.uniform(0.5, 1.0));
}

struct Skyline {
    int minWidth;
    int maxWidth;
    // Heights before downtown() stretches them, by up to 2.3 times.
    int minHeight;
    int maxHeight;
    QColor wall;
    double litWindows; // share of them
    double lightness;
};

void drawWindows(QPainter& painter, Dice& dice, const QRect& wall, const Skyline& skyline) {
    // Spacing of the window columns and floors, drawn once for each wall so that its grid is
    // regular. Windows are 2 wide and down - 2 high, which leaves gaps of one or two columns and
    // two rows.
    const int across = dice.between(3, 4);
    const int down = dice.between(3, 4);
    // Whole floors dark or lit make the rows look like offices, not noise.
    for (int y = wall.top() + 2; y < wall.bottom() - 1; y += down) {
        const double floorLit = dice.chance(0.25) ? 0.05 : skyline.litWindows;
        // The bounds keep a margin of bare wall at both sides; a wall too small for that simply
        // gets no windows.
        for (int x = wall.left() + 1; x + 2 <= wall.right(); x += across) {
            if (dice.chance(floorLit)) {
                painter.fillRect(QRect(x, y, 2, down - 2), windowLight(dice, skyline.lightness));
            }
        }
    }
}

void drawAntenna(QPainter& painter, Dice& dice, const QRect& roof) {
    const int x = roof.center().x();
    const int top = roof.top() - dice.between(5, 12);
    painter.fillRect(QRect(x, top, 1, roof.top() - top), QColor(40, 40, 52));
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    glow(painter, QPointF(x + 0.5, top + 0.5), 3, QColor(255, 40, 30));
    // Back to SourceOver, because the next building's wall must hide what is behind it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void drawBuilding(QPainter& painter, Dice& dice, QRect wall, const Skyline& skyline) {
    painter.fillRect(wall, skyline.wall);
    drawWindows(painter, dice, wall, skyline);
    // A narrower upper part on the roof: a wall 12 wide at x = 20 gets one 6 wide at x = 23. wall
    // is replaced by it, so that an antenna drawn below stands on the topmost roof.
    if (wall.width() > 9 && dice.chance(0.35)) {
        const int rise = dice.between(4, wall.height() / 4 + 5);
        wall = QRect(wall.left() + wall.width() / 4, wall.top() - rise, wall.width() / 2, rise);
        painter.fillRect(wall, skyline.wall);
        drawWindows(painter, dice, wall, skyline);
    }
    if (dice.chance(0.18)) {
        drawAntenna(painter, dice, wall);
    }
}

// Downtown rises towards the middle of the left half, where the moon is not.
double downtown(int x) {
    // A bell curve around x = 120: the factor is 2.3 there, about 1.48 at x = 190 and practically
    // 1 at the moon's x = 297.
    const double offset = (x - 120) / 70.0;
    return 1.0 + 1.3 * std::exp(-offset * offset);
}

void drawSkyline(QPainter& painter, Dice& dice, const Skyline& skyline) {
    // Starting up to 8 left of the picture lets its edge cut through the first building.
    for (int x = -dice.between(0, 8); x < Width;) {
        const int width = dice.between(skyline.minWidth, skyline.maxWidth);
        const int height = int(dice.between(skyline.minHeight, skyline.maxHeight) * downtown(x));
        // One row more than the height reaches into the horizon row, so no sky shows at the foot;
        // drawGround paints over that row later.
        drawBuilding(painter, dice, QRect(x, Horizon - height, width, height + 1), skyline);
        // Neighbours overlap by up to half the least width or stand up to 3 apart. The step stays
        // positive because a building is at least minWidth wide.
        x += width + dice.between(-skyline.minWidth / 2, 3);
    }
}

void drawGround(QPainter& painter) {
    QLinearGradient ground(0, Horizon, 0, Height);
    ground.setColorAt(0.0, QColor(52, 34, 40));
    // The glow of the horizon is gone after 12 % of the ground, about 15 rows.
    ground.setColorAt(0.12, QColor(18, 13, 24));
    ground.setColorAt(1.0, QColor(5, 5, 10));
    painter.fillRect(QRect(0, Horizon, Width, Height - Horizon), ground);
}

// The street grid lies on flat ground seen from a hill, in blocks; it is turned against the
// line of sight, so that its two families of streets run to two vanishing points.
constexpr double Turn = 0.5;
constexpr double SightX = Width * 0.45; // where the line of sight meets the horizon
constexpr double Nearest = 2.5;         // just below the picture
constexpr double Farthest = 300;

struct Seen {
    QPointF at;
    // Depth along the line of sight, in blocks, not the straight distance to the point.
    double distance;
};

// Turns the grid point by Turn, then divides by its depth z. At z = 4 a point lies 100 below the
// horizon and one block sideways measures 32.5; at z = 300 it is only 1.3 below. z must not be 0,
// and a negative one lies behind the eye, which visible() rejects.
Seen project(double across, double along) {
    constexpr double Focal = 130;
    constexpr double EyeHeight = 400; // how far below the horizon a point one block away is
    const double x = across * std::cos(Turn) - along * std::sin(Turn);
    const double z = across * std::sin(Turn) + along * std::cos(Turn);
    return {QPointF(SightX + Focal * x / z, Horizon + EyeHeight / z), z};
}

// Where a line of the grid is this far away.
double acrossAt(double along, double distance) {
    // Solves project()'s formula for z for across; alongAt() does the same for along. They depend
    // on Turn having neither a zero sine nor a zero cosine.
    return (distance - along * std::cos(Turn)) / std::sin(Turn);
}
double alongAt(double across, double distance) {
    return (distance - across * std::sin(Turn)) / std::cos(Turn);
}

std::optional<Seen> visible(double across, double along) {
    const Seen seen = project(across, along);
    // The margin of 8 keeps lights centred just outside the picture whose halo, at most 3.6 in
    // radius, still reaches in. Rows are not tested; the clip in drawStreets deals with those.
    if (seen.distance < Nearest || seen.at.x() < -8 || seen.at.x() > Width + 8) {
        return std::nullopt;
    }
    return seen;
}

// Near lights are bigger and brighter; far ones crowd into the glow at the horizon.
void drawLight(QPainter& painter, const Seen& seen, double size, const QColor& colour) {
    // Full brightness up to a distance of 3.75, half at 15, and never below a quarter, which is
    // reached at 60.
    const double fade = std::clamp(std::sqrt(Nearest * 1.5 / seen.distance), 0.25, 1.0);
    // A size of 10 gives a radius of 2 at distance 5. The lower limit holds from about 17 on, so
    // that far lights do not vanish between pixels.
    glow(painter, seen.at, std::clamp(size / seen.distance, 0.6, 3.6), scaled(colour, fade));
}

// A street of the grid. One that runs across keeps its along coordinate, the line, and the
// other way round.
struct Street {
    int line;
    bool runsAcross;
    double brightness;

    // position runs along the street and side is the offset from its middle, both in blocks; empty
    // when the point is out of view.
    std::optional<Seen> at(double position, double side) const {
        return runsAcross ? visible(position, line + side) : visible(line + side, position);
    }

    // Where on the street it is this far away.
    double positionAt(double distance) const {
        return runsAcross ? acrossAt(line, distance) : alongAt(line, distance);
    }

    // Unlike at(), this does not test for visibility, because the ends of a street's line may well
    // lie outside the picture.
    Seen seenAt(double distance) const {
        const double position = positionAt(distance);
        return runsAcross ? project(position, line) : project(line, position);
    }

    // Holds for negative lines as well, since -5 % 5 is 0. drawBridges steps by the same 5 and has
    // to change with it.
    bool avenue() const { return line % 5 == 0; }
};

const QColor AvenueLamp(255, 222, 160);
constexpr double LampsEnd = 50; // beyond, a street's lamps run together into a line

// The lit roadway, and far off the lamps running together.
void drawStreetGlow(QPainter& painter, const Street& street, const QColor& lamp) {
    // A straight street stays straight in perspective, so its two ends are enough. The gradient
    // follows the same line and dims towards the horizon.
    const QPointF nearEnd = street.seenAt(Nearest).at;
    const QPointF farEnd = street.seenAt(Farthest).at;
    QLinearGradient light(nearEnd, farEnd);
    light.setColorAt(0, scaled(lamp, 0.16));
    light.setColorAt(0.15, scaled(lamp, 0.2));
    light.setColorAt(1, scaled(lamp, 0.05));
    painter.setPen(QPen(QBrush(light), street.avenue() ? 1.3 : 0.9));
    painter.drawLine(nearEnd, farEnd);
}

void drawCar(QPainter& painter, Dice& dice, const Street& street, double position) {
    const bool coming = dice.chance(0.5);
    const QColor light = coming ? QColor(255, 250, 228) : QColor(255, 30, 20);
    // The two directions keep to opposite sides of the middle, inside the lamps at 0.07. The shift
    // of up to 0.5 breaks the regular step of the caller's loop.
    if (const auto seen = street.at(position + dice.uniform(0, 0.5), coming ? -0.025 : 0.025)) {
        drawLight(painter, *seen, 7, light);
    }
}

void drawStreet(QPainter& painter, Dice& dice, const Street& street) {
    const QColor lamp =
        scaled(street.avenue() ? AvenueLamp : QColor(255, 150, 60), street.brightness);
    drawStreetGlow(painter, street, lamp);
    // Sorted, so that the loop runs upwards whichever end of the street has the smaller
    // coordinate.
    const double from = std::min(street.positionAt(Nearest), street.positionAt(LampsEnd));
    const double to = std::max(street.positionAt(Nearest), street.positionAt(LampsEnd));
    for (double position = from; position < to; position += 0.3) {
        for (const double side : {-0.07, 0.07}) {
            const auto seen = street.at(position, side);
            // The dice are thrown only for lamps in view, so changing the projection also changes
            // the random draws that come after.
            if (seen && dice.chance(0.9)) {
                drawLight(painter, *seen, street.avenue() ? 10 : 8, lamp);
            }
        }
        if (street.avenue() && dice.chance(0.6)) {
            drawCar(painter, dice, street, position);
        }
    }
}

// Some blocks are parks or yards, some are crowded with lit windows.
double blockDensity(int across, int along) {
    // Hashing the block's coordinates gives all its lights the same density without storing it or
    // using up dice. Negative coordinates wrap around in the unsigned conversion, which is well
    // defined.
    auto hash = std::uint32_t(across) * 73856093u ^ std::uint32_t(along) * 19349663u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    // The power favours sparse blocks: 0.5 becomes 0.35. The result stays below 1.
    return std::pow((hash % 1000) / 1000.0, 1.5);
}

void drawHouseLights(QPainter& painter, Dice& dice) {
    for (int light = 0; light < 30000; ++light) {
        const double across = dice.uniform(-60, 60);
        const double along = dice.uniform(-60, 120);
        const auto seen = visible(across, along);
        // floor, not plain truncation, keeps the blocks on either side of 0 apart: -0.5 belongs to
        // block -1, while int(-0.5) would give 0.
        if (seen && dice.chance(blockDensity(int(std::floor(across)), int(std::floor(along))))) {
            drawLight(painter, *seen, 4, windowLight(dice, 0.6));
        }
    }
}

// A river between two lines of the grid; the avenues cross it on bridges.
constexpr double RiverFrom = 5.8;
constexpr double RiverTo = 8.2;

QPointF riverBank(double along, double distance) {
    return project(acrossAt(along, distance), along).at;
}

void drawReflections(QPainter& painter, Dice& dice) {
    for (int reflection = 0; reflection < 600; ++reflection) {
        const auto seen = visible(dice.uniform(-60, 60), dice.uniform(RiverFrom, RiverTo));
        if (seen) {
            // Half the stroke's length: at distance 4 the reflection reaches 4 to each side.
            const double length = std::clamp(16 / seen->distance, 1.0, 5.0);
            painter.setPen(QPen(scaled(QColor(255, 170, 80), dice.uniform(0.1, 0.35)), 0.7));
            painter.drawLine(seen->at - QPointF(length, 0), seen->at + QPointF(length, 0));
        }
    }
}

// The embankments and the bridges are lit like the avenues.
void drawEmbankments(QPainter& painter) {
    for (double across = -60; across < 60; across += 0.3) {
        // Just outside the water's edges, one row of lamps on each bank.
        for (const double along : {RiverFrom - 0.05, RiverTo + 0.05}) {
            if (const auto seen = visible(across, along)) {
                drawLight(painter, *seen, 9, AvenueLamp);
            }
        }
    }
}

void drawBridges(QPainter& painter) {
    // The same lines and lamp offsets as the avenues in drawStreet, so each bridge continues its
    // avenue over the water.
    for (int line = -60; line <= 60; line += 5) {
        for (double along = RiverFrom; along < RiverTo; along += 0.3) {
            for (const double side : {-0.07, 0.07}) {
                if (const auto seen = visible(line + side, along)) {
                    drawLight(painter, *seen, 10, AvenueLamp);
                }
            }
        }
    }
}

void drawRiver(QPainter& painter, Dice& dice) {
    // The water has to hide the streets and house lights already drawn, so it is painted opaque
    // before Plus returns for its own lights.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(5, 7, 16));
    // Out along one bank and back along the other; any other order would make the outline cross
    // itself.
    painter.drawPolygon(QPolygonF{riverBank(RiverFrom, Nearest), riverBank(RiverFrom, Farthest),
                                  riverBank(RiverTo, Farthest), riverBank(RiverTo, Nearest)});
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    drawReflections(painter, dice);
    drawEmbankments(painter);
    drawBridges(painter);
}

void drawStreets(QPainter& painter, Dice& dice) {
    painter.save();
    // Keeps the halos of far lights off the buildings above the horizon. The clip and the Plus
    // mode both end with restore(), so the lettering is painted normally.
    painter.setClipRect(QRect(0, Horizon + 1, Width, Height - Horizon));
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    drawHouseLights(painter, dice);
    for (int line = -60; line <= 60; ++line) {
        for (const bool runsAcross : {true, false}) {
            // Only ordinary streets throw for their brightness; avenues are always at full.
            const double brightness = line % 5 == 0 ? 1.0 : dice.uniform(0.4, 1.0);
            drawStreet(painter, dice, {line, runsAcross, brightness});
        }
    }
    // After all the streets, because it covers the ones in its way and redraws the avenues as
    // bridges.
    drawRiver(painter, dice);
    painter.restore();
}

std::optional<QFont> boldItalic(const QString& file, int pixelSize) {
    // A file that cannot be loaded yields no families, and drawNightCity then returns a null
    // image.
    const QStringList families =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
    if (families.isEmpty()) {
        return std::nullopt;
    }
    QFont font(families.first());
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setItalic(true);
    return font;
}

QPainterPath centredText(const QFont& font, const QString& text, double baseline) {
    QPainterPath path;
    path.addText(0, 0, font, text);
    // Centred by the box around the outlines, not by the text's advance, so the overhang of
    // slanted letters counts. The path starts at y = 0, so the shift down is the baseline itself.
    return path.translated(Width / 2.0 - path.boundingRect().center().x(), baseline);
}

void drawLettering(QPainter& painter, const QPainterPath& text, const QBrush& fill,
                   const QColor& halo) {
    // The translucent strokes overlap, so the halo is densest at the letters, where all three lie,
    // and thins out to 5 units away.
    for (const double width : {10.0, 7.0, 4.5}) {
        painter.strokePath(text, QPen(halo, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.strokePath(text,
                       QPen(QColor(10, 0, 20), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Filling last hides the inner half of the dark outline and leaves 1 unit of it around the
    // letters.
    painter.fillPath(text, fill);
}

void drawTitle(QPainter& painter, const QFont& font) {
    QFont underlined = font;
    // The underline becomes part of the path, so it gets the same halo, outline and gradient as
    // the letters.
    underlined.setUnderline(true);
    const QPainterPath text = centredText(underlined, QStringLiteral("Числовик"), 58);
    QLinearGradient violet(0, 8, 0, 64);
    violet.setColorAt(0, QColor(222, 168, 255));
    violet.setColorAt(0.55, QColor(160, 82, 246));
    violet.setColorAt(1, QColor(120, 46, 214));
    drawLettering(painter, text, violet, QColor(150, 70, 255, 34));
}

void drawSlogan(QPainter& painter, const QFont& font) {
    const QPainterPath text =
        centredText(font, QStringLiteral("Быстрая игра для деловых людей!"), Height - 9);
    drawLettering(painter, text, QColor(255, 28, 22), QColor(0, 0, 0, 90));
}

// Film grain: a photograph of the night is never smooth.
void addGrain(QImage& image, Dice& dice) {
    constexpr double Grain = 3.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* const line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The sum of two even draws makes small changes likelier than large ones, within -6 to
            // 6. One value serves all three channels, so the grain alters brightness and hardly
            // the hue.
            const int noise = int(std::lround((dice.uniform(-1, 1) + dice.uniform(-1, 1)) * Grain));
            const auto grainy = [noise](int value) { return std::clamp(value + noise, 0, 255); };
            line[x] = qRgb(grainy(qRed(line[x])), grainy(qGreen(line[x])), grainy(qBlue(line[x])));
        }
    }
}

} // namespace

QImage drawNightCity(const PictureFonts& fonts, int scale) {
    const auto titleFont = boldItalic(fonts.title, 64);
    const auto sloganFont = boldItalic(fonts.slogan, 16);
    if (!titleFont || !sloganFont) {
        return {};
    }

    // The pixels start uninitialised; drawSky and drawGround between them fill the whole picture.
    QImage image(Width * scale, Height * scale, QImage::Format_RGB32);
    Dice dice{1997};
    {
        QPainter painter(&image);
        // Everything below works in unscaled units and throws the same dice at any scale, which is
        // what keeps the scene the same.
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSky(painter);
        drawStars(painter, dice);
        drawMoon(painter);
        // From the farthest row to the nearest: each has wider buildings, darker walls and more
        // and brighter windows than the one it partly hides.
        drawSkyline(painter, dice, {4, 10, 8, 22, QColor(22, 22, 40), 0.25, 0.45});
        drawSkyline(painter, dice, {7, 16, 14, 40, QColor(13, 13, 26), 0.35, 0.75});
        drawSkyline(painter, dice, {10, 22, 6, 30, QColor(7, 7, 14), 0.45, 1.0});
        drawGround(painter);
        drawStreets(painter, dice);
        drawTitle(painter, *titleFont);
        drawSlogan(painter, *sloganFont);
    }
    // The painter must be gone before the pixels are changed directly. Grain comes last also
    // because its number of draws grows with the image's size, which would otherwise alter the
    // scene at another scale.
    addGrain(image, dice);
    return image;
}
