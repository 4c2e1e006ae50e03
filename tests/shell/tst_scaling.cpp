#include "GameFixture.h"
#include "game/Unit1.h"
#include "game/ch2.h"
#include "shell/Looks.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

// Runs on a screen of 144 dots per inch (see the test's environment).
class ScalingTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { game.startGame(); }
    void cleanup() { game.stopGame(); }

    void contentsScaleAndFramesStay();

  private:
    GameFixture game;
};

void ScalingTest::contentsScaleAndFramesStay() {
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 144.0);
    const double factor = shell::fonts::contentScale();
    QCOMPARE(factor, 20.0 / 13.0);
    // The level choice window was shown at start-up: its controls grew, its frame did not.
    QCOMPARE(Form2->size(), QSize(230, 308));
    QCOMPARE(Form2->BitBtn1->geometry(), QRect(qRound(8 * factor), qRound(272 * factor),
                                               qRound(75 * factor), qRound(25 * factor)));
    QCOMPARE(Form2->rb1->font().pixelSize(), qRound(11 * factor));
    const auto* scroller = Form2->findChild<QScrollArea*>();
    QVERIFY(scroller);
    QVERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->focusPolicy(), Qt::NoFocus);
}

QTEST_MAIN(ScalingTest)
#include "tst_scaling.moc"
