#include "client/web/WebLinks.h"

#include "client/web/WebModule.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace WebLinks {

namespace {

int defaultPort(const QUrl &url)
{
    return url.scheme() == u"https"_s ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host()
           && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

} // namespace

std::optional<CopyData::Frame> frameFor(const QUrl &link, const QUrl &origin, const QString &webHost)
{
    if (!isBrastovelLink(link) || !sameOrigin(origin, QUrl(webHost)))
        return std::nullopt;
    const QUrlQuery query(link);
    // A page may hand over decomposed Hangul (as a Mac writes it); the code
    // page holds its syllables.
    const auto value = [&query](const QString &key) {
        return query.queryItemValue(key, QUrl::FullyDecoded).normalized(QString::NormalizationForm_C);
    };
    try {
        if (link.path() == u"text"_s && query.hasQueryItem(u"port"_s)) {
            const QString port = value(u"port"_s);
            const QString text = value(u"text"_s);
            return CopyData::Frame{CopyData::webText, Cp949::encode(QString(port + u':' + text))};
        }
        if (link.path() == u"sound"_s && query.hasQueryItem(u"file"_s))
            return CopyData::Frame{CopyData::ringTone, Cp949::encode(value(u"file"_s))};
    } catch (const ConversionError &) {
        // A value without a code page 949 form: nothing the client could show.
    }
    return std::nullopt;
}

} // namespace WebLinks
