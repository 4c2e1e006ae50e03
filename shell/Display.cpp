#include "shell/Display.h"

#include "shell/Scale.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace shell::display {
namespace {

// Long enough for a compositor busy with a session's start, short enough to be no hang.
constexpr int CompositorWaitMs = 2000;

// The Wayland wire format: the object, then the message's size and its opcode, in the
// machine's byte order.
constexpr std::uint32_t DisplayObject = 1;
constexpr std::uint32_t CallbackObject = 2;
constexpr std::uint32_t SyncRequest = 0;
constexpr std::uint32_t DoneEvent = 0;
constexpr std::uint32_t MessageWords = 3;

std::uint32_t sizeAndOpcode(std::uint32_t opcode) {
    return (MessageWords * 4) << 16 | opcode;
}

// wl_display.sync, which every compositor answers with wl_callback.done on the new object.
bool roundTrip(int socket) {
    const std::uint32_t sync[MessageWords] = {DisplayObject, sizeAndOpcode(SyncRequest),
                                              CallbackObject};
    if (::send(socket, sync, sizeof sync, MSG_NOSIGNAL) != ssize_t(sizeof sync))
        return false;
    std::uint32_t done[MessageWords];
    std::size_t got = 0;
    QDeadlineTimer deadline(CompositorWaitMs);
    while (got < sizeof done) {
        pollfd readable = {socket, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t part =
            ::recv(socket, reinterpret_cast<char*>(done) + got, sizeof done - got, 0);
        if (part <= 0)
            return false;
        got += std::size_t(part);
    }
    return done[0] == CallbackObject && done[1] == sizeAndOpcode(DoneEvent);
}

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

    // The compositor's socket, found as Wayland clients find it. Qt waits for the compositor
    // without end, so a socket that accepts and never answers, as one left to another server
    // does, is asked here first, within a wait of its own.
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
            ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            roundTrip(socket);
        ::close(socket);
        return answers;
    }

    bool qtHasWayland() const override {
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                             QStringLiteral("/platforms"));
        return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
    }
};

QByteArray xComplaint(const QByteArray& display, const QByteArray& refusal) {
    if (display.isEmpty())
        return "no X display (DISPLAY is not set)";
    if (!refusal.isEmpty())
        return "the X display \"" + display + "\" (DISPLAY) refused the connection: " + refusal;
    return "cannot reach the X display \"" + display + "\" (DISPLAY)";
}

QByteArray waylandComplaint(const QByteArray& wayland, bool compositorAnswers) {
    if (wayland.isEmpty())
        return "no Wayland compositor (WAYLAND_DISPLAY is not set)";
    if (!compositorAnswers)
        return "no Wayland compositor answers at \"" + wayland + "\" (WAYLAND_DISPLAY)";
    return "this Qt has no Wayland support; install qt6-wayland";
}

constexpr const char* GoToASession = "; start the game in a desktop session.";

QByteArray complaint(const Environment& environment, const QByteArray& refusal,
                     bool compositorAnswers) {
    if (!environment.display.isEmpty() || environment.wayland.isEmpty())
        return xComplaint(environment.display, refusal) + GoToASession;
    if (!compositorAnswers)
        return xComplaint(environment.display, refusal) + ", and " +
               waylandComplaint(environment.wayland, compositorAnswers) + GoToASession;
    return "this Wayland session has no X11 support (DISPLAY is not set); install or enable "
           "XWayland.";
}

// QT_QPA_PLATFORM is a list that Qt tries in order, each name with options after a colon. Qt
// aborts on an X display that does not answer and waits without end on a compositor that does
// not; so of the two, the first that answers is the one Qt is given. Any other platform is
// Qt's to start.
PlatformChoice playersPlatform(const Environment& environment, const Probe& probe) {
    QByteArrayList reasons;
    for (const QByteArray& entry : environment.platform.split(';')) {
        const QByteArray name = entry.split(':').constFirst();
        if (name == "xcb") {
            QByteArray refusal;
            if (!environment.display.isEmpty() && probe.xAnswers(refusal))
                return {true, entry, {}};
            reasons << xComplaint(environment.display, refusal);
        } else if (name == "wayland") {
            const bool answers = !environment.wayland.isEmpty() && probe.waylandAnswers();
            if (answers && probe.qtHasWayland())
                return {true, entry, {}};
            reasons << waylandComplaint(environment.wayland, answers);
        } else if (!name.isEmpty()) {
            return {true, {}, {}};
        }
    }
    if (reasons.isEmpty())
        return {true, {}, {}};
    return {false,
            {},
            "QT_QPA_PLATFORM is \"" + environment.platform + "\": " + reasons.join(", and ") +
                GoToASession};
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
        return playersPlatform(environment, probe);
    const bool wayland = !environment.wayland.isEmpty();
    bool compositorAsked = false;
    bool compositorAnswers = false;
    const auto compositor = [&] {
        if (!compositorAsked)
            compositorAnswers = wayland && probe.waylandAnswers();
        compositorAsked = true;
        return compositorAnswers;
    };
    // From Qt 6.8 on, the compositor draws the windows sharp at a fractional scale, which
    // XWayland stretches, and keeps a called window modal to its caller; the compositor places
    // the windows then, as for every program of its own. An older Qt has neither, and X11 keeps
    // the windows where the game puts them.
    if (wayland && environment.qtVersion >= QT_VERSION_CHECK(6, 8, 0) && probe.qtHasWayland() &&
        compositor())
        return {true, "wayland", {}};
    QByteArray refusal;
    if (!environment.display.isEmpty() && probe.xAnswers(refusal))
        return {true, wayland ? QByteArray("xcb") : QByteArray(), {}};
    // Without X the game still runs on the compositor itself.
    if (compositor() && probe.qtHasWayland())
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
    const QVersionNumber qt = QVersionNumber::fromString(QLatin1String(qVersion()));
    const PlatformChoice choice =
        choosePlatform({qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                        QT_VERSION_CHECK(qt.majorVersion(), qt.minorVersion(), qt.microVersion())},
                       desktopProbe());
    if (!choice.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platform);
    if (!choice.found)
        std::fprintf(stderr, "rrrrr: %s\n", choice.complaint.constData());
    return choice.found;
}

bool onWaylandCompositor() {
    static const bool wayland =
        QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return wayland;
}

} // namespace shell::display
