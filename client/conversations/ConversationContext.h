#pragma once

#include <QString>
#include <functional>

class QAction;
class QByteArray;
class QWidget;
class TBRV;
class TSessionForm;
struct ClientSettings;

// The arrival notices the conversation windows raise; the shell supplies the
// sound player and the popup, tests supply observers.
struct ArrivalNotices
{
    std::function<void()> playSound;
    std::function<void()> stopSound;
    // Shows text in a new popup that calls clicked on a click and then closes;
    // returns the popup, or none when there is no room for one.
    std::function<QWidget *(const QString &text, std::function<void()> clicked)> showPopup;
};

// What the main window lends every conversation window.
struct ConversationContext
{
    TBRV &connection;               // Userid, CashCount
    const ClientSettings &settings; // Alram
    QString settingsFile;           // the settings file holding [Option] CTop, CLeft, CWidth, CHeight
    // Writes one line; a failed write ends the connection and gives false.
    std::function<bool(const QByteArray &line)> sendLine;
    QAction *actMoney = nullptr;
    QAction *actHelp = nullptr;
    QAction *actAbout = nullptr;
    ArrivalNotices notices;
    // The emoticon page for the window's partner, and the end of the one
    // emoticon window all conversation windows share; empty until there is one.
    std::function<void(TSessionForm &window)> openEmoticons;
    std::function<void()> closeEmoticons;
};
