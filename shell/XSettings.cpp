#include "shell/XSettings.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtEndian>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace shell {
namespace {

enum Type : char { Integer = 0, String = 1, Colour = 2 };

qint64 padded(qint64 length) {
    return (length + 3) & ~qint64(3);
}

// The reads of one property, in its byte order, that fail once past its end.
class Reader {
  public:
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
        if (!has(sizeof(T)))
            return false;
        const auto* from = data_.constData() + at_;
        value = bigEndian_ ? qFromBigEndian<T>(from) : qFromLittleEndian<T>(from);
        at_ += sizeof(T);
        return true;
    }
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

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray settingsProperty() {
    int screen = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, &screen), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    const xcb_atom_t selection =
        atom(connection.get(), "_XSETTINGS_S" + QByteArray::number(screen));
    const xcb_atom_t settings = atom(connection.get(), "_XSETTINGS_SETTINGS");
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE || settings == XCB_ATOM_NONE)
        return {};
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection.get(),
        xcb_get_property(connection.get(), 0, owner->owner, settings, settings, 0, 1 << 20),
        nullptr));
    if (!property || property->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())),
                      xcb_get_property_value_length(property.get()));
}

} // namespace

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
        if (!reader.read(type) || !reader.skip(1) || !reader.read(nameLength) ||
            !reader.read(name, nameLength) || !reader.read(lastChange))
            break;
        if (type == Integer) {
            qint32 value = 0;
            if (!reader.read(value))
                break;
            integers[name] = value;
        } else if (type == String) {
            quint32 length = 0;
            QByteArray text;
            if (!reader.read(length) || !reader.read(text, length))
                break;
        } else if (type != Colour || !reader.skip(8)) {
            break;
        }
    }
    return integers;
}

void takeXSettings() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const std::map<QByteArray, int> settings = xSettingsIntegers(settingsProperty());
    const auto value = [&settings](const char* name) {
        const auto found = settings.find(name);
        return found == settings.end() ? std::optional<int>() : found->second;
    };
    // Set only where Qt has not taken it already, so that where it has, it follows changes.
    QStyleHints* hints = QGuiApplication::styleHints();
    if (const auto time = value("Net/DoubleClickTime");
        time && *time > 0 && *time != hints->mouseDoubleClickInterval())
        hints->setMouseDoubleClickInterval(*time);
    const auto blinks = value("Net/CursorBlink");
    const auto blinkTime = value("Net/CursorBlinkTime");
    const std::optional<int> flash = blinks == 0 ? 0 : blinkTime;
    if (flash && *flash >= 0 && *flash != hints->cursorFlashTime())
        hints->setCursorFlashTime(*flash);
}

} // namespace shell
