#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>

namespace bench {

// Sees every event the program handles and tells when a window has put a frame on the screen:
// a repaint of the window (its update request, or an expose from the window system) in which it
// or one of its controls painted, or an expose that put its last frame back. The frame is done
// once the event that made it has been handled, painted and handed to the window system. Paints
// outside a repaint, into an image by QWidget::render() say, make no frame.
class FrameApplication : public QApplication {
  public:
    FrameApplication(int& argc, char** argv)
        : QApplication(argc, argv) {}

    // Watches for the next frame of the window that `window` names; it is asked at every
    // repaint, so that it may name a window that does not exist yet. `done` runs once.
    void watchFrame(std::function<const QWidget*()> window, std::function<void()> done) {
        window_ = std::move(window);
        done_ = std::move(done);
        painted_ = false;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        const bool repaint = done_ && repaints(receiver, event);
        if (repaint && event->type() == QEvent::Expose)
            painted_ = true;
        if (repainting_ && event->type() == QEvent::Paint)
            painted_ = true;
        repainting_ += repaint;
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        repainting_ -= repaint;
        if (painted_ && depth_ == 0) {
            painted_ = false;
            const auto done = std::move(done_);
            done_ = nullptr;
            done();
        }
        return result;
    }

  private:
    bool repaints(const QObject* receiver, const QEvent* event) const {
        const QEvent::Type type = event->type();
        if (type != QEvent::UpdateRequest && type != QEvent::Expose)
            return false;
        const QWidget* window = window_();
        if (!window)
            return false;
        if (receiver == window)
            return type == QEvent::UpdateRequest;
        return receiver == window->windowHandle() &&
               (type == QEvent::UpdateRequest || window->windowHandle()->isExposed());
    }

    std::function<const QWidget*()> window_;
    std::function<void()> done_;
    int repainting_ = 0;
    int depth_ = 0;
    bool painted_ = false;
};

// Ends the process with exit code 0 once the window has put its first frame on the screen.
inline void exitAtFirstFrame(FrameApplication& application,
                             std::function<const QWidget*()> window) {
    application.watchFrame(std::move(window), [] { std::_Exit(0); });
}

} // namespace bench
