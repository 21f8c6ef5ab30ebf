#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The web host's pages the client opens. User ids and ports are sent as their
// code page 949 bytes, percent-encoded, so that an id holding "&", "#", "+"
// or a blank cannot change the request.
namespace WebAddresses {

QUrl help(const QString &webHost, const QByteArray &userid);
QUrl emoticons(const QString &webHost, const QByteArray &userid, const QByteArray &port);
QUrl ringTones(const QString &webHost, const QByteArray &userid);
QUrl reservedSends(const QString &webHost, const QByteArray &userid);
QUrl recharge(const QString &webHost);
QByteArray rechargeBody(const QByteArray &userid);
// A ring tone by file name; the name stays one path segment under /bell/.
QUrl bell(const QString &webHost, const QString &fileName);

} // namespace WebAddresses
