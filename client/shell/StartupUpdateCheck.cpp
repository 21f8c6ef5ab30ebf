#include "client/shell/StartupUpdateCheck.h"

#include "common/Fields.h"
#include "common/Version.h"
#include "common/update/UpdateCheck.h"

using namespace Qt::StringLiterals;

StartupUpdateCheck::StartupUpdateCheck(QString updateHost, Launcher launch, std::chrono::milliseconds stallLimit,
                                       std::chrono::milliseconds deadline)
    : m_updateHost(std::move(updateHost))
    , m_launch(std::move(launch))
    , m_stallLimit(stallLimit)
    , m_deadline(deadline)
{
}

bool StartupUpdateCheck::run(const QStringList &arguments, const QString &exeDir)
{
    if (!arguments.isEmpty() && arguments.first() == u"/noau"_s)
        return false;
    UpdateList = FetchManifestLines(m_updateHost, m_stallLimit, m_deadline);
    if (UpdateList.isEmpty())
        return false;
    if (!IsNewerVersion(ClientVersion, GetField(UpdateList.first(), 1)))
        return false;
    // Quoted, so an installation folder with a blank still works. Whether the
    // updater started is not looked at: the client ends either way.
    m_launch(u"\""_s + exeDir + u"tarnwick\" "_s + QString::fromLatin1(ClientVersion), 5);
    return true;
}
