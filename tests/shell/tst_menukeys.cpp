#include "Patience.h"
#include "shell/MenuKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <QWindow>

// A window with a menu bar, and the Alt key as Qt delivers it: the shortcut override to the
// focus as the key goes down, the press to the window, held back by the accessibility bridge
// for as long as the screen reader takes.
class MenuKeysTest : public QObject {
    Q_OBJECT
  private slots:
    void altPress_data();
    void altPress();
};

namespace {

void altGoesDown() {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &override);
}

void altPressArrives(QWidget& window) {
    QCoreApplication::postEvent(window.windowHandle(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
    QCoreApplication::processEvents();
}

} // namespace

void MenuKeysTest::altPress_data() {
    QTest::addColumn<bool>("downBeforeTheMenu");
    QTest::addColumn<bool>("menuStays");
    QTest::newRow("held back until the menu opened") << true << true;
    QTest::newRow("pressed while the menu is open") << false << false;
}

void MenuKeysTest::altPress() {
    QFETCH(bool, downBeforeTheMenu);
    QFETCH(bool, menuStays);
    const shell::MenuKeys keys;
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* bar = new QMenuBar(&window);
    QMenu* menu = bar->addMenu(QStringLiteral("&Помощь"));
    menu->addAction(QStringLiteral("Об игре"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window, patienceMs));
    field->setFocus();
    if (downBeforeTheMenu)
        altGoesDown();
    bar->setActiveAction(menu->menuAction());
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), patienceMs);
    if (!downBeforeTheMenu)
        altGoesDown();
    altPressArrives(window);
    QCOMPARE(menu->isVisible(), menuStays);
    // and the next Alt closes it, as it always does
    altGoesDown();
    altPressArrives(window);
    QVERIFY(!menu->isVisible());
}

QTEST_MAIN(MenuKeysTest)
#include "tst_menukeys.moc"
