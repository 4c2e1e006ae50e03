#include "shell/Display.h"

#include "shell/Scale.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace shell::display {
namespace {

class DesktopProbe : public Probe {
  public:
    // Qt aborts when the X server named by DISPLAY does not answer; it connects as this does.
    // Where the server answers but refuses, libxcb writes the server's reason to stderr, in
    // lines of its own with an empty one after; the reason is caught here, for the game's one
    // line.
    bool xAnswers(QByteArray& refusal) const override {
        int pipe[2];
        const int saved = ::dup(STDERR_FILENO);
        const bool catching = saved >= 0 && ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0;
        if (catching)
            ::dup2(pipe[1], STDERR_FILENO);
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool answers = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        if (catching) {
            ::dup2(saved, STDERR_FILENO);
            ::close(pipe[1]);
            char buffer[512];
            for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
                refusal.append(buffer, got);
            ::close(pipe[0]);
        }
        if (saved >= 0)
            ::close(saved);
        refusal = refusal.simplified();
        return answers;
    }

    // The compositor's socket, found as Wayland clients find it.
    bool waylandAnswers() const override {
        QByteArray path = qgetenv("WAYLAND_DISPLAY");
        if (path.isEmpty())
            return false;
        if (!path.startsWith('/')) {
            const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
            if (runtime.isEmpty())
                return false;
            path = runtime + '/' + path;
        }
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
            return false;
        std::copy(path.begin(), path.end(), address.sun_path);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        const bool answers =
            ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return answers;
    }

    bool qtHasWayland() const override {
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    }
};

QByteArray complaint(const Environment& environment, const QByteArray& refusal,
                     bool compositorAnswers) {
    const QByteArray& display = environment.display;
    if (!display.isEmpty() && !refusal.isEmpty())
        return "the X display \"" + display + "\" (DISPLAY) refused the connection: " + refusal +
               "; start the game in a desktop session.";
    if (!display.isEmpty())
        return "cannot reach the X display \"" + display +
               "\" (DISPLAY); start the game in a desktop session.";
    if (environment.wayland.isEmpty())
        return "no X display (DISPLAY is not set); start the game in a desktop session.";
    if (!compositorAnswers)
        return "no X display (DISPLAY is not set), and no Wayland compositor answers at \"" +
               environment.wayland + "\" (WAYLAND_DISPLAY); start the game in a desktop session.";
    return "this Wayland session has no X11 support (DISPLAY is not set); install or enable "
           "XWayland.";
}

// A desktop's Qt integration (GTK's or GNOME's theme, Plasma's, qt6ct, the portal's) brings keys
// of its own (on GTK desktops Enter presses a focused radio button), a palette that reaches
// whatever the windows do not colour themselves, and, with GTK's theme, GTK's accessibility bridge
// beside Qt's: a second, empty application on the bus. The keys and looks are the game's own on
// every desktop: Qt's plain Unix theme. The screen's scale, the keyboard, the cursor theme and
// the X settings still come from the X server. Qt tries a plugin for every theme name the desktop
// suggests before its own themes, so the desktop's names must not be asked for at all.
void useQtsOwnTheme() {
    QGuiApplication::setDesktopSettingsAware(false);
    qputenv("QT_QPA_PLATFORMTHEME", "generic");
}

} // namespace

const Probe& desktopProbe() {
    static const DesktopProbe probe;
    return probe;
}

PlatformChoice choosePlatform(const Environment& environment, const Probe& probe) {
    if (!environment.platform.isEmpty())
        return {true, {}, {}};
    const bool wayland = !environment.wayland.isEmpty();
    QByteArray refusal;
    if (!environment.display.isEmpty() && probe.xAnswers(refusal))
        return {true, wayland ? QByteArray("xcb") : QByteArray(), {}};
    // Without X the game still runs on the compositor itself, its windows placed by it.
    const bool compositorAnswers = wayland && probe.waylandAnswers();
    if (compositorAnswers && probe.qtHasWayland())
        return {true, "wayland", {}};
    return {false, {}, complaint(environment, refusal, compositorAnswers)};
}

bool prepare() {
    // The windows' pixels are logical ones: Qt's device-pixel ratio, unrounded, carries the
    // screen's scale (Xft.dpi, QT_SCREEN_SCALE_FACTORS), and the fonts scale on their own only
    // for a font dpi of their own.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    scale::takeDpiSetting();
    useQtsOwnTheme();
    // QT_SCALE_FACTOR, as players set it for a 200 % screen, is the whole scale; Qt would
    // multiply it by the one it reads from Xft.dpi.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_FONT_DPI", "96");
    const PlatformChoice choice =
        choosePlatform({qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")},
                       desktopProbe());
    if (!choice.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platform);
    if (!choice.found)
        std::fprintf(stderr, "rrrrr: %s\n", choice.complaint.constData());
    return choice.found;
}

} // namespace shell::display
