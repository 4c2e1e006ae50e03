#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>
#include <vector>

// Stands in for the screen reader: the texts that the windows' notifications hold, the ones it
// speaks away from the focus. Offscreen Qt sends no accessibility events, so the reader reads
// the notifications once the event loop has let them out, and then forgets them, so that the
// same answer twice in a row is heard twice.
inline QStringList takeAnnouncements(const std::vector<QWidget*>& windows) {
    QCoreApplication::processEvents();
    QStringList spoken;
    for (QWidget* window : windows) {
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
        for (int i = 0; i < top->childCount(); ++i) {
            QAccessibleInterface* child = top->child(i);
            const QString text = child->text(QAccessible::Name);
            if (child->role() != QAccessible::Notification || text.isEmpty())
                continue;
            spoken << text;
            qobject_cast<QWidget*>(child->object())->setAccessibleName({});
        }
    }
    return spoken;
}
