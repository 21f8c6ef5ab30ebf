#include "client/shell/StartupUpdateCheck.h"

#include "common/ConversionError.h"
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
    if (skippedBy(arguments))
        return false;
    UpdateList = FetchManifestLines(m_updateHost, m_stallLimit, m_deadline);
    if (UpdateList.isEmpty())
        return false;
    const QByteArray newest = GetField(UpdateList.first(), 1);
    bool newer = false;
    try {
        newer = IsNewerVersion(ClientVersion, newest);
    } catch (const ConversionError &error) {
        throw ConversionError(
            u"업데이트 서버 %1의 업데이트 정보에서 버전 \"%2\"을(를) 읽을 수 없어 업데이트 확인을 건너뜁니다. "
            u"업데이트 서버 관리자에게 알려 주십시오. (%3)"_s
                .arg(m_updateHost, QString::fromLatin1(newest), QString::fromUtf8(error.what()))
                .toStdString());
    }
    if (!newer)
        return false;
    // Quoted, so an installation folder with a blank still works. Whether the
    // updater started is not looked at: the client ends either way.
    m_launch(u"\""_s + exeDir + u"tarnwick\" "_s + QString::fromLatin1(ClientVersion), 5);
    return true;
}

bool StartupUpdateCheck::skippedBy(const QStringList &arguments)
{
    return !arguments.isEmpty() && arguments.first() == u"/noau"_s;
}
