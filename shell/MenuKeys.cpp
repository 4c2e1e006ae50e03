#include "shell/MenuKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace shell {

MenuKeys::MenuKeys(QObject* parent)
    : QObject(parent) {
    qApp->installEventFilter(this);
}

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    // A key event passes the filter once at each widget it goes up through: each press is
    // counted where it is first delivered.
    switch (event->type()) {
    // Qt asks the focus for the shortcut override as the key goes down, before anything can
    // hold the press back.
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt &&
            watched == QGuiApplication::focusObject())
            ++pressed_;
        break;
    case QEvent::Show:
        if (qobject_cast<QMenu*>(watched))
            late_ = pressed_;
        break;
    // the press itself comes to the window first
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt || !watched->isWindowType() ||
            pressed_ == 0)
            break;
        --pressed_;
        if (late_ > 0) {
            --late_;
            return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void keepMenusFromLateAlt() {
    static QPointer<MenuKeys> keys;
    if (!keys)
        keys = new MenuKeys(qApp);
}

} // namespace shell
