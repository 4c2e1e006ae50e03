#include "shell/Accessibility.h"

#include "shell/Form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QWidget>

namespace shell {
namespace {

// Speaks for its window to the screen reader alone. Qt 6.4's AT-SPI bridge drops alert events
// and sends name changes without the name, but passes on the showing of a notification, which
// Orca speaks wherever the focus is. The child itself stays hidden and only the event is sent:
// really shown, it would first be read out with no text, as a bare "notification".
class Announcer : public QWidget {
    Q_OBJECT
  public:
    explicit Announcer(QWidget* window)
        : QWidget(window) {
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void add(const QString& text) {
        if (pending_.isEmpty())
            QMetaObject::invokeMethod(this, &Announcer::speak, Qt::QueuedConnection);
        pending_ << text;
    }

  private:
    void speak() {
        setAccessibleName(pending_.join(u'\n'));
        pending_.clear();
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    QStringList pending_;
};

QAccessibleInterface* roleFor(const QString& className, QObject* object) {
    if (className == QLatin1String(Announcer::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    if (className == QLatin1String(Form::staticMetaObject.className())) {
        // The window with the menu bar is the game's frame. The others are dialogs, whose
        // labels Orca reads when they open; a frame's labels and description it reads only up to
        // Orca 43, and a plain widget's role (filler) it does not take for a window at all.
        auto* form = static_cast<Form*>(object);
        return new QAccessibleWidget(form, form->frame().menuBar ? QAccessible::Window
                                                                 : QAccessible::Dialog);
    }
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(roleFor);
}

void announce(QWidget* control, const QString& text) {
    if (text.isEmpty())
        return;
    QWidget* window = control->window();
    auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!announcer)
        announcer = new Announcer(window);
    announcer->add(text);
}

void popUp(QMenu* menu, const QContextMenuEvent& event) {
    const auto commands = menu->actions();
    if (event.reason() == QContextMenuEvent::Keyboard && !commands.isEmpty())
        menu->setActiveAction(commands.first());
    menu->popup(event.globalPos());
}

} // namespace shell

#include "Accessibility.moc"
