#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <functional>

namespace bench {

// Ends the process with exit code 0 once a window has painted its first frame: the first paint
// event of the window or of any of its controls marks the frame, and a queued call ends the
// process after the frame has been painted and handed to the window system.
class ExitAtFirstPaint : public QObject {
  public:
    // `window` is asked at every paint, so that it may name a window that does not exist yet.
    explicit ExitAtFirstPaint(std::function<const QWidget*()> window)
        : window_(std::move(window)) {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const QWidget* window = window_();
        const auto* widget = static_cast<const QWidget*>(watched);
        if (window && (widget == window || window->isAncestorOf(widget))) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this, [] { std::_Exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    std::function<const QWidget*()> window_;
};

} // namespace bench
