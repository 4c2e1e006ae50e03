#pragma once

#include <QObject>

namespace shell {

// Keeps a menu that Alt and its access letter opened from closing at once. With a screen
// reader, Qt's accessibility bridge holds each key press back until the reader has seen it,
// but not the access key's shortcut: on a loaded machine the menu opens first and the Alt press
// that came before it arrives afterwards, and an Alt press closes an open menu. Alt presses made
// before a menu opened are therefore kept from it; one pressed while it is open closes it as
// always. Watches the whole application.
class MenuKeys : public QObject {
    Q_OBJECT
  public:
    explicit MenuKeys(QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int pressed_ = 0; // Alt presses made and not yet delivered
    int late_ = 0;    // of those, the ones made before the open menu opened
};

// Once for each QApplication, which owns it.
void keepMenusFromLateAlt();

} // namespace shell
