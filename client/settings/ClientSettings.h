#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The main window's settings fields: loaded at start, changed in memory by the
// login and options dialogs, saved at the end. User id and password are plain
// code page 949 bytes here; only the stored form is enciphered.
struct ClientSettings
{
    bool Autorun = false;
    bool AutoLogin = false;
    bool SavePassword = false;
    QByteArray Userid;
    QByteArray Password;
    bool Alram = false;
    QString AlramFile;
    bool Alramrepeat = false;
    // User ports of the contacts whose arrivals make no sound and show no
    // popup; kept in a section of their own.
    QSet<QByteArray> Muted;
    // Conversation history across sign-ins: off until the user asks for it,
    // kept for historyMonths months.
    bool keepHistory = false;
    int historyMonths = 12;
};

inline constexpr int minHistoryMonths = 1;
inline constexpr int maxHistoryMonths = 120;
