#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace devserver {

// Everything the stand-in keeps between runs. Text is held as QString: the
// data file is JSON and the pages are HTML; the messaging wire converts to
// code page 949 at its edge.

struct GroupRecord
{
    int number = 0;
    QString name;
};

struct ContactRecord
{
    int group = 0;
    QString nickname;
    QString phone;
    QString virtualNumber;
    QString userPort;
    int flag = 0;
};

struct ReservedSend
{
    QString sender;
    QStringList recipients;
    QString time; // as the client chose it: year,month,day,hour,minute
    QString text;
    QString sentAt; // ISO date-time it was carried out; empty while it waits
};

struct PhoneMessage
{
    bool toPhone = true; // false: an answer typed in the phone simulator
    QString userid;      // the account on the other end
    QString time;        // ISO date-time of arrival
    QString text;        // line breaks as \n
};

struct Account
{
    QString userid;
    QString passwordHash; // libsodium crypto_pwhash_str
    QString phone;
    int recharge = 0;
    QList<GroupRecord> groups;
    QList<ContactRecord> contacts;
    QList<ReservedSend> reserved;
};

struct DevData
{
    int nextUserPort = 1000;
    int nextVirtualNumber = 1;
    int maxContacts = 100;
    QStringList confirmNumbers;    // adding these asks for a confirmation
    QStringList restrictedNumbers; // adding these is refused as restricted
    QStringList fullNumbers;       // adding these is refused as over the limit
    QList<Account> accounts;
    QMap<QString, QList<PhoneMessage>> phoneInbox;
    // "H:" lines kept for signed-out users, by user id, oldest first.
    QMap<QString, QList<QByteArray>> waitingTexts;
};

} // namespace devserver
