#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Where DeliverWebText puts a text: the input box of the window named by the
// text's key. The conversation and group-send windows plug in here; an empty
// InputBox means that no such window is open.
struct WebTextTargets
{
    // Replaces the whole text of a window's input box, as typing would.
    using InputBox = std::function<void(const QString &text)>;

    std::function<InputBox(const QByteArray &port)> conversation; // the window found by FindSession
    std::function<InputBox()> groupSend;                          // the open group-send window
};

// A text for an input box, "key:text" in code page 949, handed over by a page
// or an outside program. Key "0" names the group-send window, any other key a
// conversation window; a text for no open window, or not code page 949, is
// ignored. The text is not cut: the window's counter shows what is too long.
void DeliverWebText(const QByteArray &text, const WebTextTargets &targets);
