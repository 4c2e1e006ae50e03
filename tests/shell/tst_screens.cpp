/*
 * Runs a separate probe program once per desktop setup and checks the measurements it prints for
 * each window. One X session is started before the first test, and its display name is kept for
 * the programs launched later. Each data row first sets or clears the X resources on that display,
 * then starts the probe with the row's environment, so the order matters: the probe has to find
 * the resources in place. The session ends when its standard input is closed after the last test.
 */
#include "Patience.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

// The game on the screens of players' desktops, each set up as the desktop sets it (X
// resources and environment), on an X server of the test's own: every window's client area and
// font grow by the screen's scale exactly once, and a font dpi of its own scales the contents
// alone, inside a window that keeps its size and scrolls.
class ScreensTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void windowsScaleOnce_data();
    void windowsScaleOnce();
    void cleanupTestCase();

  private:
    QString run(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QStringList& environment = {});
    QProcess session;
    // Read once from the session's output; run() hands it to each program it starts.
    QString display;
};

void ScreensTest::initTestCase() {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // A skip here skips the test functions too, so a machine lacking one of these tools reports no
    // failure.
    if (python.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xrdb")).isEmpty())
        QSKIP("needs python3, Xvfb and xrdb");
    // The tests' one X session, kept until its standard input closes.
    session.start(python, {QStringLiteral(CHISLOVIK_XSESSION)});
    QVERIFY(session.waitForStarted());
    // The session's header ends with an empty line. readLine() keeps the line break, so that line
    // reads as "\n", and the null string at the start lets the loop begin.
    for (QString line; line != QLatin1String("\n");) {
        while (!session.canReadLine())
            QVERIFY2(session.waitForReadyRead(patienceMs), "the X session gave no display");
        line = QString::fromLocal8Bit(session.readLine());
        // The prefix is 8 characters long: "DISPLAY=:5" leaves ":5", with the line break trimmed
        // off.
        if (line.startsWith(QLatin1String("DISPLAY=")))
            display = line.mid(8).trimmed();
    }
    QVERIFY(!display.isEmpty());
}

// Runs a program to its end on the test's display and returns its standard output. A failure or
// timeout only logs a warning and returns what was printed so far, so callers have to check the
// result.
QString ScreensTest::run(const QString& program, const QStringList& arguments,
                         const QByteArray& input, const QStringList& environment) {
    QProcess process;
    // The filter keeps entries that do not start with these names. The desktop running the test
    // thus cannot pass on its own Qt scaling or display; the row's settings are added afterwards
    // and survive.
    QStringList env = QProcess::systemEnvironment().filter(
        QRegularExpression(QStringLiteral("^(?!QT_|DISPLAY=|WAYLAND_DISPLAY=)")));
    process.setEnvironment(env << QStringLiteral("DISPLAY=") + display << environment);
    process.start(program, arguments);
    process.write(input);
    // Gives the program the end of its input, which xrdb waits for when loading from standard
    // input.
    process.closeWriteChannel();
    if (!process.waitForFinished(patienceMs) || process.exitCode() != 0)
        qWarning("%s: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

void ScreensTest::windowsScaleOnce_data() {
    QTest::addColumn<int>("xftDpi");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("fontFactor");
    const QStringList none;
    const QString kdeScale = QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5");
    const QString scale2 = QStringLiteral("QT_SCALE_FACTOR=2");
    const QString fontDpi144 = QStringLiteral("QT_FONT_DPI=144");
    QTest::newRow("96 dpi") << 0 << none << 1.0 << 1.0;
    QTest::newRow("125 %: Xft.dpi 120") << 120 << none << 1.25 << 1.0;
    QTest::newRow("150 %: Xft.dpi 144") << 144 << none << 1.5 << 1.0;
    QTest::newRow("175 %: Xft.dpi 168") << 168 << none << 1.75 << 1.0;
    QTest::newRow("200 %: Xft.dpi 192") << 192 << none << 2.0 << 1.0;
    QTest::newRow("KDE 150 %: Xft.dpi 144, screen factor 1.5")
        << 144 << QStringList{kdeScale} << 1.5 << 1.0;
    // Both settings ask for 200 %, yet the expected ratio is 2 and not 4: they must not multiply.
    QTest::newRow("Xft.dpi 192 and QT_SCALE_FACTOR=2") << 192 << QStringList{scale2} << 2.0 << 1.0;
    QTest::newRow("QT_SCALE_FACTOR=2 alone") << 0 << QStringList{scale2} << 2.0 << 1.0;
    QTest::newRow("screen factor 1.5 alone") << 0 << QStringList{kdeScale} << 1.5 << 1.0;
    QTest::newRow("QT_FONT_DPI=120 on 96 dpi")
        << 0 << QStringList{QStringLiteral("QT_FONT_DPI=120")} << 1.0 << 16.0 / 13;
    QTest::newRow("QT_FONT_DPI=144 on 96 dpi") << 0 << QStringList{fontDpi144} << 1.0 << 20.0 / 13;
    QTest::newRow("QT_FONT_DPI=144 on Xft.dpi 144") << 144 << QStringList{fontDpi144} << 1.5 << 1.0;
    // 192 / 96 is 2, and the screen's 1.5 already covers part of it. The remaining 1.33 makes the
    // 13 pixel font 17.33, rounded to 17.
    QTest::newRow("QT_FONT_DPI=192 on Xft.dpi 144")
        << 144 << QStringList{QStringLiteral("QT_FONT_DPI=192")} << 1.5 << 17.0 / 13;
}

void ScreensTest::windowsScaleOnce() {
    QFETCH(int, xftDpi);
    QFETCH(QStringList, environment);
    QFETCH(double, ratio);
    QFETCH(double, fontFactor);
    const QString xrdb = QStringLiteral("xrdb");
    // The server outlives the rows, so each row replaces or removes the resources the one before
    // it left.
    if (xftDpi > 0)
        run(xrdb, {QStringLiteral("-nocpp"), QStringLiteral("-load")},
            "Xft.dpi: " + QByteArray::number(xftDpi) + '\n');
    else
        run(xrdb, {QStringLiteral("-remove")}, {});
    const QStringList lines =
        run(QCoreApplication::applicationDirPath() + QStringLiteral("/scaling_probe"), {}, {},
            environment)
            .split(u'\n', Qt::SkipEmptyParts);
    // client areas at 96 dpi, in the order the windows are created
    const QSize design[] = {{230, 308}, {246, 368}, {371, 227}, {421, 190},
                            {351, 403}, {479, 318}, {345, 297}, {566, 241}};
    // Guards the indexing below, and is also where a probe that failed to run shows up.
    QCOMPARE(lines.size(), 8);
    const bool fontRule = fontFactor != 1.0;
    for (int i = 0; i < 8; ++i) {
        const QStringList f = lines[i].split(u'|');
        QCOMPARE(f.size(), 7);
        const QString window = f[0];
        const QSize client(f[1].toInt(), f[2].toInt());
        // In device pixels, rounded by QSize: 230 x 308 at 1.25 becomes 288 x 385. One pixel
        // either way is accepted.
        const QSize expected = design[i] * ratio;
        QVERIFY2(std::abs(client.width() - expected.width()) <= 1 &&
                     std::abs(client.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1: client %2x%3, expected %4x%5")
                                .arg(window)
                                .arg(client.width())
                                .arg(client.height())
                                .arg(expected.width())
                                .arg(expected.height())));
        const double em = f[3].toDouble();
        // The font is rounded to whole logical pixels before the screen's ratio applies: with 17 /
        // 13 at 1.5, 11 grows to 14.38, rounds to 14 and gives 21 device pixels. A reported size
        // of 0 is not compared.
        const double expectedEm = std::round(11 * fontFactor) * ratio;
        QVERIFY2(em == 0 || std::abs(em - expectedEm) < 0.01,
                 qPrintable(QStringLiteral("%1: font %2 device pixels, expected %3")
                                .arg(window)
                                .arg(em)
                                .arg(expectedEm)));
        QVERIFY2(f[4].toInt() == fontRule,
                 qPrintable(window + QStringLiteral(": scroll bars ") + f[4]));
        // With enlarged contents in a window of unchanged size, controls reaching past the view
        // are expected, so this holds only without a font factor.
        if (!fontRule)
            QVERIFY2(f[5].toInt() == 0,
                     qPrintable(window + QStringLiteral(": controls cut off ") + f[5]));
        QVERIFY2(f[6].toInt() == 0,
                 qPrintable(window + QStringLiteral(": text past its box ") + f[6]));
    }
}

void ScreensTest::cleanupTestCase() {
    session.closeWriteChannel();
    if (!session.waitForFinished(patienceMs))
        session.kill();
}

// The test itself opens no window, so it needs no display of its own; it still gets the
// QCoreApplication that applicationDirPath() relies on.
QTEST_GUILESS_MAIN(ScreensTest)
#include "tst_screens.moc"
