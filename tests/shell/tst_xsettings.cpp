#include "shell/XSettings.h"

#include <QTest>
#include <QtEndian>

using Integers = std::map<QByteArray, int>;
Q_DECLARE_METATYPE(Integers)

namespace {

// An XSETTINGS property as a settings manager writes it, in either byte order.
class Property {
  public:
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
        number(claimed ? claimed : quint32(text.size()));
        padded(text);
        return *this;
    }
    Property& unknownType(const QByteArray& name) {
        head(5, name);
        number(qint32(1));
        return *this;
    }
    Property& colour(const QByteArray& name) {
        head(2, name);
        data_.append(8, '\x7f');
        return *this;
    }
    QByteArray bytes() const { return data_; }

  private:
    template <class T> void number(T value) {
        char bytes[sizeof(T)];
        if (bigEndian_)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        data_.append(bytes, sizeof(T));
    }
    void padded(const QByteArray& text) {
        data_.append(text).append((4 - text.size() % 4) % 4, '\0');
    }
    void head(char type, const QByteArray& name) {
        data_.append(type).append('\0');
        number(quint16(name.size()));
        padded(name);
        number(quint32(3));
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

} // namespace

class XSettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void integers_data();
    void integers();
};

void XSettingsTest::integers_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<Integers>("expected");
    const Integers all = {
        {"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}, {"Net/CursorBlinkTime", -1}};
    QTest::newRow("least significant byte first") << desktop(false) << all;
    QTest::newRow("most significant byte first") << desktop(true) << all;
    // a property cut short keeps what came whole before the cut
    const QByteArray whole = desktop(false);
    const int cut = whole.indexOf("Gtk/FontName") + 4;
    QTest::newRow("cut in a name")
        << whole.left(cut) << Integers{{"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}};
    QTest::newRow("cut in a value")
        << whole.left(whole.size() - 2)
        << Integers{{"Net/DoubleClickTime", 777}, {"Net/CursorBlink", 0}};
    QTest::newRow("a string longer than the property")
        << Property(false)
               .integer("Net/DoubleClickTime", 250)
               .string("Net/ThemeName", "x", 0x7fffffff)
               .integer("Net/CursorBlink", 1)
               .bytes()
        << Integers{{"Net/DoubleClickTime", 250}};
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

QTEST_APPLESS_MAIN(XSettingsTest)
#include "tst_xsettings.moc"
