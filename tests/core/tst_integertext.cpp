/*
 * Runs one table of texts through the integer parser whole, in pieces of text and in pieces of
 * Windows-1251 bytes. The rows stand once, in parse_data, which the data functions of the other
 * two tests call, so a new row is tested in all three ways. An empty optional is expected where
 * the text is no integer or does not fit 32 bits.
 */
#include "core/IntegerText.h"

#include <QStringEncoder>
#include <QTest>
#include <algorithm>
#include <optional>

class IntegerTextTest : public QObject {
    Q_OBJECT
  private slots:
    void parse_data();
    void parse();
    void parseInPieces_data() { parse_data(); }
    void parseInPieces();
    void parseBytesInPieces_data() { parse_data(); }
    void parseBytesInPieces();
};

using Result = std::optional<std::int32_t>;
Q_DECLARE_METATYPE(Result)

void IntegerTextTest::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Result>("expected");
    const Result none;
    QTest::newRow("blanks around") << QStringLiteral("  42  ") << Result(42);
    QTest::newRow("plus") << QStringLiteral("+7") << Result(7);
    QTest::newRow("leading zeros") << QStringLiteral("007") << Result(7);
    QTest::newRow("minus zero") << QStringLiteral("-0") << Result(0);
    QTest::newRow("blank inside") << QStringLiteral("4 2") << none;
    QTest::newRow("decimal point") << QStringLiteral("1.5") << none;
    QTest::newRow("bad hex digit") << QStringLiteral("x1g") << none;
    QTest::newRow("lone plus") << QStringLiteral("+") << none;
    QTest::newRow("lone minus") << QStringLiteral("-") << none;
    QTest::newRow("blanks only") << QStringLiteral("   ") << none;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("dollar hex") << QStringLiteral("$1F") << Result(31);
    QTest::newRow("x hex lower") << QStringLiteral("x1f") << Result(31);
    QTest::newRow("0X hex") << QStringLiteral("0X1F") << Result(31);
    QTest::newRow("0x hex") << QStringLiteral("0x1f") << Result(31);
    QTest::newRow("X hex") << QStringLiteral("X1F") << Result(31);
    // Hexadecimal gives the 32 bits themselves, so the top bit is the sign: $FFFFFFFF is -1, while
    // decimal 2147483648 is refused.
    QTest::newRow("all ones wraps") << QStringLiteral("$FFFFFFFF") << Result(-1);
    QTest::newRow("2^31 wraps") << QStringLiteral("$80000000") << Result(INT32_MIN);
    QTest::newRow("signed hex") << QStringLiteral("-$1") << none;
    QTest::newRow("lone dollar") << QStringLiteral("$") << none;
    QTest::newRow("lone 0x") << QStringLiteral("0x") << none;
    QTest::newRow("largest") << QStringLiteral("2147483647") << Result(INT32_MAX);
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << Result(INT32_MIN);
    // The limit depends on the sign: 2147483648 is refused, but with a minus it is the smallest
    // value and accepted.
    QTest::newRow("one too large") << QStringLiteral("2147483648") << none;
    QTest::newRow("one too small") << QStringLiteral("-2147483649") << none;
    QTest::newRow("far too large") << QStringLiteral("99999999999999999999") << none;
    // Control characters are dropped at the ends only; the tab between two digits in the next row
    // spoils the number.
    QTest::newRow("tabs and controls at the ends")
        << QStringLiteral("\t\x01 12\r\n\x1f") << Result(12);
    QTest::newRow("control inside") << QStringLiteral("1\t2") << none;
    // Leading zeros do not count towards the eight hex digits that fit: $0FFFFFFFF has nine digits
    // and is still -1, while $100000000 needs a 33rd bit.
    QTest::newRow("many hex leading zeros") << QStringLiteral("$0000000000000000FF") << Result(255);
    QTest::newRow("nine hex digits") << QStringLiteral("$100000000") << none;
    QTest::newRow("nine hex digits led by zero") << QStringLiteral("$0FFFFFFFF") << Result(-1);
    QTest::newRow("hex then sign") << QStringLiteral("0x-1") << none;
    QTest::newRow("dollar then plus") << QStringLiteral("$+1") << none;
    // Only ASCII digits count. These have no Windows-1251 byte, so in the byte test whatever the
    // encoder puts in their place must not read as a number either.
    QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << none;
    QTest::newRow("fullwidth digits") << QStringLiteral("\uFF11\uFF12") << none;
    QTest::newRow("no-break space is not trimmed") << QStringLiteral("\u00A042") << none;
    QTest::newRow("double sign") << QStringLiteral("--1") << none;
    QTest::newRow("trailing letter") << QStringLiteral("12a") << none;
    const QString blanks(100'000, u' ');
    QTest::newRow("long runs of blanks") << blanks + "42" + blanks << Result(42);
    QTest::newRow("long run of leading zeros") << QString(100'000, u'0') + "7" << Result(7);
    QTest::newRow("long run of hex zeros") << "0x" + QString(100'000, u'0') + "Ff" << Result(255);
    // The blanks after the 5 settle nothing: only the last character shows that they stood inside
    // the text and not at its end.
    QTest::newRow("a letter after a long run of blanks") << "5" + blanks + "z" << none;
    // Just one zero may stand before the x: 0x1f is 31, but 00x1 is none, also when a cut falls
    // between the zeros and the x.
    QTest::newRow("two zeros, then x") << QStringLiteral("00x1") << none;
    QTest::newRow("a long run of zeros, then x") << QString(1000, u'0') + "x1" << none;
    QTest::newRow("minus, then a long run of zeros")
        << "-" + QString(1000, u'0') + "7" << Result(-7);
    QTest::newRow("a long run of zeros, then too large")
        << QString(1000, u'0') + "2147483648" << none;
    QTest::newRow("a long run of zeros, then blanks") << QString(1000, u'0') + blanks << Result(0);
    QTest::newRow("Cyrillic") << QStringLiteral("1Ж") << none;
}

void IntegerTextTest::parse() {
    QFETCH(QString, text);
    QFETCH(Result, expected);
    QCOMPARE(core::parseInteger(text), expected);
}

// As a line is read: a buffer at a time, cut anywhere.
void IntegerTextTest::parseInPieces() {
    QFETCH(QString, text);
    QFETCH(Result, expected);
    // A text under 80 characters is cut at every position, a long one at about 40: 200,002
    // characters give a step of 5,000. For the empty text the division gives 0, and without the
    // lower bound of 1 the loop would never end.
    const qsizetype step = std::max<qsizetype>(1, text.size() / 40);
    for (qsizetype cut = 0; cut <= text.size(); cut += step) {
        core::IntegerParser parser;
        parser.add(QStringView(text).first(cut));
        parser.add(QStringView(text).sliced(cut));
        QCOMPARE(parser.value(), expected);
    }
    if (text.size() > 1000)
        return;
    // The finest cutting: sign, prefix, digits and blanks must all carry over from one call to the
    // next.
    core::IntegerParser byCharacter;
    for (qsizetype i = 0; i < text.size(); ++i)
        byCharacter.add(QStringView(text).sliced(i, 1));
    QCOMPARE(byCharacter.value(), expected);
}

// As the data file's lines are parsed: Windows-1251 bytes, a buffer at a time.
void IntegerTextTest::parseBytesInPieces() {
    QFETCH(QString, text);
    QFETCH(Result, expected);
    // Windows-1251 has one byte for a character, so no cut can split one.
    const QByteArray bytes = QStringEncoder("windows-1251").encode(text);
    const qsizetype step = std::max<qsizetype>(1, bytes.size() / 40);
    for (qsizetype cut = 0; cut <= bytes.size(); cut += step) {
        core::IntegerParser parser;
        parser.add(QByteArrayView(bytes).first(cut));
        parser.add(QByteArrayView(bytes).sliced(cut));
        QCOMPARE(parser.value(), expected);
    }
}

QTEST_APPLESS_MAIN(IntegerTextTest)
#include "tst_integertext.moc"
