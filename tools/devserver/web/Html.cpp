/*
 * Reads form fields out of requests and wraps HTML bodies in a shared page frame. fields() feeds
 * the query, then a POST body, through addFormFields(), which cuts the raw bytes at "&" and "="
 * before decodeValue() undoes the escapes. In the other direction, escape() prepares text for HTML
 * and queryValue() prepares it for a link.
 */
#include "Html.h"

#include "common/Cp949.h"

#include <QHttpServerRequest>
#include <QStringDecoder>
#include <QUrl>

namespace devserver {

namespace {

QString decodeValue(QByteArray encoded)
{
    // The plus signs go first, so that an escaped "%2B" still decodes to a real plus afterwards.
    encoded.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    // Stateless makes a sequence cut off at the end count as an error, which sends the bytes to
    // the code page 949 reading.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? Cp949::decodeLenient(bytes) : text;
}

} // namespace

namespace Html {

void addFormFields(QHash<QString, QString> &out, const QByteArray &encoded)
{
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        out.insert(decodeValue(key), decodeValue(value));
    }
}

QString escape(const QString &text)
{
    return text.toHtmlEscaped();
}

QHttpServerResponse page(const QString &title, const QString &body, QHttpServerResponse::StatusCode status)
{
    // Both values go in with one arg() call, so a "%1" inside body is not taken for a placeholder.
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
                       "<title>%1</title><style>"
                       "body{font-family:'NanumGothic','Gulim',sans-serif;font-size:13px;margin:16px;color:#222}"
                       "h1{font-size:18px;color:#2a5db0;border-bottom:2px solid #2a5db0;padding-bottom:4px}"
                       "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px 8px}"
                       "th{background:#e8f0fb}.msg{color:#b02a2a;font-weight:bold}.ok{color:#2a7b2a;font-weight:bold}"
                       "</style></head><body><h1>%1</h1>\n%2\n</body></html>\n")
            .arg(escape(title), body);
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), html.toUtf8(), status);
}

QHash<QString, QString> fields(const QHttpServerRequest &request)
{
    QHash<QString, QString> out;
    // The query stays encoded here, so a "%26" inside a value does not split the pair.
    addFormFields(out, request.url().query(QUrl::FullyEncoded).toLatin1());
    if (request.method() == QHttpServerRequest::Method::Post)
        addFormFields(out, request.body());
    return out;
}

QString queryValue(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace Html

} // namespace devserver
