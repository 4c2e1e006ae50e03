#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

namespace shell {

// The integer settings of an XSETTINGS property (the desktop's settings for every program on
// X11), by name; strings and colours are left out, and so is what follows a malformed entry.
std::map<QByteArray, int> xSettingsIntegers(const QByteArray& property);

// What the game takes from the X settings. A setting the desktop leaves out, or gives a value
// that means nothing (a double-click time of 0), stays as Qt has it.
struct XSettingsHints {
    std::optional<int> doubleClickInterval; // milliseconds
    std::optional<int> cursorFlashTime;     // milliseconds; 0: the caret does not blink
    std::optional<int> blinkTimeout;        // seconds without input, then the caret rests
    bool operator==(const XSettingsHints&) const = default;
};
XSettingsHints xSettingsHints(const std::map<QByteArray, int>& integers);

// The caret's blinking as GTK programs have it: the desktop's blink time, and after the blink
// timeout without a key or a click the caret stops blinking and stays lit until the next one.
// Works through Qt's cursor flash time, which every edit field and text box follows.
class CaretBlink : public QObject {
    Q_OBJECT
  public:
    explicit CaretBlink(QObject* parent = nullptr);
    ~CaretBlink() override;

    // An empty flash time leaves Qt's own; an empty timeout lets the caret blink on.
    void set(std::optional<int> flashTime, std::optional<int> timeoutSeconds);
    bool resting() const { return resting_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void wake();
    void rest();

    std::optional<int> flashTime_;
    QTimer idle_;
    bool resting_ = false;
};

// The double-click time and the caret's blinking as the desktop publishes them in XSETTINGS
// (GNOME, Xfce, Cinnamon, MATE), where Qt's plain Unix theme does not read them itself (before
// Qt 6.5 only the desktops' own themes did), taken at once and again whenever the settings
// daemon changes them or another daemon takes over. Once for each QGuiApplication, which owns
// what follows them; off X11 it does nothing.
void followXSettings();

} // namespace shell
