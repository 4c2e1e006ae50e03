#pragma once

#include <QString>

class QContextMenuEvent;
class QMenu;
class QWidget;

namespace shell {

// Roles that Qt does not give our windows by itself: a called window is a dialog, whose labels a
// screen reader reads when it opens. Needs to be installed before the first window exists.
void installAccessibility();

// Has the screen reader speak a text that appeared away from the focus (an answer, a history
// line). Texts announced in one window before the event loop runs again are spoken as one, in
// order: otherwise the later could cut the earlier short, and where the text is held by a
// notification (Qt before 6.8), which the reader reads only when it gets to it, the last text
// would be heard twice.
void announce(QWidget* control, const QString& text);

// Pops a window's menu up. Opened from the keyboard, it starts at its first command, as a menu
// of the menu bar does, so that the screen reader says where the player is.
void popUp(QMenu* menu, const QContextMenuEvent& event);

} // namespace shell
