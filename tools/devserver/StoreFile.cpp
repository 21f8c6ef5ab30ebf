#include "StoreFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace devserver {

namespace {

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

int num(const QJsonObject &o, const char *key, int fallback = 0)
{
    return o.value(QLatin1String(key)).toInt(fallback);
}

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
        a.contacts.append({num(c, "group"), str(c, "nickname"), str(c, "phone"),
                           str(c, "virtualNumber"), str(c, "userPort"), num(c, "flag")});
    }
    for (const QJsonValue &v : o.value(QLatin1String("reservedSends")).toArray()) {
        const QJsonObject r = v.toObject();
        a.reserved.append({str(r, "sender"), strings(r.value(QLatin1String("recipients"))),
                           str(r, "time"), str(r, "text"), str(r, "sentAt")});
    }
    return a;
}

QJsonObject writeAccount(const Account &a)
{
    QJsonArray groups;
    for (const GroupRecord &g : a.groups)
        groups.append(QJsonObject{{QStringLiteral("number"), g.number}, {QStringLiteral("name"), g.name}});
    QJsonArray contacts;
    for (const ContactRecord &c : a.contacts)
        contacts.append(QJsonObject{{QStringLiteral("group"), c.group},
                                    {QStringLiteral("nickname"), c.nickname},
                                    {QStringLiteral("phone"), c.phone},
                                    {QStringLiteral("virtualNumber"), c.virtualNumber},
                                    {QStringLiteral("userPort"), c.userPort},
                                    {QStringLiteral("flag"), c.flag}});
    QJsonArray reserved;
    for (const ReservedSend &r : a.reserved)
        reserved.append(QJsonObject{{QStringLiteral("sender"), r.sender},
                                    {QStringLiteral("recipients"), toArray(r.recipients)},
                                    {QStringLiteral("time"), r.time},
                                    {QStringLiteral("text"), r.text},
                                    {QStringLiteral("sentAt"), r.sentAt}});
    return QJsonObject{{QStringLiteral("userid"), a.userid},
                       {QStringLiteral("passwordHash"), a.passwordHash},
                       {QStringLiteral("phone"), a.phone},
                       {QStringLiteral("recharge"), a.recharge},
                       {QStringLiteral("groups"), groups},
                       {QStringLiteral("contacts"), contacts},
                       {QStringLiteral("reservedSends"), reserved}};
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
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("not a valid data file: " + path.toStdString() + ": "
                                 + error.errorString().toStdString());
    const QJsonObject root = doc.object();
    DevData data;
    data.nextUserPort = num(root, "nextUserPort", data.nextUserPort);
    data.nextVirtualNumber = num(root, "nextVirtualNumber", data.nextVirtualNumber);
    data.maxContacts = num(root, "maxContacts", data.maxContacts);
    data.confirmNumbers = strings(root.value(QLatin1String("confirmNumbers")));
    data.restrictedNumbers = strings(root.value(QLatin1String("restrictedNumbers")));
    data.fullNumbers = strings(root.value(QLatin1String("fullNumbers")));
    for (const QJsonValue &v : root.value(QLatin1String("accounts")).toArray())
        data.accounts.append(readAccount(v.toObject()));
    const QJsonObject inbox = root.value(QLatin1String("phoneInbox")).toObject();
    for (auto it = inbox.begin(); it != inbox.end(); ++it) {
        QList<PhoneMessage> messages;
        for (const QJsonValue &v : it.value().toArray()) {
            const QJsonObject m = v.toObject();
            messages.append({m.value(QLatin1String("toPhone")).toBool(true), str(m, "userid"),
                             str(m, "time"), str(m, "text")});
        }
        data.phoneInbox.insert(it.key(), messages);
    }
    return data;
}

bool save(const QString &path, const DevData &data)
{
    QJsonArray accounts;
    for (const Account &a : data.accounts)
        accounts.append(writeAccount(a));
    QJsonObject inbox;
    for (auto it = data.phoneInbox.begin(); it != data.phoneInbox.end(); ++it) {
        QJsonArray messages;
        for (const PhoneMessage &m : it.value())
            messages.append(QJsonObject{{QStringLiteral("toPhone"), m.toPhone},
                                        {QStringLiteral("userid"), m.userid},
                                        {QStringLiteral("time"), m.time},
                                        {QStringLiteral("text"), m.text}});
        inbox.insert(it.key(), messages);
    }
    const QJsonObject root{{QStringLiteral("nextUserPort"), data.nextUserPort},
                           {QStringLiteral("nextVirtualNumber"), data.nextVirtualNumber},
                           {QStringLiteral("maxContacts"), data.maxContacts},
                           {QStringLiteral("confirmNumbers"), toArray(data.confirmNumbers)},
                           {QStringLiteral("restrictedNumbers"), toArray(data.restrictedNumbers)},
                           {QStringLiteral("fullNumbers"), toArray(data.fullNumbers)},
                           {QStringLiteral("accounts"), accounts},
                           {QStringLiteral("phoneInbox"), inbox}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace StoreFile

} // namespace devserver
