#pragma once

#include "client/settings/ClientSettings.h"

#include <QByteArray>
#include <QString>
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
// the end. A settings file that cannot be read or written raises a
// std::runtime_error with the system's text; the steps after it are skipped.
class SettingsStore
{
public:
    SettingsStore(SettingsLocation location, QByteArray useridKey, QByteArray passwordKey);

    // The Korean notice, for the user once at start, naming the installation's
    // cipher keys the stored format cannot take; empty when both are usable.
    // While one is unusable the credentials are neither read nor stored; every
    // other setting is.
    std::optional<QString> unusableKeyNotice() const;

    void LoadSettings(ClientSettings &fields, QWidget &mainWindow, ArrivalSoundPlayer &player, const QString &webHost,
                      qint64 pid);
    void SaveSettings(const ClientSettings &fields, const QWidget &mainWindow);

private:
    void AddRunEntry();
    void RemoveRunEntry();
    std::unique_ptr<QSettings> openProductKey();

    SettingsLocation m_location;
    QByteArray m_useridKey;
    QByteArray m_passwordKey;
    bool m_keysUsable;
};
