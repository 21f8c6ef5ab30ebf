#pragma once

#include "client/history/HistoryEntry.h"

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QByteArray;
class QWidget;
class TBRV;
class TSessionForm;
struct ClientSettings;

// The arrival notices the conversation windows raise; the shell supplies the
// sound player and the desktop's notices, tests supply observers.
struct ArrivalNotices
{
    std::function<void()> playSound;
    std::function<void()> stopSound;
    // Announces the partner's text, replacing the partner's earlier notice;
    // opened runs when the user opens the notice.
    std::function<void(const QByteArray &UserPort, const QString &sender, const QString &text,
                       std::function<void()> opened)>
        announce;
    // The user turned to the partner's window: the notice goes.
    std::function<void(const QByteArray &UserPort)> withdraw;
    // True while the desktop asks for quiet: arrivals play no sound (the
    // notices keep their own do-not-disturb).
    std::function<bool()> quiet;
    // True for a partner the user muted: nothing but the window marks arrivals.
    std::function<bool(const QByteArray &UserPort)> muted;
    // True where the window itself can mark an arrival: shown minimized on
    // the taskbar without the focus, and flashing (X11). False on Wayland,
    // where no window is mapped without the user and Qt 6.4 gives a window no
    // urgency: the window stays hidden until the user opens it, and the
    // notice stands in for the flashing of a window behind others.
    bool windowMarksArrivals = true;
};

// What the main window lends every conversation window.
struct ConversationContext
{
    TBRV &connection;               // Userid, CashCount
    const ClientSettings &settings; // Alram
    // The position and size all conversation windows share; saving reports nothing.
    std::function<void(QWidget &window)> loadPosition;
    std::function<void(const QWidget &window)> savePosition;
    // The connection's sendOrDisconnect; tests put a failing writer in its place.
    std::function<bool(const QByteArray &line)> sendOrDisconnect;
    QAction *actMoney = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;
    ArrivalNotices notices;
    // The emoticon page for the window's partner, and the end of the one
    // emoticon window all conversation windows share; empty until there is one.
    std::function<void(TSessionForm &window)> openEmoticons;
    std::function<void()> closeEmoticons;
    // The kept history: what a window sent or received, and what it shows of
    // earlier conversations when it opens (the recent ones, or those from
    // fromId on). Empty while there is none.
    std::function<void(const TSessionForm &window, bool outgoing, const QString &sender, const QString &text)>
        recordEntry;
    std::function<QList<HistoryEntry>(const QByteArray &contactKey, qint64 fromId)> earlierEntries;
    // The windows whose arrivals the tray marks changed (ConversationController::unread()).
    std::function<void()> unreadChanged;
};
