#include "client/shell/StartupUpdateCheck.h"

#include "common/Fields.h"
#include "common/Version.h"
#include "common/update/UpdateCheck.h"

StartupUpdateCheck::StartupUpdateCheck(QString updateHost, Launcher launch)
    : updateHost(std::move(updateHost))
    , launch(std::move(launch))
{
}

bool StartupUpdateCheck::run(const QStringList &arguments, const QString &exeDir)
{
    if (!arguments.isEmpty() && arguments.first() == u"/noau"_qs)
        return false;
    UpdateList = FetchManifestLines(updateHost);
    if (UpdateList.isEmpty())
        return false;
    if (!IsNewerVersion(ClientVersion, GetField(UpdateList.first(), 1)))
        return false;
    // Quoted, so an installation folder with a blank still works. Whether the
    // updater started is not looked at: the client ends either way.
    launch(u"\""_qs + exeDir + u"tarnwick\" "_qs + QString::fromLatin1(ClientVersion), 5);
    return true;
}
