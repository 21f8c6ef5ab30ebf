#include "client/shell/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

namespace WindowActivation {
namespace {

// A value that needs no quoting where it is passed on.
bool isToken(QByteArrayView value)
{
    if (value.isEmpty() || value.size() > maxTokenBytes)
        return false;
    for (const char c : value) {
        if (c < '!' || c > '~' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

constexpr QByteArrayView activationName = "XDG_ACTIVATION_TOKEN";
constexpr QByteArrayView startupName = "DESKTOP_STARTUP_ID";

QByteArray tokenOrNothing(QByteArrayView value)
{
    return isToken(value) ? value.toByteArray() : QByteArray();
}

// A startup id made by a launcher ends in "_TIME" and the X server time of
// the user's action, which the window manager weighs against later input.
std::optional<xcb_timestamp_t> startupTime(const QByteArray &startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const uint time = startupId.mid(at + 5).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return xcb_timestamp_t(time);
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// Ends the launcher's startup feedback, in the pieces of 20 bytes the
// startup-notification messages travel in.
void sendStartupRemove(xcb_connection_t *connection, xcb_window_t root, const QByteArray &startupId)
{
    const QByteArray message = "remove: ID=" + startupId + '\0';
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = root;
    event.type = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype sent = 0; sent < message.size(); sent += 20) {
        std::memset(event.data.data8, 0, sizeof event.data.data8);
        std::memcpy(event.data.data8, message.constData() + sent,
                    size_t(std::min<qsizetype>(20, message.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
        event.type = more;
    }
}

// Asks the window manager, as Qt does, but with the time of the user's start
// instead of the client's last event, which is older than the start.
void activateX11(xcb_connection_t *connection, xcb_window_t window, const QByteArray &startupId)
{
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_STARTUP_ID"),
                        atom(connection, "UTF8_STRING"), 8, uint32_t(startupId.size()), startupId.constData());
    if (const std::optional<xcb_timestamp_t> time = startupTime(startupId)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 1; // from an application
        event.data.data32[1] = *time;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    }
    sendStartupRemove(connection, root, startupId);
    xcb_flush(connection);
}

} // namespace

QByteArray tokenOrNothing(QStringView value)
{
    // Anything longer is not looked at further.
    return value.size() <= maxTokenBytes ? tokenOrNothing(QByteArrayView(value.toUtf8())) : QByteArray();
}

Tokens fromEnvironment()
{
    return {tokenOrNothing(qgetenv(activationName.data())), tokenOrNothing(qgetenv(startupName.data()))};
}

QByteArray encode(const Tokens &tokens)
{
    QByteArray text;
    if (isToken(tokens.activationToken))
        text += activationName.toByteArray() + '=' + tokens.activationToken + '\n';
    if (isToken(tokens.startupId))
        text += startupName.toByteArray() + '=' + tokens.startupId + '\n';
    return text;
}

Tokens decode(QByteArrayView text)
{
    Tokens tokens;
    for (const QByteArrayView line : QByteArray::fromRawData(text.data(), text.size()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArrayView name = line.first(equals);
        const QByteArrayView value = line.sliced(equals + 1);
        if (name == activationName && tokens.activationToken.isEmpty())
            tokens.activationToken = tokenOrNothing(value);
        else if (name == startupName && tokens.startupId.isEmpty())
            tokens.startupId = tokenOrNothing(value);
    }
    return tokens;
}

void activate(QWidget &window, const Tokens &tokens)
{
    // Qt's Wayland shell takes the token from the environment at the next
    // activation request and removes it there; it is removed here too in case
    // the compositor offers no activation and nothing took it.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const bool withToken = wayland && !tokens.activationToken.isEmpty();
    if (withToken)
        qputenv(activationName.data(), tokens.activationToken);
    window.activateWindow();
    if (withToken)
        qunsetenv(activationName.data());

    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && !tokens.startupId.isEmpty())
        activateX11(x11->connection(), xcb_window_t(window.winId()), tokens.startupId);
}

} // namespace WindowActivation
