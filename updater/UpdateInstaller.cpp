#include "updater/UpdateInstaller.h"

#include "common/Cp949.h"
#include "common/update/Sha256.h"
#include "updater/ZipExtractor.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint16_t normalShowState = 5;

bool fileDigestMatches(const QString &path, const FileLine &line)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Sha256 hash;
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), n));
    }
    return line.digestMatches(hash.result());
}

} // namespace

UpdateInstaller::UpdateInstaller(QString appDir, ProgramLauncher launcher)
    : m_appDir(std::move(appDir))
    , m_launcher(std::move(launcher))
{
}

QString UpdateInstaller::downloadDir() const
{
    return m_appDir + u"Update/"_s;
}

QString UpdateInstaller::archivePath(const FileLine &line) const
{
    return downloadDir() + line.archiveName();
}

bool UpdateInstaller::install(const FileLine &line) const
{
    const QString archive = archivePath(line);
    if (!line.namesAcceptable() || !fileDigestMatches(archive, line))
        return false;
    const bool selfUpdate = line.ArchiveName.toLower() == "tarnwick._ex";
    if (selfUpdate)
        moveUpdaterAside();
    const QString target = line.targetDir(m_appDir);
    const bool extracted = ExtractZip(archive, target);
    // Without an updater in place every later start would end at once.
    if (selfUpdate && !QFileInfo::exists(updaterPath()))
        QFile::rename(m_appDir + u"tarnwick.~"_s, updaterPath());
    // The command runs whatever the extraction gave, as a failed one leaves
    // the earlier files in place.
    if (!line.RunAfter.isEmpty()) {
        // The target folder is quoted so a blank in it does not split the
        // program path; the command itself is appended unchanged. What is
        // started is checked as it will be split, not field by field.
        const QString command = u"\""_s + target + u"\""_s + Cp949::decodeLenient(line.RunAfter);
        if (!IsProgramInside(command, target))
            return false;
        m_launcher(command, normalShowState);
    }
    return extracted;
}

QString UpdateInstaller::updaterPath() const
{
    return m_appDir + u"tarnwick"_s;
}

// The running updater keeps running from the moved file; the archive may put
// a new one in its place.
void UpdateInstaller::moveUpdaterAside() const
{
    QFile::remove(m_appDir + u"tarnwick.~"_s);
    QFile::rename(updaterPath(), m_appDir + u"tarnwick.~"_s);
}
