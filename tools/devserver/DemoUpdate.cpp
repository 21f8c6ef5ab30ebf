#include "DemoUpdate.h"

#include "common/update/UpdateSignature.h"
#include "tools/tarnwick-publish/ManifestBuilder.h"
#include "tools/tarnwick-publish/ZipBuilder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace devserver {

namespace DemoUpdate {

const QString version = u"1.0.1.3"_s;
const QString notesArchive = u"update-notes.zip"_s;
const QString updaterArchive = u"tarnwick._ex"_s;

namespace {

// The development key is not secret; it is built into the stand-in only.
const QString devKeyResource = u":/devserver/tarnwick-dev-signing.key"_s;

const QByteArray notes =
    QByteArrayLiteral("Brastovel 1.0.1.3\n"
                      "\n"
                      "로컬 대역 서버의 시험용 업데이트입니다.\n"
                      "A demo update offered by brastovel-devserver --offer-update: this file and\n"
                      "a fresh copy of the updater are all it installs.\n");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeArchive(const QString &path, const ZipBuilder &archive)
{
    if (!archive.write(path))
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

void write(const QString &folder, const QString &updaterProgram)
{
    const QDir dir(folder);
    const QString notesPath = dir.filePath(notesArchive);
    const QString updaterPath = dir.filePath(updaterArchive);
    writeArchive(notesPath, ZipBuilder().add("UPDATE-NOTES.txt", notes));
    writeArchive(updaterPath, ZipBuilder().add("tarnwick", readFile(updaterProgram), 0755));

    // Numbered and dated as tarnwick-publish does by default.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const UpdateTrust::Release release{version.toLatin1(),
                                       UpdateTrust::product(),
                                       UpdateTrust::platform(),
                                       now.toSecsSinceEpoch(),
                                       now.addDays(UpdateTrust::defaultExpiryDays),
                                       std::nullopt};
    const QByteArray manifest =
        BuildSignedManifest(release, {{notesPath, QString(), QString()}, {updaterPath, QString(), QString()}},
                            {UpdateSignature::readSecretKeyFile(devKeyResource)});
    const QString manifestPath = dir.filePath(u"filelist.txt"_s);
    QSaveFile out(manifestPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(manifest) != manifest.size() || !out.commit())
        throw std::runtime_error("cannot write " + manifestPath.toStdString());
}

bool isDemoManifest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    return lines.size() > 1 && lines[0].startsWith(version.toLatin1() + ',')
           && lines[1].startsWith(notesArchive.toLatin1() + ',');
}

} // namespace DemoUpdate

} // namespace devserver
