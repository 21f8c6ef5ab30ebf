/*
 * Composes the web host's page addresses and one form body from a host text, fixed paths and
 * percent-encoded values.
 */
#include "client/web/WebAddresses.h"

namespace WebAddresses {

namespace {

QUrl page(const QString &webHost, const QByteArray &pathAndQuery)
{
    // Strict parsing repairs nothing: a malformed address yields an invalid QUrl, so values must
    // be encoded beforehand.
    return QUrl::fromEncoded(webHost.toUtf8() + pathAndQuery, QUrl::StrictMode);
}

QByteArray encoded(const QByteArray &bytes)
{
    // Works on the bytes as given, whatever their character set: B0 A1 becomes %B0%A1, and &
    // becomes %26 instead of starting a new field.
    return bytes.toPercentEncoding();
}

} // namespace

QUrl help(const QString &webHost, const QByteArray &userid)
{
    return page(webHost, "/messenger/znewhelp.asp?uid=" + encoded(userid));
}

QUrl emoticons(const QString &webHost, const QByteArray &userid, const QByteArray &port)
{
    return page(webHost, "/messenger/zimo_msg.asp?usid=" + encoded(userid) + "&port=" + encoded(port));
}

QUrl ringTones(const QString &webHost, const QByteArray &userid)
{
    return page(webHost, "/messenger/zoption_msg.asp?usid=" + encoded(userid));
}

QUrl reservedSends(const QString &webHost, const QByteArray &userid)
{
    return page(webHost, "/messenger/zpreen_msg.asp?usid=" + encoded(userid));
}

QUrl recharge(const QString &webHost)
{
    return page(webHost, "/zaddpay.asp");
}

QByteArray rechargeBody(const QByteArray &userid)
{
    return "UserID=" + encoded(userid) + "&Action=Log-in";
}

QUrl bell(const QString &webHost, const QString &fileName)
{
    return page(webHost, "/bell/" + QUrl::toPercentEncoding(fileName));
}

} // namespace WebAddresses
