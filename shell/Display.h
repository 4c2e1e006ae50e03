#pragma once

#include <QByteArray>

namespace shell::display {

// What start-up asks of the desktop before Qt starts; tests put answers of their own here.
class Probe {
  public:
    virtual ~Probe() = default;
    // Whether the X server named by DISPLAY accepts a connection; where it answers but refuses,
    // its reason goes into refusal.
    virtual bool xAnswers(QByteArray& refusal) const = 0;
    // Whether a Wayland compositor answers at WAYLAND_DISPLAY: it replies to a round trip
    // within a bounded wait.
    virtual bool waylandAnswers() const = 0;
    virtual bool qtHasWayland() const = 0;
};

// Asks the desktop itself.
const Probe& desktopProbe();

// The variables that decide the platform, as the environment holds them.
struct Environment {
    QByteArray platform; // QT_QPA_PLATFORM
    QByteArray display;  // DISPLAY
    QByteArray wayland;  // WAYLAND_DISPLAY
    int qtVersion = 0;   // of the Qt the game runs with, as QT_VERSION_CHECK gives it
};

struct PlatformChoice {
    bool found = false;
    // For QT_QPA_PLATFORM; empty where Qt's own choice stands.
    QByteArray platform;
    // Where there is no display: what the one line on stderr says.
    QByteArray complaint;
};

// On Qt 6.8 and later, Wayland itself wherever a compositor answers; otherwise the X11 platform
// wherever an X server answers, on Wayland too, and Wayland itself where no X server answers.
// A platform of the player's own stands where it answers; where none of those it names does,
// there is no display. The probes are asked only as far as the choice needs them.
PlatformChoice choosePlatform(const Environment& environment, const Probe& probe);

// Before a QApplication exists: lets Qt scale the windows by the screen's scale, unrounded,
// with QT_FONT_DPI kept for the fonts alone; keeps every desktop's Qt integration out, so that
// the keys and looks are the game's own; picks the platform and tells whether there is a
// display to start on at all; where there is none, it says so on stderr in one line.
bool prepare();

// Whether the game plays on a Wayland compositor itself, which places the windows and gives them
// the focus as it sees fit. Asked once Qt has started.
bool onWaylandCompositor();

} // namespace shell::display
