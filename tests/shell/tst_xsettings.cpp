/*
 * Checks the path from a desktop's raw XSETTINGS property to the blinking of the text cursor, one
 * stage at a time. Property builds the bytes, xSettingsIntegers turns them into a map of names and
 * numbers, xSettingsHints picks the usable times from such a map, and CaretBlink applies a blink
 * time and stops the blinking after a while without input. The blink time lives in the
 * application's style hints and is shared by all tests, so cleanup resets it after each one.
 */
#include "Patience.h"
#include "shell/XSettings.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QtEndian>
#include <climits>

using Integers = std::map<QByteArray, int>;
// Makes the map usable as a test data column. The alias is needed here: the comma in the map's own
// type would split the macro's argument in two.
Q_DECLARE_METATYPE(Integers)

namespace {

// An XSETTINGS property as a settings manager writes it, in either byte order.
class Property {
  public:
    // Writes the 12-byte header: the byte order, three zero bytes and two 32-bit numbers. The
    // second number, at offset 8, is the count that head raises.
    explicit Property(bool bigEndian)
        : bigEndian_(bigEndian) {
        data_.append(char(bigEndian ? 1 : 0)).append(3, '\0');
        number(quint32(7));
        number(quint32(0)); // the count, set as entries come
    }
    Property& integer(const QByteArray& name, qint32 value) {
        head(0, name);
        number(value);
        return *this;
    }
    // A length of its own (claimed) says more than there is.
    Property& string(const QByteArray& name, const QByteArray& text, quint32 claimed = 0) {
        head(1, name);
        // A claimed length of 0 means the true one. Any other value is written as it stands while
        // the text keeps its real size.
        number(claimed ? claimed : quint32(text.size()));
        padded(text);
        return *this;
    }
    // An entry with a type the reader does not know. It cannot tell how long the value is, so it
    // cannot find the entry after it.
    Property& unknownType(const QByteArray& name) {
        head(5, name);
        number(qint32(1));
        return *this;
    }
    // The value takes eight bytes. A reader has to step over exactly these to find the next entry,
    // although it returns no colours.
    Property& colour(const QByteArray& name) {
        head(2, name);
        data_.append(8, '\x7f');
        return *this;
    }
    QByteArray bytes() const { return data_; }

  private:
    // The argument's type decides how many bytes are written, which is why callers cast: a quint16
    // gives two, a quint32 four.
    template <class T> void number(T value) {
        char bytes[sizeof(T)];
        if (bigEndian_)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        data_.append(bytes, sizeof(T));
    }
    // Fills up to a multiple of four. "Net/ThemeName" has 13 characters and gets 3 zeros;
    // "Gtk/FontName" has 12 and gets none, thanks to the outer remainder.
    void padded(const QByteArray& text) {
        data_.append(text).append((4 - text.size() % 4) % 4, '\0');
    }
    // Writes what stands before every value: the type, a zero byte, the length of the name, the
    // padded name and a 32-bit number. It must be called once per entry, since it also counts
    // them.
    void head(char type, const QByteArray& name) {
        data_.append(type).append('\0');
        number(quint16(name.size()));
        padded(name);
        number(quint32(3));
        // Reads the count back in the property's own byte order, adds one and writes it over the
        // same four bytes, so nothing behind it moves.
        QByteArray count = data_.mid(8, 4);
        const quint32 entries = (bigEndian_ ? qFromBigEndian<quint32>(count.constData())
                                            : qFromLittleEndian<quint32>(count.constData())) +
                                1;
        char bytes[4];
        if (bigEndian_)
            qToBigEndian(entries, bytes);
        else
            qToLittleEndian(entries, bytes);
        data_.replace(8, 4, bytes, 4);
    }

    bool bigEndian_;
    QByteArray data_;
};

// Integers stand between strings and a colour, so a reader that skips one of those by the wrong
// length loses the integers after it. The font name comes just before the last integer, which the
// rows with a cut rely on.
QByteArray desktop(bool bigEndian) {
    return Property(bigEndian)
        .string("Net/ThemeName", "Adwaita")
        .integer("Net/DoubleClickTime", 777)
        .colour("Gtk/ColorPalette")
        .integer("Net/CursorBlink", 0)
        .string("Gtk/FontName", "Cantarell 11")
        .integer("Net/CursorBlinkTime", -1)
        .bytes();
}

// Gives "no value" a text of its own, so that it cannot be mistaken for 0, which means no
// blinking.
QString shown(const std::optional<int>& value) {
    return value ? QString::number(*value) : QStringLiteral("Qt's");
}

QString shown(const shell::XSettingsHints& hints) {
    return QStringLiteral("double-click %1, flash %2, timeout %3")
        .arg(shown(hints.doubleClickInterval), shown(hints.cursorFlashTime),
             shown(hints.blinkTimeout));
}

int flashTime() {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

enum class Input { Key, Click, Focus };

} // namespace

Q_DECLARE_METATYPE(shell::XSettingsHints)

class XSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt's own blink time again, whatever a test left
    void cleanup() { QGuiApplication::styleHints()->setCursorFlashTime(-1); }
    void integers_data();
    void integers();
    void hints_data();
    void hints();
    void caretRestsUntilInput_data();
    void caretRestsUntilInput();
    void caretWakesForNewSettings();
};

void XSettingsTest::integers_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<Integers>("expected");
    // Only the integers are expected; the strings and the colour leave no trace in the map.
    const Integers all = {
        {"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}, {"Net/CursorBlinkTime", -1}};
    QTest::newRow("least significant byte first") << desktop(false) << all;
    QTest::newRow("most significant byte first") << desktop(true) << all;
    // a property cut short keeps what came whole before the cut
    const QByteArray whole = desktop(false);
    // Ends the property after "Gtk/", inside the name. The two integers before it are kept, the
    // one after it is gone.
    const int cut = whole.indexOf("Gtk/FontName") + 4;
    QTest::newRow("cut in a name")
        << whole.left(cut) << Integers{{"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}};
    // The last value loses two of its four bytes and is dropped altogether, not read as some other
    // number.
    QTest::newRow("cut in a value")
        << whole.left(whole.size() - 2)
        << Integers{{"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}};
    // The string claims far more bytes than there are, so reading ends there. The cursor setting
    // behind it is lost although it is complete.
    QTest::newRow("a string longer than the property")
        << Property(false)
               .integer("Net/DoubleClickTime", 250)
               .string("Net/ThemeName", "x", 0x7fffffff)
               .integer("Net/CursorBlink", 1)
               .bytes()
        << Integers{{"Net/DoubleClickTime", 250}};
    // Ends the reading in the same way: the entry before the unknown one is kept, the one after it
    // is not.
    QTest::newRow("an unknown type") << Property(true)
                                            .integer("Net/DoubleClickTime", 250)
                                            .unknownType("Net/Future")
                                            .integer("Net/CursorBlinkTime", 900)
                                            .bytes()
                                     << Integers{{"Net/DoubleClickTime", 250}};
    QTest::newRow("empty") << QByteArray() << Integers{};
    QTest::newRow("no more than the header") << QByteArray(12, '\0') << Integers{};
}

void XSettingsTest::integers() {
    QFETCH(QByteArray, property);
    QFETCH(Integers, expected);
    QCOMPARE(shell::xSettingsIntegers(property), expected);
}

void XSettingsTest::hints_data() {
    QTest::addColumn<Integers>("integers");
    QTest::addColumn<shell::XSettingsHints>("expected");
    // The expected values stand in the order double-click, flash, timeout. Blinking is on, so the
    // blink time of 1200 is taken over as it is.
    QTest::newRow("a desktop's") << Integers{{"Net/DoubleClickTime", 400},
                                             {"Net/CursorBlink", 1},
                                             {"Net/CursorBlinkTime", 1200},
                                             {"Gtk/CursorBlinkTimeout", 10}}
                                 << shell::XSettingsHints{400, 1200, 10};
    QTest::newRow("nothing published") << Integers{} << shell::XSettingsHints{};
    // A double-click time of 0 or less is unusable and counts as not set, which leaves Qt's own in
    // force.
    QTest::newRow("a double-click time of 0")
        << Integers{{"Net/DoubleClickTime", 0}} << shell::XSettingsHints{};
    QTest::newRow("a negative double-click time")
        << Integers{{"Net/DoubleClickTime", -5}} << shell::XSettingsHints{};
    // The switch wins over the time: with blinking off the flash time is 0, whatever the 1200
    // says. That 0 is a real value, unlike the empty one for a negative blink time below.
    QTest::newRow("blinking off, with a blink time")
        << Integers{{"Net/CursorBlink", 0}, {"Net/CursorBlinkTime", 1200}}
        << shell::XSettingsHints{{}, 0, {}};
    QTest::newRow("blinking off alone")
        << Integers{{"Net/CursorBlink", 0}} << shell::XSettingsHints{{}, 0, {}};
    QTest::newRow("a blink time alone")
        << Integers{{"Net/CursorBlinkTime", 900}} << shell::XSettingsHints{{}, 900, {}};
    QTest::newRow("a negative blink time")
        << Integers{{"Net/CursorBlink", 1}, {"Net/CursorBlinkTime", -1}} << shell::XSettingsHints{};
    QTest::newRow("a timeout of 0")
        << Integers{{"Gtk/CursorBlinkTimeout", 0}} << shell::XSettingsHints{};
    // Timeouts are in seconds and 1 is the smallest taken. At the other end, INT_MAX seconds times
    // 1000 no longer fits an int, so that row expects no timeout.
    QTest::newRow("a timeout of one second")
        << Integers{{"Gtk/CursorBlinkTimeout", 1}} << shell::XSettingsHints{{}, {}, 1};
    // GTK's own default for "never"
    QTest::newRow("a timeout too long to count in milliseconds")
        << Integers{{"Gtk/CursorBlinkTimeout", INT_MAX}} << shell::XSettingsHints{};
}

// Compares the texts rather than the structs, so a failure shows all three times in readable form.
void XSettingsTest::hints() {
    QFETCH(Integers, integers);
    QFETCH(shell::XSettingsHints, expected);
    QCOMPARE(shown(shell::xSettingsHints(integers)), shown(expected));
}

void XSettingsTest::caretRestsUntilInput_data() {
    QTest::addColumn<std::optional<int>>("flash"); // the desktop's; none: Qt's own
    QTest::addColumn<Input>("input");
    QTest::newRow("a key") << std::optional<int>(600) << Input::Key;
    QTest::newRow("a click") << std::optional<int>(600) << Input::Click;
    QTest::newRow("the focus coming") << std::optional<int>(600) << Input::Focus;
    // Without a time from the desktop, the caret must return to the value Qt had before, not to a
    // fixed one.
    QTest::newRow("Qt's own blink, a key") << std::optional<int>() << Input::Key;
}

// After the timeout without input the caret stays lit; the next key, click or focus brings the
// blinking back, at the desktop's blink time or at Qt's own.
void XSettingsTest::caretRestsUntilInput() {
    QFETCH(std::optional<int>, flash);
    QFETCH(Input, input);
    // Has to be read before caret.set, which changes the same application-wide value.
    const int qtOwn = flashTime();
    QLineEdit field;
    QLineEdit other;
    field.show();
    other.show();
    shell::CaretBlink caret;
    // The timeout is one second, the shortest there is, to keep the wait below short.
    caret.set(flash, 1);
    const int blinking = flash.value_or(qtOwn);
    QCOMPARE(flashTime(), blinking);
    QTRY_VERIFY_WITH_TIMEOUT(caret.resting(), patienceMs);
    // A flash time of 0 is how a resting caret is kept lit.
    QCOMPARE(flashTime(), 0);
    switch (input) {
    case Input::Key:
        QTest::keyClick(&field, Qt::Key_A);
        break;
    case Input::Click:
        QTest::mouseClick(&field, Qt::LeftButton);
        break;
    case Input::Focus: {
        // The event is sent directly to the second field, so the test does not depend on the
        // window system giving it the focus.
        QFocusEvent focus(QEvent::FocusIn);
        QCoreApplication::sendEvent(&other, &focus);
        break;
    }
    }
    QVERIFY(!caret.resting());
    QCOMPARE(flashTime(), blinking);
    // and it rests again after the next timeout
    QTRY_VERIFY_WITH_TIMEOUT(caret.resting(), patienceMs);
}

// A resting caret blinks again when the desktop's settings change: without a timeout it blinks
// on, and a new blink time is taken at once.
void XSettingsTest::caretWakesForNewSettings() {
    shell::CaretBlink caret;
    caret.set(500, 1);
    QTRY_VERIFY_WITH_TIMEOUT(caret.resting(), patienceMs);
    // The empty timeout means the caret no longer comes to rest. It must also leave its present
    // rest at once, so nothing waits before the checks.
    caret.set(800, {});
    QVERIFY(!caret.resting());
    QCOMPARE(flashTime(), 800);
    // Here the caret is already blinking, and the new time still replaces the old one without any
    // input.
    caret.set(700, 1);
    QCOMPARE(flashTime(), 700);
}

QTEST_MAIN(XSettingsTest)
#include "tst_xsettings.moc"
