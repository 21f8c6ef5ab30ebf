#pragma once

#include "client/shell/SettingsStore.h"

#include <QString>
#include <QStringList>
#include <memory>

class TMainForm;

// The stand-in's demo user minji as the end-to-end runs use her: saved
// settings of a client program and a phone's answer sent to her.
namespace DemoAccount {

// minji's contact 수진, a phone only, user port 1002.
inline const QString sujinPhone = QStringLiteral("01099990000");

// The settings of the client program under configHome (as XDG_CONFIG_HOME).
SettingsStore storeIn(const QString &configHome, const QString &program);

// What an earlier run leaves after signing in as minji with both boxes ticked.
void seedMinji(const QString &configHome, const QString &program);

// installation.ini in folder, pointing the programs at the stand-in's ports.
bool writeInstallationIni(const QString &folder, quint16 messagingPort, quint16 httpPort);

// Answers minji as the phone through the simulator page's form; true once the
// page says the text reached her client.
bool answerAsPhone(quint16 httpPort, const QString &phone, const QString &text);

// junho, the stand-in's other demo user, signed in in this process's own main
// window; none, with the reason logged, when the sign-in did not complete.
std::unique_ptr<TMainForm> signInJunho(quint16 messagingPort, quint16 httpPort);

// xdotool's output, driving a client program through the X server; an empty
// list when it failed.
QStringList xdotool(const QStringList &arguments);

} // namespace DemoAccount
