/*
 * Builds an error from a number and checks that it keeps the number and gives the message in the
 * table.
 */
#include "core/Errors.h"

#include <QTest>

class ErrorsTest : public QObject {
    Q_OBJECT
  private slots:
    void inOutErrorMessages_data();
    void inOutErrorMessages();
};

void ErrorsTest::inOutErrorMessages_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("2") << 2 << "File not found";
    QTest::newRow("3") << 3 << "Invalid filename";
    QTest::newRow("4") << 4 << "Too many open files";
    QTest::newRow("5") << 5 << "File access denied";
    // Codes such as 103 and 28 have no wording of their own and get "I/O error" followed by the
    // number, so 28 reads "I/O error 28".
    QTest::newRow("103") << 103 << "I/O error 103";
    QTest::newRow("28") << 28 << "I/O error 28";
}

void ErrorsTest::inOutErrorMessages() {
    QFETCH(int, code);
    QFETCH(QString, message);
    const core::InOutError error = core::InOutError::withCode(code);
    QCOMPARE(error.code(), code);
    QCOMPARE(error.message(), message);
}

QTEST_APPLESS_MAIN(ErrorsTest)
#include "tst_errors.moc"
