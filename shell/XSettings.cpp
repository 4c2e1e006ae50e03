/*
 * Follows the desktop's XSETTINGS on X11 and applies its double-click time and caret blinking to
 * Qt's style hints. The follower finds the settings daemon through the owner of a selection and
 * reads its property; the bytes are parsed into named integers, and these are reduced to the few
 * hints used here. The double-click time goes straight to Qt, the caret's values to CaretBlink,
 * which also stops the blinking after a time without input. Socket activity on the follower's own
 * connection starts the same reading again whenever the property or the daemon changes.
 */
#include "shell/XSettings.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QtEndian>
#include <cstdlib>
#include <limits>
#include <memory>
#include <xcb/xcb.h>

namespace shell {
namespace {

// The values are the type bytes found in the property, so they must not be renumbered.
enum Type : char { Integer = 0, String = 1, Colour = 2 };

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. In 64 bits even the largest quint32
// length does not wrap.
qint64 padded(qint64 length) {
    return (length + 3) & ~qint64(3);
}

// The reads of one property, in its byte order, that fail once past its end.
class Reader {
  public:
    // The first byte tells the byte order: 1 is big-endian, anything else, or no data, is read as
    // little-endian. The data is borrowed and must outlive the reader.
    explicit Reader(const QByteArray& data)
        : data_(data)
        , bigEndian_(!data.isEmpty() && data[0] == 1) {}

    bool has(qint64 bytes) const { return at_ + bytes <= data_.size(); }
    bool skip(int bytes) {
        if (!has(bytes))
            return false;
        at_ += bytes;
        return true;
    }
    template <class T> bool read(T& value) {
        // A read that fails leaves both the value and the position as they were.
        if (!has(sizeof(T)))
            return false;
        const auto* from = data_.constData() + at_;
        value = bigEndian_ ? qFromBigEndian<T>(from) : qFromLittleEndian<T>(from);
        at_ += sizeof(T);
        return true;
    }
    // Moves past the padding too, which must also lie within the data: a name of 19 bytes takes
    // 20.
    bool read(QByteArray& text, quint32 length) {
        if (!has(padded(length)))
            return false;
        text = data_.mid(at_, length);
        at_ += int(padded(length));
        return true;
    }

  private:
    const QByteArray& data_;
    bool bigEndian_;
    int at_ = 0;
};

// xcb hands out replies and events allocated with malloc, which the caller has to free.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Waits for the server's reply. The atom is created if it does not exist yet, so it is the same
// one that a daemon started later will use.
xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A connection of its own, so that the event masks it selects on the root and on the settings
// daemon's window leave Qt's own selections alone.
class XSettingsFollower : public QObject {
  public:
    explicit XSettingsFollower(QObject* parent)
        : QObject(parent)
        , connection_(xcb_connect(nullptr, &screen_), &xcb_disconnect) {
        xcb_connection_t* const c = connection_.get();
        // xcb_connect returns a connection object even on failure. The follower then stays idle,
        // without a notifier.
        if (xcb_connection_has_error(c))
            return;
        selection_ = atom(c, "_XSETTINGS_S" + QByteArray::number(screen_));
        settings_ = atom(c, "_XSETTINGS_SETTINGS");
        manager_ = atom(c, "MANAGER");
        // A daemon that starts later announces itself to the root window.
        const quint32 rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // Selected before the owner is looked up, so that a daemon starting in between is still
        // noticed by its message.
        xcb_change_window_attributes(c, rootWindow(), XCB_CW_EVENT_MASK, &rootEvents);
        watchOwner();
        take();
        // Must exist before handleEvents() runs, which switches it off if the connection breaks.
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &XSettingsFollower::handleEvents);
        // Events that arrived during the round trips above are already in xcb's queue, where they
        // no longer make the socket readable.
        handleEvents();
    }

  private:
    xcb_window_t rootWindow() const {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
        for (int i = 0; i < screen_ && screens.rem; ++i)
            xcb_screen_next(&screens);
        return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
    }

    // The daemon's window, watched from before its settings are read: held in a server grab, so
    // that it cannot go away between the two.
    void watchOwner() {
        xcb_connection_t* const c = connection_.get();
        xcb_grab_server(c);
        const Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
        owner_ = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        if (owner_ != XCB_WINDOW_NONE) {
            const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, owner_, XCB_CW_EVENT_MASK, &events);
        }
        xcb_ungrab_server(c);
        // Without the flush the ungrab could stay in xcb's buffer, and the server would go on
        // ignoring other clients.
        xcb_flush(c);
    }

    QByteArray property() const {
        xcb_connection_t* const c = connection_.get();
        if (owner_ == XCB_WINDOW_NONE || settings_ == XCB_ATOM_NONE)
            return {};
        // The length counts units of four bytes, so up to 4 MiB are read.
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, owner_, settings_, settings_, 0, 1 << 20), nullptr));
        if (!reply || reply->format != 8)
            return {};
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    // Without a daemon, what the last one said stays, as in GTK programs.
    void take() {
        if (owner_ == XCB_WINDOW_NONE)
            return;
        const XSettingsHints taken = xSettingsHints(xSettingsIntegers(property()));
        QStyleHints* hints = QGuiApplication::styleHints();
        if (taken.doubleClickInterval &&
            *taken.doubleClickInterval != hints->mouseDoubleClickInterval())
            hints->setMouseDoubleClickInterval(*taken.doubleClickInterval);
        caret_.set(taken.cursorFlashTime, taken.blinkTimeout);
    }

    void handleEvents() {
        xcb_connection_t* const c = connection_.get();
        // The replies that take() waits for may queue further events unseen by the notifier.
        for (;;) {
            bool changed = false;
            bool newOwner = false;
            while (const Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
                // The top bit marks events sent by another client, as the daemon's MANAGER message
                // is; left in place, it would keep that message from matching its case.
                switch (event->response_type & 0x7f) {
                case XCB_PROPERTY_NOTIFY: {
                    const auto* notify =
                        reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                    // Only noted here: however many changes are queued, the settings are read once
                    // after the queue is empty. Events from a previous owner's window do not
                    // match.
                    changed |= notify->window == owner_ && notify->atom == settings_;
                    break;
                }
                case XCB_DESTROY_NOTIFY:
                    if (reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window ==
                        owner_)
                        owner_ = XCB_WINDOW_NONE;
                    break;
                case XCB_CLIENT_MESSAGE: {
                    const auto* message =
                        reinterpret_cast<xcb_client_message_event_t*>(event.get());
                    // The message's second value names the selection that was taken; managers of
                    // other selections announce themselves in the same way.
                    newOwner |= message->type == manager_ && message->format == 32 &&
                                message->data.data32[1] == selection_;
                    break;
                }
                default:
                    break;
                }
            }
            if (xcb_connection_has_error(c)) {
                // The socket of a broken connection stays readable and would activate the notifier
                // without end.
                notifier_->setEnabled(false);
                return;
            }
            if (!changed && !newOwner)
                return;
            if (newOwner)
                watchOwner();
            take();
        }
    }

    // Must be declared before connection_: xcb_connect stores the screen number here while
    // connection_ is initialised, and a later initialiser would set it back to 0.
    int screen_ = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t settings_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    QSocketNotifier* notifier_ = nullptr;
    CaretBlink caret_;
};

} // namespace

// Damaged or truncated data ends the parsing, and the integers found up to there are returned. A
// count larger than the data holds therefore does no more than end at the first read that fails.
// If a name occurs twice, the last value stays.
std::map<QByteArray, int> xSettingsIntegers(const QByteArray& property) {
    std::map<QByteArray, int> integers;
    Reader reader(property);
    quint32 serial = 0;
    quint32 count = 0;
    if (!reader.skip(4) || !reader.read(serial) || !reader.read(count))
        return integers;
    for (quint32 i = 0; i < count; ++i) {
        quint8 type = 0;
        quint16 nameLength = 0;
        QByteArray name;
        quint32 lastChange = 0;
        // The part that entries of each type share. With a 19-byte name it takes 1 + 1 + 2 + 20 +
        // 4 = 28 bytes, and an integer's value 4 more.
        if (!reader.read(type) || !reader.skip(1) || !reader.read(nameLength) ||
            !reader.read(name, nameLength) || !reader.read(lastChange))
            break;
        if (type == Integer) {
            qint32 value = 0;
            if (!reader.read(value))
                break;
            integers[name] = value;
        } else if (type == String) {
            // Strings are not kept, but must be read to find where the next entry starts.
            quint32 length = 0;
            QByteArray text;
            if (!reader.read(length) || !reader.read(text, length))
                break;
        } else if (type != Colour || !reader.skip(8)) {
            // The length of an unknown type is unknown, so nothing after it can be located.
            break;
        }
    }
    return integers;
}

XSettingsHints xSettingsHints(const std::map<QByteArray, int>& integers) {
    const auto value = [&integers](const char* name) {
        const auto found = integers.find(name);
        return found == integers.end() ? std::optional<int>() : found->second;
    };
    XSettingsHints hints;
    if (const auto time = value("Net/DoubleClickTime"); time && *time > 0)
        hints.doubleClickInterval = time;
    const auto blinkTime = value("Net/CursorBlinkTime");
    // A missing setting is an empty optional, which does not equal 0; only an explicit 0 stops the
    // blinking, and it overrides any blink time.
    if (value("Net/CursorBlink") == 0)
        hints.cursorFlashTime = 0;
    else if (blinkTime && *blinkTime >= 0)
        hints.cursorFlashTime = blinkTime;
    // GTK, too, takes a timeout too long to count in milliseconds for none.
    if (const auto timeout = value("Gtk/CursorBlinkTimeout");
        timeout && *timeout > 0 && *timeout < std::numeric_limits<int>::max() / 1000)
        hints.blinkTimeout = timeout;
    return hints;
}

CaretBlink::CaretBlink(QObject* parent)
    : QObject(parent) {
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &CaretBlink::rest);
    // Installed on the application, to see input for whichever widget has the focus; the
    // application must exist by now.
    qApp->installEventFilter(this);
}

// The caret of a program that goes on blinks again (when the application itself ends, its style
// hints may be gone already).
CaretBlink::~CaretBlink() {
    if (resting_ && !QCoreApplication::closingDown())
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime_.value_or(-1));
}

void CaretBlink::set(std::optional<int> flashTime, std::optional<int> timeoutSeconds) {
    flashTime_ = flashTime;
    // xSettingsHints() limits the timeout to 2147482 seconds, so the milliseconds fit an int. No
    // timeout gives an interval of 0, with which wake() never starts the timer.
    idle_.setInterval(timeoutSeconds.value_or(0) * 1000);
    wake();
}

// Set only where it differs, so that where Qt's theme has the same value it keeps following it.
// -1 gives Qt its own value back.
void CaretBlink::wake() {
    QStyleHints* hints = QGuiApplication::styleHints();
    // The hint is 0 through rest(), so it has to be replaced even without a flash time of the
    // desktop's. With 1200 ms and a timeout of 10 s, the caret rests after 10 s, and the next key
    // press sets 1200 again.
    if (resting_) {
        resting_ = false;
        hints->setCursorFlashTime(flashTime_.value_or(-1));
    } else if (flashTime_ && *flashTime_ != hints->cursorFlashTime()) {
        hints->setCursorFlashTime(*flashTime_);
    }
    if (idle_.interval() > 0)
        idle_.start();
    else
        idle_.stop();
}

void CaretBlink::rest() {
    // Tells wake() and the destructor that the 0 comes from here; flashTime_ keeps the value to go
    // back to.
    resting_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

bool CaretBlink::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        // Without a timeout neither holds, and input leaves the hints alone. The event itself is
        // passed on in every case.
        if (idle_.isActive() || resting_)
            wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void followXSettings() {
    // Becomes null when the application deletes the follower, so a later application can get its
    // own; while one exists, further calls do nothing.
    static QPointer<QObject> follower;
    if (follower || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    follower = new XSettingsFollower(qApp);
}

} // namespace shell
