#include "client/shell/StartupUpdateCheck.h"

#include "common/ConversionError.h"
#include "common/Fields.h"
#include "common/Version.h"
#include "common/update/ManifestFetch.h"
#include "common/update/UpdateHost.h"
#include "common/update/UpdateTrust.h"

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

StartupUpdateCheck::StartupUpdateCheck(QString updateHost, QByteArray publicKeyHex, Launcher launch,
                                       std::chrono::milliseconds stallLimit, std::chrono::milliseconds deadline)
    : m_updateHost(std::move(updateHost))
    , m_publicKeyHex(std::move(publicKeyHex))
    , m_launch(std::move(launch))
    , m_stallLimit(stallLimit)
    , m_deadline(deadline)
{
}

bool StartupUpdateCheck::run(const QStringList &arguments, const QString &exeDir)
{
    if (skippedBy(arguments))
        return false;
    UpdateTrust::State state = UpdateTrust::State::load(exeDir);
    // An installation that has never accepted a manifest gives its first one
    // as long as a manifest stays current, so a host frozen from the start is
    // noticed too.
    if (!state.expires.isValid()) {
        state.expires = QDateTime::currentDateTimeUtc().addDays(UpdateTrust::defaultExpiryDays);
        state.save(exeDir);
    }
    bool accepted = false;
    // Once per start, whatever else went wrong: no current manifest has been
    // seen since the last accepted one expired.
    const auto withStaleNotice = [&](const QString &text) {
        if (accepted || !state.stale(QDateTime::currentDateTimeUtc()))
            return text;
        const QString stale =
            u"업데이트 서버에서 마지막으로 받은 업데이트 정보가 %1에 만료된 뒤로 업데이트를 확인하지 못했습니다. "
            u"업데이트 서버나 인터넷 연결을 확인하십시오."_s.arg(UpdateTrust::shownTime(state.expires));
        return text.isEmpty() ? stale : text + u'\n' + stale;
    };
    try {
        if (offer(exeDir, state, accepted))
            return true;
    } catch (const UpdateFetchError &error) {
        throw UpdateFetchError(withStaleNotice(QString::fromUtf8(error.what())).toStdString());
    }
    if (const QString notice = withStaleNotice(QString()); !notice.isEmpty())
        throw UpdateFetchError(notice.toStdString());
    return false;
}

// True when the updater was started for a newer version; accepted tells
// whether the manifest was.
bool StartupUpdateCheck::offer(const QString &exeDir, UpdateTrust::State state, bool &accepted)
{
    UpdateList = ManifestFetch::lines(m_updateHost, m_stallLimit, m_deadline);
    if (UpdateList.isEmpty())
        return false;
    const QByteArray installed = state.installedVersion(ClientVersion);
    const QByteArray newest = GetField(UpdateList.first(), 1);
    // A version that cannot be compared, with the installed one or the one
    // accepted before, is reported with where it came from.
    const auto readingVersion = [&](const auto &compare) {
        try {
            return compare();
        } catch (const ConversionError &error) {
            throw ConversionError(
                u"업데이트 서버 %1의 업데이트 정보에서 버전 \"%2\"을(를) 읽을 수 없어 업데이트 확인을 건너뜁니다. "
                u"업데이트 서버 관리자에게 알려 주십시오. (%3)"_s
                    .arg(m_updateHost, QString::fromLatin1(newest), QString::fromUtf8(error.what()))
                    .toStdString());
        }
    };
    const auto isNewer = [&] { return readingVersion([&] { return IsNewerVersion(installed, newest); }); };
    const auto refused = [&](const QString &reason) {
        return UpdateFetchError(u"업데이트 서버 %1의 업데이트 정보를 받아들일 수 없어 업데이트를 확인하지 못했습니다: "
                                u"%2. 지금 버전 %3(으)로 계속 실행합니다. 계속되면 업데이트 서버 관리자에게 알려 "
                                u"주십시오."_s.arg(m_updateHost, reason, QString::fromLatin1(installed))
                                    .toStdString());
    };
    const UpdateTrust::Verdict verdict = readingVersion(
        [&] { return UpdateTrust::evaluate(UpdateList, state, m_publicKeyHex, QDateTime::currentDateTimeUtc()); });
    if (verdict.outcome == UpdateTrust::Outcome::NotAuthentic) {
        // Unsigned lines that offer nothing are no news; one that offers a
        // version is refused aloud.
        if (isNewer())
            throw refused(verdict.reason);
        return false;
    }
    if (verdict.outcome != UpdateTrust::Outcome::Accepted)
        throw refused(verdict.reason);
    // Kept where the updater keeps it; a folder the client cannot write to
    // cannot be updated either, which the check says below when it matters.
    accepted = true;
    state.accept(*verdict.release);
    state.save(exeDir);
    if (!isNewer())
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
