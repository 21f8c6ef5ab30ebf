/*
 * Maps a name under "/brastovel/" to one file directly in the given folder and sends its bytes
 * unchanged, read anew at each request.
 */
#include "UpdateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>

#include <utility>

using namespace Qt::StringLiterals;

namespace devserver {

UpdateFolder::UpdateFolder(QString folder)
    : m_folder(std::move(folder))
{
}

void UpdateFolder::addRoutes(QHttpServer &server)
{
    server.route(u"/brastovel/<arg>"_s, [this](const QString &name) { return file(name); });
}

QHttpServerResponse UpdateFolder::file(const QString &name) const
{
    // Only plain names of files lying directly in the folder.
    const bool plain = !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
                       && !name.contains(QLatin1Char('\\'));
    // This only joins the path. The disk is not touched until the name has passed the check, which
    // turns down ".." and names with a slash or backslash.
    QFile file(QDir(m_folder).filePath(name));
    // A bad name, a directory, a missing file and one that cannot be opened get the same 404.
    if (!plain || !QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    const QByteArray type = name.endsWith(QLatin1String(".txt")) ? QByteArrayLiteral("text/plain")
                                                                 : QByteArrayLiteral("application/octet-stream");
    return QHttpServerResponse(type, file.readAll());
}

} // namespace devserver
