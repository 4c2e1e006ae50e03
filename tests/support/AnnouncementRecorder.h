#pragma once

#include "Patience.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

// Stands in for the screen reader: it hears the texts that the windows have spoken away from
// the focus, in the form this Qt hands them to the accessibility layer (an announcement, or the
// showing of a notification, whose name the reader then reads), and forgets each once taken,
// so that the same answer twice in a row is heard twice. One lives for a whole test run, which
// needs a display with accessibility switched on (tests/support/xsession.py --accessibility-bus).
class AnnouncementRecorder {
  public:
    struct Heard {
        const QWidget* window;
        QString text;
        QAccessible::Event kind;
    };

    AnnouncementRecorder() {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&AnnouncementRecorder::hear);
        // Qt switches its accessibility on once the accessibility bus has answered.
        listening_ = QTest::qWaitFor([] { return QAccessible::isActive(); }, patienceMs);
    }
    ~AnnouncementRecorder() {
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    AnnouncementRecorder(const AnnouncementRecorder&) = delete;
    AnnouncementRecorder& operator=(const AnnouncementRecorder&) = delete;

    // What the windows said once the event loop has let it out, in order.
    QStringList take(const std::vector<QWidget*>& windows) {
        QCoreApplication::processEvents();
        QStringList spoken;
        const auto ofThese = [&windows](const Heard& heard) {
            return std::find(windows.begin(), windows.end(), heard.window) != windows.end();
        };
        for (const Heard& heard : heard_)
            if (ofThese(heard))
                spoken << heard.text;
        std::erase_if(heard_, ofThese);
        return spoken;
    }

    // Whether anything can be heard at all.
    bool listening() const { return listening_; }

    // Everything heard and not yet taken.
    const std::vector<Heard>& heard() const { return heard_; }

  private:
    static AnnouncementRecorder*& current() {
        static AnnouncementRecorder* recorder = nullptr;
        return recorder;
    }

    static void hear(QAccessibleEvent* event) {
        const auto* source = qobject_cast<const QWidget*>(event->object());
        if (!source || !current())
            return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (event->type() == QAccessible::Announcement) {
            const auto* announcement = static_cast<const QAccessibleAnnouncementEvent*>(event);
            current()->heard_.push_back({source->window(), announcement->message(), event->type()});
            return;
        }
#endif
        if (event->type() != QAccessible::ObjectShow)
            return;
        const QAccessibleInterface* shown = event->accessibleInterface();
        if (shown && shown->role() == QAccessible::Notification &&
            !shown->text(QAccessible::Name).isEmpty())
            current()->heard_.push_back(
                {source->window(), shown->text(QAccessible::Name), event->type()});
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    bool listening_ = false;
    std::vector<Heard> heard_;
};
