/*
 * Tests how the program picks its Qt platform at start. One part feeds choosePlatform() with table
 * rows of settings and a fake probe, so that mixes of X, Wayland and Qt version can be played
 * through without a desktop, and compares the platform and the complaint. The other part uses the
 * real desktopProbe(), pointed at a Unix socket whose peer runs on a thread of the test, or at an
 * X display with no server. The environment variables that steer the probe are changed through a
 * guard that puts them back.
 */
#include "shell/Display.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers as the table's row says, and keeps the X server's reason for a refusal.
class FakeProbe : public shell::display::Probe {
  public:
    bool x = false;
    QByteArray refusal;
    bool compositor = false;
    bool qtWayland = false;

    // Overwrites the reason whether or not X answers. A row without a refusal hands back an empty
    // one, which is how an unreachable server differs from one that refuses.
    bool xAnswers(QByteArray& reason) const override {
        reason = refusal;
        return x;
    }
    bool waylandAnswers() const override { return compositor; }
    bool qtHasWayland() const override { return qtWayland; }
};

// What listens at a Unix socket's path.
enum class Peer {
    Gone,       // bound and left without a listener, as a compositor that died leaves it
    Compositor, // answers the round trip as every compositor does
    Silent,     // accepts and never answers
    Stranger,   // answers in a protocol of its own
    HangsUp,    // accepts and closes at once
};

// A socket at a path with its peer on a thread of its own, which serves one connection.
class Socket {
  public:
    Socket(const QByteArray& path, Peer peer)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds and always terminates it. A longer
        // path would be cut, so the temporary folder's path has to be short.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        // bind() creates the file at the path. For Gone the short circuit skips listen(), so the
        // file exists but a connection to it is refused.
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 (peer == Peer::Gone || ::listen(fd_, 1) == 0);
        if (bound_ && peer != Peer::Gone)
            peer_ = std::thread([this, peer] { serve(peer); });
    }
    ~Socket() {
        // Wakes a peer still waiting for the probe.
        ::shutdown(fd_, SHUT_RDWR);
        // No thread was started for Gone or after a failed bind. The descriptor is closed after
        // the join, because its number could otherwise be reused while accept4() still worked with
        // it.
        if (peer_.joinable())
            peer_.join();
        ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool bound() const { return bound_; }

  private:
    void serve(Peer peer) const {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        std::uint32_t request[3];
        // HangsUp is tested first, so it goes straight to close() without reading. The others wait
        // for the three words of the request, 12 bytes; Silent then matches neither branch and
        // sends nothing.
        if (peer != Peer::HangsUp && ::recv(connection, request, sizeof request, MSG_WAITALL) > 0) {
            if (peer == Peer::Compositor) {
                // A Wayland message in host byte order: the object it concerns, then size and
                // opcode, then the argument. The request's third word is the id of the callback to
                // answer, and 12 << 16 puts this message's 12 bytes in the upper half and opcode 0
                // in the lower.
                const std::uint32_t done[3] = {request[2], 12 << 16, 1};
                ::send(connection, done, sizeof done, MSG_NOSIGNAL);
            } else if (peer == Peer::Stranger) {
                // The greeting is 21 bytes without its terminating zero, more than the 12 of a
                // proper answer, so the probe cannot go by length alone.
                const char greeting[] = "SSH-2.0-OpenSSH_9.2\r\n";
                ::send(connection, greeting, sizeof greeting - 1, MSG_NOSIGNAL);
            }
            // Holds the connection until the probe closes it.
            char rest;
            // recv() returns 0 when the probe closes its end. The destructor shuts down only the
            // listening socket, so its join() depends on the probe giving up a silent connection
            // by itself.
            while (::recv(connection, &rest, 1, 0) > 0) {
            }
        }
        ::close(connection);
    }

    int fd_;
    bool bound_ = false;
    std::thread peer_;
};

// Sets a variable for as long as it lives, or unsets it for an empty value.
class Variable {
  public:
    // Remembers separately whether the variable was set, because qgetenv() returns an empty array
    // both for an unset variable and for an empty one.
    Variable(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name)) {
        set(value, !value.isEmpty());
    }
    // Runs also when a failed QVERIFY returns early from the test, so the next row starts with the
    // old environment.
    ~Variable() { set(saved_, wasSet_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

  private:
    void set(const QByteArray& value, bool on) {
        if (on)
            qputenv(name_, value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    QByteArray saved_;
    bool wasSet_;
};

} // namespace

Q_DECLARE_METATYPE(Peer)

class DisplayTest : public QObject {
    Q_OBJECT
  private slots:
    void platformChoice_data();
    void platformChoice();
    void waylandSocket_data();
    void waylandSocket();
    void xServerThatIsNotThere();
};

// A row streams its values in the order of the columns: eight inputs, then the three expected
// results. An empty display or wayland stands for an unset variable.
void DisplayTest::platformChoice_data() {
    QTest::addColumn<int>("qt");
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("xAnswers");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<bool>("compositorAnswers");
    QTest::addColumn<bool>("qtHasWayland");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("complaint");

    // Versions are plain numbers handed to choosePlatform(), so the rules for several Qt releases
    // are tested with whichever Qt the test is built with.
    const int qt64 = QT_VERSION_CHECK(6, 4, 2);
    const int qt68 = QT_VERSION_CHECK(6, 8, 0);
    const int qt611 = QT_VERSION_CHECK(6, 11, 0);
    const QByteArray none;
    const QByteArray x = ":7";
    const QByteArray w = "wayland-0";
    const QByteArray xcb = "xcb";
    const QByteArray native = "wayland";
    const QByteArray noX = "no X display (DISPLAY is not set); start the game in a desktop "
                           "session.";
    const QByteArray unreachable = "cannot reach the X display \":7\" (DISPLAY); start "
                                   "the game in a desktop session.";
    const QByteArray refused = "the X display \":7\" (DISPLAY) refused the connection: "
                               "Authorization required, but no authorization protocol "
                               "specified; start the game in a desktop session.";
    const QByteArray noCompositor =
        "no X display (DISPLAY is not set), and no Wayland compositor answers at "
        "\"wayland-0\" (WAYLAND_DISPLAY); start the game in a desktop session.";
    const QByteArray noXWayland = "this Wayland session has no X11 support (DISPLAY is "
                                  "not set); install or enable XWayland.";
    const QByteArray reason = "Authorization required, but no authorization protocol specified";

    // found is true with an empty platform: there is nothing to override, and the setting holds
    // although neither X nor a compositor answers.
    QTest::newRow("a platform of the player's own stands")
        << qt64 << QByteArray("offscreen") << none << false << none << none << false << false
        << true << none << none;
    QTest::newRow("the player's Wayland, where it answers")
        << qt64 << native << x << true << none << w << true << true << true << native << none;
    QTest::newRow("the player's X11 on Qt 6.8, where it answers")
        << qt68 << xcb << x << true << none << w << true << true << true << xcb << none;
    QTest::newRow("the player's X11, where X does not answer")
        << qt68 << xcb << QByteArray(":219") << false << none << none << false << true << false
        << none
        << QByteArray("QT_QPA_PLATFORM is \"xcb\": cannot reach the X display \":219\" "
                      "(DISPLAY); start the game in a desktop session.");
    QTest::newRow("the player's X11, without DISPLAY")
        << qt68 << xcb << none << false << none << w << true << true << false << none
        << QByteArray("QT_QPA_PLATFORM is \"xcb\": no X display (DISPLAY is not set); start "
                      "the game in a desktop session.");
    // The part after the colon is an option: the platform is still judged as xcb, while the
    // complaint quotes the whole setting.
    QTest::newRow("the player's X11 with an option, X refuses")
        << qt64 << QByteArray("xcb:nograb") << x << false << reason << none << false << true
        << false << none
        << QByteArray("QT_QPA_PLATFORM is \"xcb:nograb\": the X display \":7\" (DISPLAY) "
                      "refused the connection: " +
                      reason + "; start the game in a desktop session.");
    QTest::newRow("the player's Wayland, where no compositor answers")
        << qt68 << native << x << true << none << w << false << true << false << none
        << QByteArray("QT_QPA_PLATFORM is \"wayland\": no Wayland compositor answers at "
                      "\"wayland-0\" (WAYLAND_DISPLAY); start the game in a desktop session.");
    QTest::newRow("the player's Wayland, without WAYLAND_DISPLAY")
        << qt68 << native << none << false << none << none << false << true << false << none
        << QByteArray("QT_QPA_PLATFORM is \"wayland\": no Wayland compositor "
                      "(WAYLAND_DISPLAY is not set); start the game in a desktop session.");
    QTest::newRow("the player's Wayland, Qt without it")
        << qt68 << native << none << false << none << w << true << false << false << none
        << QByteArray("QT_QPA_PLATFORM is \"wayland\": this Qt has no Wayland support; "
                      "install qt6-wayland; start the game in a desktop session.");
    // Tried from left to right: wayland gets no answer, xcb does, so xcb alone is returned and not
    // the list.
    QTest::newRow("the player's list: the first that answers")
        << qt68 << QByteArray("wayland;xcb") << x << true << none << w << false << true << true
        << xcb << none;
    QTest::newRow("the player's list: none answers")
        << qt68 << QByteArray("wayland;xcb") << x << false << none << w << false << true << false
        << none
        << QByteArray("QT_QPA_PLATFORM is \"wayland;xcb\": no Wayland compositor answers at "
                      "\"wayland-0\" (WAYLAND_DISPLAY), and cannot reach the X display "
                      "\":7\" (DISPLAY); start the game in a desktop session.");
    // offscreen needs no server, so the list succeeds after X has failed, with an empty platform
    // as in the first row.
    QTest::newRow("the player's list: a platform of Qt's own after one that does not answer")
        << qt68 << QByteArray("xcb;offscreen") << x << false << none << none << false << true
        << true << none << none;

    QTest::newRow("nothing set") << qt64 << none << none << false << none << none << false << true
                                 << false << none << noX;
    QTest::newRow("nothing set, Qt 6.8")
        << qt68 << none << none << false << none << none << false << true << false << none << noX;
    // With DISPLAY alone the platform stays empty; the rows that expect xcb have WAYLAND_DISPLAY
    // set as well.
    QTest::newRow("X answers") << qt64 << none << x << true << none << none << false << true << true
                               << none << none;
    QTest::newRow("X answers, Qt 6.8")
        << qt68 << none << x << true << none << none << false << true << true << none << none;
    QTest::newRow("X does not answer") << qt64 << none << x << false << none << none << false
                                       << true << false << none << unreachable;
    // Differs from the row above only in the reason: a non-empty one turns "cannot reach" into
    // "refused the connection" and is quoted there.
    QTest::newRow("X refuses") << qt64 << none << x << false << reason << none << false << true
                               << false << none << refused;

    // When both answer, the version decides: 6.4.2 gives xcb, 6.8.0 and 6.11.0 give wayland, and
    // 6.8.0 without Wayland support falls back to xcb. The table does not fix where between 6.4.2
    // and 6.8.0 the change lies.
    QTest::newRow("both, both answer, Qt 6.4: XWayland")
        << qt64 << none << x << true << none << w << true << true << true << xcb << none;
    QTest::newRow("both, both answer, Qt 6.8: the compositor")
        << qt68 << none << x << true << none << w << true << true << true << native << none;
    QTest::newRow("both, both answer, Qt 6.11: the compositor")
        << qt611 << none << x << true << none << w << true << true << true << native << none;
    QTest::newRow("both, both answer, Qt 6.8 without Wayland: XWayland")
        << qt68 << none << x << true << none << w << true << false << true << xcb << none;
    QTest::newRow("both, only X answers: XWayland")
        << qt64 << none << x << true << none << w << false << true << true << xcb << none;
    QTest::newRow("both, only X answers, Qt 6.8: XWayland")
        << qt68 << none << x << true << none << w << false << true << true << xcb << none;
    QTest::newRow("both, only the compositor answers")
        << qt64 << none << x << false << none << w << true << true << true << native << none;
    QTest::newRow("both, only the compositor answers, X refused")
        << qt64 << none << x << false << reason << w << true << true << true << native << none;
    // With DISPLAY set, the complaint is about X even if a compositor answers that Qt cannot use.
    QTest::newRow("both, only the compositor answers, Qt without Wayland")
        << qt64 << none << x << false << none << w << true << false << false << none << unreachable;
    QTest::newRow("both, neither answers")
        << qt64 << none << x << false << none << w << false << true << false << none << unreachable;
    QTest::newRow("both, neither answers, Qt 6.8")
        << qt68 << none << x << false << none << w << false << true << false << none << unreachable;

    QTest::newRow("Wayland alone answers")
        << qt64 << none << none << false << none << w << true << true << true << native << none;
    QTest::newRow("Wayland alone answers, Qt 6.8")
        << qt68 << none << none << false << none << w << true << true << true << native << none;
    // Here a compositor does answer and only Qt lacks support, so the advice is XWayland; in the
    // next rows nothing answers and the advice is a desktop session.
    QTest::newRow("Wayland alone, Qt without Wayland")
        << qt64 << none << none << false << none << w << true << false << false << none
        << noXWayland;
    QTest::newRow("Wayland alone does not answer")
        << qt64 << none << none << false << none << w << false << true << false << none
        << noCompositor;
    QTest::newRow("Wayland alone does not answer, Qt 6.8")
        << qt68 << none << none << false << none << w << false << true << false << none
        << noCompositor;
}

void DisplayTest::platformChoice() {
    QFETCH(int, qt);
    QFETCH(QByteArray, preset);
    QFETCH(QByteArray, display);
    QFETCH(bool, xAnswers);
    QFETCH(QByteArray, refusal);
    QFETCH(QByteArray, wayland);
    QFETCH(bool, compositorAnswers);
    QFETCH(bool, qtHasWayland);
    FakeProbe probe;
    probe.x = xAnswers;
    probe.refusal = refusal;
    probe.compositor = compositorAnswers;
    probe.qtWayland = qtHasWayland;

    const auto choice = shell::display::choosePlatform({preset, display, wayland, qt}, probe);
    QTEST(choice.found, "found");
    QTEST(choice.platform, "platform");
    QTEST(choice.complaint, "complaint");
}

// absolute puts the socket's whole path into WAYLAND_DISPLAY; runtimeDir sets XDG_RUNTIME_DIR to
// its folder. With neither, a bare name leads nowhere even though a compositor is listening, as
// one row expects.
void DisplayTest::waylandSocket_data() {
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<bool>("answers");
    QTest::newRow("a compositor, in the runtime folder")
        << Peer::Compositor << false << true << true;
    QTest::newRow("a compositor, by its whole path") << Peer::Compositor << true << false << true;
    QTest::newRow("left behind by a compositor that died") << Peer::Gone << false << true << false;
    QTest::newRow("a name without a runtime folder") << Peer::Compositor << false << false << false;
    // Passes only if the probe limits its wait, since this peer keeps the connection open without
    // a word.
    QTest::newRow("a socket that accepts and never answers")
        << Peer::Silent << false << true << false;
    QTest::newRow("another server's socket") << Peer::Stranger << false << true << false;
    QTest::newRow("a socket that hangs up") << Peer::HangsUp << true << false << false;
}

void DisplayTest::waylandSocket() {
    QFETCH(Peer, peer);
    QFETCH(bool, absolute);
    QFETCH(bool, runtimeDir);
    const QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path()) + "/wayland-7";
    const Socket socket(path, peer);
    // Without this check the rows that expect no answer would pass even if the socket had never
    // been set up.
    QVERIFY(socket.bound());
    const Variable runtime("XDG_RUNTIME_DIR",
                           runtimeDir ? QFile::encodeName(folder.path()) : QByteArray());
    const Variable wayland("WAYLAND_DISPLAY", absolute ? path : QByteArray("wayland-7"));
    QTEST(shell::display::desktopProbe().waylandAnswers(), "answers");
}

void DisplayTest::xServerThatIsNotThere() {
    // No server listens on display 4242 of this machine.
    const Variable display("DISPLAY", ":4242");
    QByteArray refusal;
    QVERIFY(!shell::display::desktopProbe().xAnswers(refusal));
    // A missing server is no refusal: the reason stays empty, which leads to the "cannot reach"
    // complaint in the table above.
    QCOMPARE(refusal, QByteArray());
}

// Creates only a QCoreApplication, so the test runs where no display exists at all.
QTEST_GUILESS_MAIN(DisplayTest)
#include "tst_display.moc"
