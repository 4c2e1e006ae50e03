#include "shell/Display.h"

#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Answers as the table's row says, and keeps the X server's reason for a refusal.
class FakeProbe : public shell::display::Probe {
  public:
    bool x = false;
    QByteArray refusal;
    bool compositor = false;
    bool qtWayland = false;

    bool xAnswers(QByteArray& reason) const override {
        reason = refusal;
        return x;
    }
    bool waylandAnswers() const override { return compositor; }
    bool qtHasWayland() const override { return qtWayland; }
};

// A Unix socket at a path; listening, or bound and left without a listener, as a compositor
// that died leaves its socket behind.
class Socket {
  public:
    Socket(const QByteArray& path, bool listening)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 (!listening || ::listen(fd_, 1) == 0);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool bound() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

// Sets a variable for as long as it lives, or unsets it for an empty value.
class Variable {
  public:
    Variable(const char* name, const QByteArray& value)
        : name_(name)
        , saved_(qgetenv(name))
        , wasSet_(qEnvironmentVariableIsSet(name)) {
        set(value, !value.isEmpty());
    }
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

class DisplayTest : public QObject {
    Q_OBJECT
  private slots:
    void platformChoice_data();
    void platformChoice();
    void waylandSocket_data();
    void waylandSocket();
    void xServerThatIsNotThere();
};

void DisplayTest::platformChoice_data() {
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

    const QByteArray none;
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

    QTest::newRow("a platform of the player's own stands")
        << QByteArray("offscreen") << none << false << none << none << false << false << true
        << none << none;
    QTest::newRow("a platform of the player's own, on Wayland")
        << QByteArray("wayland") << QByteArray(":7") << true << none << QByteArray("wayland-0")
        << true << true << true << none << none;
    QTest::newRow("nothing set") << none << none << false << none << none << false << true << false
                                 << none << noX;
    QTest::newRow("X answers") << none << QByteArray(":7") << true << none << none << false << true
                               << true << none << none;
    QTest::newRow("X does not answer") << none << QByteArray(":7") << false << none << none << false
                                       << true << false << none << unreachable;
    QTest::newRow("X refuses") << none << QByteArray(":7") << false << reason << none << false
                               << true << false << none << refused;
    QTest::newRow("both, both answer: XWayland")
        << none << QByteArray(":7") << true << none << QByteArray("wayland-0") << true << true
        << true << QByteArray("xcb") << none;
    QTest::newRow("both, only X answers: XWayland")
        << none << QByteArray(":7") << true << none << QByteArray("wayland-0") << false << true
        << true << QByteArray("xcb") << none;
    QTest::newRow("both, only the compositor answers")
        << none << QByteArray(":7") << false << none << QByteArray("wayland-0") << true << true
        << true << QByteArray("wayland") << none;
    QTest::newRow("both, only the compositor answers, X refused")
        << none << QByteArray(":7") << false << reason << QByteArray("wayland-0") << true << true
        << true << QByteArray("wayland") << none;
    QTest::newRow("both, only the compositor answers, Qt without Wayland")
        << none << QByteArray(":7") << false << none << QByteArray("wayland-0") << true << false
        << false << none << unreachable;
    QTest::newRow("both, neither answers")
        << none << QByteArray(":7") << false << none << QByteArray("wayland-0") << false << true
        << false << none << unreachable;
    QTest::newRow("Wayland alone answers")
        << none << none << false << none << QByteArray("wayland-0") << true << true << true
        << QByteArray("wayland") << none;
    QTest::newRow("Wayland alone, Qt without Wayland")
        << none << none << false << none << QByteArray("wayland-0") << true << false << false
        << none << noXWayland;
    QTest::newRow("Wayland alone does not answer")
        << none << none << false << none << QByteArray("wayland-0") << false << true << false
        << none << noCompositor;
}

void DisplayTest::platformChoice() {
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

    const auto choice = shell::display::choosePlatform({preset, display, wayland}, probe);
    QTEST(choice.found, "found");
    QTEST(choice.platform, "platform");
    QTEST(choice.complaint, "complaint");
}

void DisplayTest::waylandSocket_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<bool>("answers");
    QTest::newRow("listening, in the runtime folder") << true << false << true << true;
    QTest::newRow("listening, by its whole path") << true << true << false << true;
    QTest::newRow("left behind by a compositor that died") << false << false << true << false;
    QTest::newRow("a name without a runtime folder") << true << false << false << false;
}

void DisplayTest::waylandSocket() {
    QFETCH(bool, listening);
    QFETCH(bool, absolute);
    QFETCH(bool, runtimeDir);
    const QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.path()) + "/wayland-7";
    const Socket socket(path, listening);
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
    QCOMPARE(refusal, QByteArray());
}

QTEST_GUILESS_MAIN(DisplayTest)
#include "tst_display.moc"
