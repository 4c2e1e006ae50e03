#pragma once

#include <QString>

class QWidget;

namespace shell {

// Roles that Qt does not give our windows by itself: a called window is a dialog, whose labels a
// screen reader reads when it opens. Needs to be installed before the first window exists.
void installAccessibility();

// Has the screen reader speak a text that appeared away from the focus (an answer, a history
// line). Texts announced in one window before the event loop runs again are spoken as one, in
// order: a screen reader reads an announcement only when it gets to it, and would otherwise
// hear the last text twice.
void announce(QWidget* control, const QString& text);

} // namespace shell
