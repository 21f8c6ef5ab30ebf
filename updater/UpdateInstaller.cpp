#include "updater/UpdateInstaller.h"

#include "common/Cp949.h"
#include "updater/ZipExtractor.h"

#include <QCryptographicHash>
#include <QFile>
#include <utility>

namespace {

constexpr std::uint16_t normalShowState = 5;

bool fileDigestMatches(const QString &path, const FileLine &line)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    return line.digestHex.toLower() == hash.result().toHex();
}

} // namespace

UpdateInstaller::UpdateInstaller(QString appDir, ProgramLauncher launcher)
    : appDir_(std::move(appDir))
    , launcher_(std::move(launcher))
{
}

QString UpdateInstaller::downloadDir() const
{
    return appDir_ + u"Update/"_qs;
}

QString UpdateInstaller::archivePath(const FileLine &line) const
{
    return downloadDir() + line.archiveName();
}

void UpdateInstaller::install(const FileLine &line) const
{
    const QString archive = archivePath(line);
    if (!line.namesAcceptable() || !fileDigestMatches(archive, line))
        return;
    if (line.ArchiveName.toLower() == "tarnwick._ex")
        moveUpdaterAside();
    const QString target = line.targetDir(appDir_);
    ExtractZip(archive, target);
    if (!line.RunAfter.isEmpty()) {
        // The target folder is quoted so a blank in it does not split the
        // program path; the command itself is appended unchanged.
        launcher_(u"\""_qs + target + u"\""_qs + Cp949::decodeLenient(line.RunAfter), normalShowState);
    }
}

// The running updater keeps running from the moved file; the archive may put
// a new one in its place.
void UpdateInstaller::moveUpdaterAside() const
{
    QFile::remove(appDir_ + u"tarnwick.~"_qs);
    QFile::rename(appDir_ + u"tarnwick"_qs, appDir_ + u"tarnwick.~"_qs);
}
