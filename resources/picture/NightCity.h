#pragma once

#include <QImage>
#include <QString>

// Font files, so that the picture does not depend on what fontconfig picks.
struct PictureFonts {
    QString title;  // bold italic serif
    QString slogan; // bold italic sans
};

// The game picture, 334 x 276: a city at night seen from a hill, the game's name across the
// top and the slogan along the bottom. The same pixels on every run with the same fonts.
// At a scale of 2 the same scene on a grid twice as fine, for screens of twice the density.
// Needs a QGuiApplication for the lettering.
QImage drawNightCity(const PictureFonts& fonts, int scale = 1);
