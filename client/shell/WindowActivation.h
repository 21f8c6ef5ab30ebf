#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

class QWidget;

// What a launcher hands a program it starts so that its window may take the
// focus: Wayland's XDG_ACTIVATION_TOKEN, X11's DESKTOP_STARTUP_ID. A second
// start passes them on to the running client in its show-window frame, as
// lines "NAME=value"; a frame without them still shows the window.
namespace WindowActivation {

// Tokens are short; a longer value, or one with a byte outside printable
// ASCII, is not a token and is dropped.
constexpr qsizetype maxTokenBytes = 256;

// value when it is a token (printable ASCII without blanks, quotes or
// backslashes, at most maxTokenBytes), as a host or a notification service
// hands it over; otherwise empty.
QByteArray tokenOrNothing(QStringView value);

struct Tokens
{
    QByteArray activationToken; // Wayland
    QByteArray startupId;       // X11

    bool operator==(const Tokens &other) const
    {
        return activationToken == other.activationToken && startupId == other.startupId;
    }
};

// The tokens this process was started with.
Tokens fromEnvironment();

// The show-window frame's text; empty when there is no token.
QByteArray encode(const Tokens &tokens);

// The tokens in a show-window frame's text. Unknown lines are ignored, and
// so is a value that is not a token.
Tokens decode(QByteArrayView text);

// Brings window to the front with tokens, once it is shown: on Wayland the
// compositor gets the token with the activation request, on X11 the window
// manager the startup's time.
void activate(QWidget &window, const Tokens &tokens);

} // namespace WindowActivation
