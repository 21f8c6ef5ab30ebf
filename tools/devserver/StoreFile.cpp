/*
 * Converts the server's data set between DevData and JSON. load() parses a file and builds the
 * accounts through readAccount(); toJson() goes the other way through writeAccount() and returns
 * the bytes, leaving it to the caller to store them. The two directions are tied only by the key
 * names, so a key changed or added on one side has to be matched on the other, or its value is
 * lost on the next round trip. Reading is lenient about single fields and strict about the file as
 * a whole.
 */
#include "StoreFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// A missing key or a value of another type gives an empty string, not an error.
QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// fallback is used when the key is missing or its value is not a whole number that fits an int; a
// recharge stored as the string "5" reads as 0.
int num(const QJsonObject &o, const char *key, int fallback = 0)
{
    return o.value(QLatin1String(key)).toInt(fallback);
}

// Anything but an array gives an empty list. An item that is not a string stays in as an empty
// one, so the count is kept: ["a", 1] becomes "a" and "".
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &item : v.toArray())
        out.append(item.toString());
    return out;
}

QJsonArray toArray(const QStringList &list)
{
    QJsonArray out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

// A missing list leaves its member empty. The braced values fill the records by position, so their
// order has to follow the order of the fields in each struct.
Account readAccount(const QJsonObject &o)
{
    Account a;
    a.userid = str(o, "userid");
    a.passwordHash = str(o, "passwordHash");
    a.phone = str(o, "phone");
    a.recharge = num(o, "recharge");
    for (const QJsonValue &v : o.value(QLatin1String("groups")).toArray()) {
        const QJsonObject g = v.toObject();
        a.groups.append({num(g, "number"), str(g, "name")});
    }
    for (const QJsonValue &v : o.value(QLatin1String("contacts")).toArray()) {
        const QJsonObject c = v.toObject();
        a.contacts.append({num(c, "group"), str(c, "nickname"), str(c, "phone"), str(c, "virtualNumber"),
                           str(c, "userPort"), num(c, "flag")});
    }
    for (const QJsonValue &v : o.value(QLatin1String("reservedSends")).toArray()) {
        const QJsonObject r = v.toObject();
        a.reserved.append({str(r, "sender"), strings(r.value(QLatin1String("recipients"))), str(r, "time"),
                           str(r, "text"), str(r, "sentAt")});
    }
    return a;
}

// The keys are those readAccount() looks up; the reserved sends go out as "reservedSends", not
// under the member's name.
QJsonObject writeAccount(const Account &a)
{
    QJsonArray groups;
    for (const GroupRecord &g : a.groups)
        groups.append(QJsonObject{{u"number"_s, g.number}, {u"name"_s, g.name}});
    QJsonArray contacts;
    for (const ContactRecord &c : a.contacts)
        contacts.append(QJsonObject{{u"group"_s, c.group},
                                    {u"nickname"_s, c.nickname},
                                    {u"phone"_s, c.phone},
                                    {u"virtualNumber"_s, c.virtualNumber},
                                    {u"userPort"_s, c.userPort},
                                    {u"flag"_s, c.flag}});
    QJsonArray reserved;
    for (const ReservedSend &r : a.reserved)
        reserved.append(QJsonObject{{u"sender"_s, r.sender},
                                    {u"recipients"_s, toArray(r.recipients)},
                                    {u"time"_s, r.time},
                                    {u"text"_s, r.text},
                                    {u"sentAt"_s, r.sentAt}});
    return QJsonObject{{u"userid"_s, a.userid},       {u"passwordHash"_s, a.passwordHash},
                       {u"phone"_s, a.phone},         {u"recharge"_s, a.recharge},
                       {u"groups"_s, groups},         {u"contacts"_s, contacts},
                       {u"reservedSends"_s, reserved}};
}

} // namespace

namespace StoreFile {

DevData load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A file whose top level is an array parses without error but is refused too, since the fields
    // below are looked up in an object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("not a valid data file: " + path.toStdString() + ": "
                                 + error.errorString().toStdString());
    const QJsonObject root = doc.object();
    DevData data;
    // The members' own defaults serve as fallbacks, so a file without these keys keeps the values
    // DevData starts with.
    data.nextUserPort = num(root, "nextUserPort", data.nextUserPort);
    data.nextVirtualNumber = num(root, "nextVirtualNumber", data.nextVirtualNumber);
    data.maxContacts = num(root, "maxContacts", data.maxContacts);
    data.confirmNumbers = strings(root.value(QLatin1String("confirmNumbers")));
    data.restrictedNumbers = strings(root.value(QLatin1String("restrictedNumbers")));
    data.fullNumbers = strings(root.value(QLatin1String("fullNumbers")));
    for (const QJsonValue &v : root.value(QLatin1String("accounts")).toArray())
        data.accounts.append(readAccount(v.toObject()));
    const QJsonObject inbox = root.value(QLatin1String("phoneInbox")).toObject();
    // The object's keys become the keys of phoneInbox, each with its messages in file order. A
    // message without "toPhone" is read as true.
    for (auto it = inbox.begin(); it != inbox.end(); ++it) {
        QList<PhoneMessage> messages;
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject m = v.toObject();
            messages.append(
                {m.value(QLatin1String("toPhone")).toBool(true), str(m, "userid"), str(m, "time"), str(m, "text")});
        }
        data.phoneInbox.insert(it.key(), messages);
    }
    return data;
}

QByteArray toJson(const DevData &data)
{
    QJsonArray accounts;
    for (const Account &a : data.accounts)
        accounts.append(writeAccount(a));
    QJsonObject inbox;
    for (auto it = data.phoneInbox.begin(); it != data.phoneInbox.end(); ++it) {
        QJsonArray messages;
        for (const PhoneMessage &m : it.value())
            messages.append(QJsonObject{
                {u"toPhone"_s, m.toPhone}, {u"userid"_s, m.userid}, {u"time"_s, m.time}, {u"text"_s, m.text}});
        inbox.insert(it.key(), messages);
    }
    // QJsonObject keeps its keys sorted, so the order written here does not decide the order in
    // the output; the arrays do keep theirs.
    const QJsonObject root{{u"nextUserPort"_s, data.nextUserPort},
                           {u"nextVirtualNumber"_s, data.nextVirtualNumber},
                           {u"maxContacts"_s, data.maxContacts},
                           {u"confirmNumbers"_s, toArray(data.confirmNumbers)},
                           {u"restrictedNumbers"_s, toArray(data.restrictedNumbers)},
                           {u"fullNumbers"_s, toArray(data.fullNumbers)},
                           {u"accounts"_s, accounts},
                           {u"phoneInbox"_s, inbox}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace StoreFile

} // namespace devserver
