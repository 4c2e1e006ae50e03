#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

class QMenuBar;
class QScrollArea;

namespace shell {

class Button;

enum class Placement { ScreenCentre, DesktopCentre, Designed };

// How a window is framed, as its layout gives it.
struct Frame {
    QString caption;
    QSize outerSize;
    Placement placement = Placement::DesktopCentre;
    QPoint designedPosition;
    QColor background;
    bool systemMenu = true; // icon, system menu and close box; otherwise a bare caption
    bool called = false;    // opened by another window: transient for it, no taskbar entry
    bool menuBar = false;
};

enum class ModalResult { None, OK, Ignore };

// The order of a return's steps. The hint window enables its caller before it hides, so that
// the hide itself activates the caller and the focus step finds it active already.
enum class ReturnOrder { HideFirst, EnableFirst };

// A window of the game. Show, Hide, SetFocus and Enabled follow the game's hand-over rules:
// activation handlers run inside them, a disabled window looks unchanged and takes no input.
class Form : public QWidget {
    Q_OBJECT
  public:
    explicit Form(const Frame& frame);
    ~Form() override;

    void Show();
    void Hide();
    // Throws "Cannot focus a disabled or invisible window" for a hidden or disabled window.
    void SetFocus();
    void SetEnabled(bool enabled);
    // The hand-over back from a called window: it hides, its caller is enabled and given
    // the focus, whose activation runs inside.
    void ReturnTo(Form& caller, ReturnOrder order = ReturnOrder::HideFirst);
    bool Enabled() const { return enabled_; }
    bool Visible() const { return isVisible(); }
    // The control becomes the active control; an inactive window is given the focus.
    void FocusControl(QWidget* control);
    QWidget* ActiveControl() const { return focusWidget(); }
    bool Active() const;

    // Close box, system menu, Alt+F4, a Close-kind button: the close handler, then the hide.
    void Close();

    ModalResult Result = ModalResult::None;

    // Controls are placed in this area, below the menu bar if there is one.
    QWidget* client() const { return client_; }
    QMenuBar* menuBar() const { return menuBar_; }
    const Frame& frame() const { return frame_; }
    // The button that Enter clicks: the first OK-kind button.
    Button* defaultButton() const;
    // The first enabled input field in tab order, or none.
    QWidget* firstInputField() const;
    // Clicks the enabled, visible button whose access key the typed text is.
    bool clickAccessKey(const QString& typed);

  protected:
    virtual void FormActivate() {}
    virtual void FormClose() {}

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class Application;
    QPoint firstPosition() const;
    void focusActiveControl();
    // Raises and activates the real window; the window system follows later, or never.
    void syncWindowSystem();
    QWidget* firstTabStop(bool inputFieldsOnly = false) const;
    // On a screen whose window font is not 13 pixels high, every control and font scales.
    void scaleContents();
    void fitClient();
    void scrollIntoView(const QWidget& control);

    Frame frame_;
    QMenuBar* menuBar_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;
    QSize designClientSize_;
    bool enabled_ = true;
    bool shownBefore_ = false;
    QPoint lastPosition_;
    bool activationAskedFor_ = false;
    QMetaObject::Connection focusOutline_;
};

} // namespace shell
