#include "client/shell/StartupUpdateCheck.h"

#include "common/ConversionError.h"
#include "common/Fields.h"
#include "common/Version.h"
#include "common/update/ManifestFetch.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString reinstall = u"Brastovel을 다시 설치하면 업데이트할 수 있습니다."_s;

// The updater is there, so only the folder stands in the way; else it must come back.
QString installAdvice(const QString &exeDir)
{
    const QFileInfo updater(exeDir + u"tarnwick"_s);
    if (updater.isFile() && updater.isExecutable())
        return u"설치 폴더에 쓸 수 있는 사용자로 Brastovel을 실행하거나 관리자에게 새 버전 설치를 부탁하십시오."_s;
    return reinstall;
}

// What is offered, why it cannot be installed, that the client runs on, what to do.
QString notInstallable(const QString &offered, const QString &reason, const QString &advice)
{
    return u"새 버전 %1이(가) 나왔지만 여기에는 설치할 수 없습니다: %2. 지금 버전 %3(으)로 계속 실행합니다. %4"_s.arg(
        offered, reason, QString::fromLatin1(ClientVersion), advice);
}

} // namespace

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
    UpdateList = ManifestFetch::lines(m_updateHost, m_stallLimit, m_deadline);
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
    const QString offered = QString::fromLatin1(newest);
    // Ending for an update that cannot happen here would end the client at
    // every start; it runs on and says why instead.
    if (const std::optional<QString> problem = installProblem(exeDir))
        throw UpdateNotInstallable(notInstallable(offered, *problem, installAdvice(exeDir)).toStdString());
    // Quoted, so an installation folder with a blank still works.
    const std::uint32_t failed = m_launch(u"\""_s + exeDir + u"tarnwick\" "_s + QString::fromLatin1(ClientVersion), 5);
    if (failed != 0)
        throw UpdateNotInstallable(
            notInstallable(offered,
                           u"업데이트 프로그램 %1을(를) 시작하지 못했습니다(오류 번호 %2)"_s.arg(
                               QDir::toNativeSeparators(exeDir + u"tarnwick"_s), QString::number(failed)),
                           reinstall)
                .toStdString());
    return true;
}

std::optional<QString> StartupUpdateCheck::installProblem(const QString &exeDir)
{
    const QFileInfo updater(exeDir + u"tarnwick"_s);
    if (!updater.isFile())
        return u"업데이트 프로그램 %1이(가) 없습니다"_s.arg(QDir::toNativeSeparators(updater.filePath()));
    if (!updater.isExecutable())
        return u"업데이트 프로그램 %1을(를) 실행할 권한이 없습니다"_s.arg(QDir::toNativeSeparators(updater.filePath()));
    // The updater replaces files here, itself included.
    if (!QFileInfo(exeDir).isWritable())
        return u"설치 폴더 %1에 쓸 권한이 없습니다"_s.arg(QDir::toNativeSeparators(exeDir));
    return std::nullopt;
}

bool StartupUpdateCheck::skippedBy(const QStringList &arguments)
{
    return !arguments.isEmpty() && arguments.first() == u"/noau"_s;
}
