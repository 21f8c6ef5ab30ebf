#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServerResponse>
#include <QString>

class QHttpServerRequest;

namespace devserver {

// Small helpers shared by the web host's pages (UTF-8 HTML, Korean).
namespace Html {

QString escape(const QString &text);

// A whole page with the common look around body (body is HTML).
QHttpServerResponse page(const QString &title, const QString &body,
                         QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);

// The query fields and, for a POST, the form fields of the body. Values are
// UTF-8 (what our own forms send); bytes that are not are read as code page 949,
// as the client puts its user id into addresses and bodies unescaped.
QHash<QString, QString> fields(const QHttpServerRequest &request);
// Adds the fields of "key=value&…" (percent-encoded, "+" for a space), read
// as fields() reads them; a later field of the same key wins.
void addFormFields(QHash<QString, QString> &out, const QByteArray &encoded);

// Percent-encoded UTF-8 for a query value in a link.
QString queryValue(const QString &text);

} // namespace Html

} // namespace devserver
