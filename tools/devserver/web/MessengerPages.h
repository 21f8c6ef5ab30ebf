#pragma once

#include <QHttpServerResponse>

class QHttpServer;
class QHttpServerRequest;

namespace devserver {

// The home page, help, emoticons and ring tones. The emoticon and ring-tone
// pages hand their choice back to the client through "brastovel:" links:
//   brastovel:text?port=<port>&text=<text>   text for the input box of <port>
//   brastovel:sound?file=<file name>          a ring tone under /bell/
// (values percent-encoded UTF-8).
class MessengerPages
{
public:
    // The home page links the phone simulator when it is served.
    explicit MessengerPages(bool phoneSimulator);
    void addRoutes(QHttpServer &server);

private:
    QHttpServerResponse home() const;
    static QHttpServerResponse help(const QHttpServerRequest &request);
    static QHttpServerResponse emoticons(const QHttpServerRequest &request);
    static QHttpServerResponse ringTones(const QHttpServerRequest &request);
    static QHttpServerResponse bell(const QString &name, const QHttpServerRequest &request);

    bool m_phoneSimulator;
};

} // namespace devserver
