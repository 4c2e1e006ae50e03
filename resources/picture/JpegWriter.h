#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

struct AppMarker {
    int number; // APPn
    QByteArray data;
};

// How one copy of the picture is stored.
struct JpegForm {
    bool progressive = false;
    bool subsampled = false; // one chroma sample to 2 x 2 luminance samples
    int jfifMinorVersion = 1;
    int densityUnit = 0; // 0: the density is an aspect ratio, 1: dots per inch
    int density = 1;     // across and down alike
    bool adobeMarker = false;
    std::vector<AppMarker> markers;
    QByteArray comment; // a COM segment when not empty
};

// tableScale: the quantisation tables in per cent of libjpeg's standard ones, a finer step than
// the quality (quality 75 is 50 %, quality 96 is 8 %). coarser: that many of each table's last
// steps (the highest frequencies) one larger, finer still.
QByteArray encodeJpeg(const QImage& image, const JpegForm& form, int tableScale, int coarser = 0);
