#pragma once

#include "client/settings/ClientSettings.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ArrivalSoundPlayer;
class QSettings;
class QWidget;

// Where the settings live: the user's settings file, the autostart entry, and
// what is published about the running client.
struct SettingsLocation
{
    QString iniPath;       // $XDG_CONFIG_HOME/Brastovel/Brastovel.ini
    QString autostartPath; // $XDG_CONFIG_HOME/autostart/brastovel.desktop
    QString programPath;   // full path of the client program

    static SettingsLocation forCurrentUser();
};

// Loads the settings into the main window's fields at start and saves them at
// the end, and keeps the conversation windows' shared position. Whatever is
// readable is read before anything is written. A settings file that cannot be
// written is not an error of the caller's: the write is skipped and
// writeFailureNotice() has the one Korean notice for the user.
class SettingsStore
{
public:
    // platformName is Qt's name of the window system: on Wayland windows
    // cannot know their position, so only their sizes are saved.
    SettingsStore(SettingsLocation location, QByteArray useridKey, QByteArray passwordKey,
                  const QString &platformName = QGuiApplication::platformName());

    // The Korean notice, for the user once at start, naming the installation's
    // cipher keys the stored format cannot take; empty when both are usable.
    // While one is unusable the credentials are neither read nor stored; every
    // other setting is.
    std::optional<QString> unusableKeyNotice() const;

    void LoadSettings(ClientSettings &fields, QWidget &mainWindow, ArrivalSoundPlayer &player, const QString &webHost,
                      qint64 pid);
    void SaveSettings(const ClientSettings &fields, const QWidget &mainWindow);

    // Writes the choice to start at login and the autostart entry at once,
    // as the options dialog's OK asks; SaveSettings writes them again.
    void SaveAutorun(const ClientSettings &fields);

    // Writes the muted contacts at once, so a change survives an abnormal
    // end; SaveSettings writes them again.
    void SaveMuted(const ClientSettings &fields);

    // The conversation windows' shared position and size ([Option] CTop,
    // CLeft, CWidth, CHeight), kept on screen like the main window's. Saving
    // never reports a failure: it only happens again at the next activation.
    void LoadConversationPosition(QWidget &window) const;
    void SaveConversationPosition(const QWidget &window);

    // The Korean notice, naming the file, the first time a write failed in
    // this run; empty after that and while every write succeeded.
    std::optional<QString> writeFailureNotice();

private:
    void AddRunEntry();
    void RemoveRunEntry();
    void storeAutorun(QSettings &ini, const ClientSettings &fields);
    std::unique_ptr<QSettings> openProductKey();
    // Runs the writes of write; a failure ends them there and is remembered.
    void writing(const std::function<void()> &write);

    SettingsLocation m_location;
    QByteArray m_useridKey;
    QByteArray m_passwordKey;
    bool m_keysUsable;
    bool m_positionsKnown;
    bool m_writeFailed = false;
    QString m_failedFile;
    QString m_failureNotice;
    bool m_writeFailureReported = false;
};
