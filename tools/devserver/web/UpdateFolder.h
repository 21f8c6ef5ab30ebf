#pragma once

#include <QHttpServerResponse>
#include <QString>

class QHttpServer;

namespace devserver {

// The update host: the manifest and the archives under "/brastovel/", served
// as they lie in one folder.
class UpdateFolder
{
public:
    explicit UpdateFolder(QString folder);
    void addRoutes(QHttpServer &server);

private:
    QHttpServerResponse file(const QString &name) const;

    QString m_folder;
};

} // namespace devserver
