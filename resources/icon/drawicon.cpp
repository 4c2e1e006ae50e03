// Draws the program icon from the pixel grid below into a 16-colour .ico for the windows and
// PNGs for the desktop: drawicon <ico file> <hicolor folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr int Size = 32;

template <std::size_t N> using Grid = std::array<std::string_view, N>;

// One character a pixel, keys as in Palette; 'N' is a navy pixel that lets the background
// through (set in the AND mask).
constexpr Grid<Size> Art{
    "llllllllllllllllllllllllllllllll", "llllllllllllllllllllllllllllllll",
    "llallllllllllllllllllllllllllall", "llllllllllllllllllllllllllllllll",
    "llllllllllllRRRRRRRRllllllllllll", "llllllllllRRRRRRRRRRRRllllllllll",
    "llllllllRRRRRRRRRRRRRRRRllllllll", "lllllllRRRRRRRRRRRRRRRRRRlllllll",
    "llllllRRRRNNNNNRRNNNNNRRRRllllll", "llllllRRRRnbbbnRRnbbbnRRRRllllll",
    "lllllRRRRRnbbbnRRnbbbnRRRRRlllll", "lllllRRRRRnbbbnRRnbbbnRRRRRlllll",
    "llllRRRRRRnbbbnRRnbbbnRRRRRRllll", "llllRRRRRRnbbbnRRnbbbnRRRRRRllll",
    "llllRRRRRRnbbbnRRnbbbnRRRRRRllll", "llllRRRRRRnbbbnnnnbbbnRRRRRRllll",
    "llllRRRRRRNNbbbbbbbbbnRRRRRRllll", "llllRRRRRRRNNbbbbbbbbnRRRRRRllll",
    "llllRRRRRRRRNnnnnnbbbnRRRRRRllll", "llllRRRRRRRRRRRRRnbbbnRRRRRRllll",
    "lllllRRRRRRRRRRRRnbbbnRRRRRlllll", "lllllRRRRRRRRRRRRnbbbnRrrRRlllll",
    "llllllRRRRRRRRRRRnbbbnRrrRllllll", "llllllRRRRRRRRRRRNNNNNRRRRllllll",
    "lllllllRRRRRRRRRRRRRRRRRRlllllll", "llllllllRRRRRRRRRRRRRRRRllllllll",
    "llllllllllRRRRRRRRRRRRllllllllll", "llllllllllllRRRRRRRRllllllllllll",
    "llllllllllllllllllllllllllllllll", "llallllllllllllllllllllllllllall",
    "llllllllllllllllllllllllllllllll", "llllllllllllllllllllllllllllllll",
};

// The same, drawn again for 16 px: halving the big one loses the letter.
constexpr Grid<16> Small{
    "llllllllllllllll", "lallllllllllllal", "lllllRRRRRRlllll", "llllRRRRRRRRllll",
    "lllRNNNRNNNRRlll", "llRRnbnRnbnRRRll", "llRRnbnRnbnRRRll", "llRRnbnnnbnRRRll",
    "llRRNnbbbbnRRRll", "llRRRNnnnbnRRRll", "llRRRRRRnbnRRRll", "lllRRRRRnbnRrlll",
    "llllRRRRNNNRllll", "lllllRRRRRRlllll", "lallllllllllllal", "llllllllllllllll",
};

constexpr char See = 'N';

// The VGA order, so that a key's position is its colour index in the .ico.
constexpr std::string_view Palette = "#rgonpts-Rlybfaw";
constexpr std::array<QRgb, 16> Colours{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr int colourIndex(char key) {
    return static_cast<int>(Palette.find(key == See ? 'n' : key));
}

template <std::size_t N> constexpr bool isValid(const Grid<N>& grid) {
    for (const std::string_view row : grid) {
        if (row.size() != N) {
            return false;
        }
        for (const char key : row) {
            if (colourIndex(key) == static_cast<int>(std::string_view::npos)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(isValid(Art) && isValid(Small));

template <std::size_t N> QImage image(const Grid<N>& grid) {
    QImage image(N, N, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const char key = grid[y][x];
            image.setPixel(x, y, key == See ? 0 : 0xFF000000 | Colours[colourIndex(key)]);
        }
    }
    return image;
}

template <typename T> void appendLittleEndian(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Colour bits, 4 a pixel, then the AND mask, 1 a pixel; both bottom-up, rows padded to 32 bits.
QByteArray bitmaps() {
    QByteArray pixels;
    QByteArray mask;
    for (int y = Size - 1; y >= 0; --y) {
        for (int x = 0; x < Size; x += 2) {
            pixels.append(char(colourIndex(Art[y][x]) << 4 | colourIndex(Art[y][x + 1])));
        }
        for (int x = 0; x < Size; x += 8) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                bits = bits << 1 | (Art[y][x + bit] == See ? 1 : 0);
            }
            mask.append(char(bits));
        }
    }
    return pixels + mask;
}

QByteArray icoFile() {
    constexpr quint32 DirectorySize = 6 + 16;
    constexpr quint32 HeaderSize = 40;
    const QByteArray bits = bitmaps();

    QByteArray out;
    appendLittleEndian<quint16>(out, 0);
    appendLittleEndian<quint16>(out, 1); // an icon, not a cursor
    appendLittleEndian<quint16>(out, 1); // one image
    out.append(char(Size)).append(char(Size)).append(char(Colours.size())).append('\0');
    appendLittleEndian<quint16>(out, 1); // planes
    appendLittleEndian<quint16>(out, 4); // bits a pixel
    appendLittleEndian<quint32>(out, HeaderSize + 4 * Colours.size() + bits.size());
    appendLittleEndian<quint32>(out, DirectorySize);

    // The bitmap is twice as high as the icon: colour bits above, mask below.
    appendLittleEndian<quint32>(out, HeaderSize);
    appendLittleEndian<qint32>(out, Size);
    appendLittleEndian<qint32>(out, 2 * Size);
    appendLittleEndian<quint16>(out, 1);
    appendLittleEndian<quint16>(out, 4);
    for (int field = 0; field < 6; ++field) {
        appendLittleEndian<quint32>(out, 0);
    }
    for (const QRgb colour : Colours) {
        out.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        out.append('\0');
    }
    return out + bits;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The bigger ones keep the pixels sharp.
QImage desktopIcon(int size) {
    return size == int(Small.size()) ? image(Small) : image(Art).scaled(size, size);
}

bool writePngs(const QString& hicolor) {
    for (const int size : {16, 32, 48, 128}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(hicolor).arg(size);
        if (!QDir().mkpath(folder) || !desktopIcon(size).save(folder + "/chislovik.png")) {
            std::fprintf(stderr, "drawicon: cannot write %s\n", qPrintable(folder));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drawicon <ico file> <hicolor folder>\n");
        return 2;
    }
    if (!write(QString::fromLocal8Bit(argv[1]), icoFile())) {
        std::fprintf(stderr, "drawicon: cannot write %s\n", argv[1]);
        return 1;
    }
    return writePngs(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
