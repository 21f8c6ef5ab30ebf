/*
 * Runs the publishing tool: parses the words, then either makes a key pair or signs a manifest.
 * Failures travel as exceptions to main, which turns them into a message on stderr and an exit
 * code, so stdout carries just the public key line or the manifest.
 */
#include "common/update/UpdateSignature.h"
#include "tools/tarnwick-publish/ManifestBuilder.h"
#include "tools/tarnwick-publish/PublishOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <stdexcept>

namespace {

void makeKey(const QString &keyFile)
{
    const UpdateSignature::KeyPair pair = UpdateSignature::makeKeyPair();
    // Comes before the printing, so an exception here leaves no public key on show whose secret
    // key was not kept.
    UpdateSignature::writeSecretKeyFile(keyFile, pair.secretKey);
    std::printf("UpdatePublicKey=%s\n", pair.publicKey.toHex().constData());
}

void sign(const PublishOptions &options)
{
    // Secret keys come from files only, never from the command line.
    QList<QByteArray> secretKeys;
    for (const QString &keyFile : options.keyFiles)
        secretKeys.append(UpdateSignature::readSecretKeyFile(keyFile));
    const QByteArray manifest = BuildSignedManifest(options.release, options.archives, secretKeys);
    if (options.output.isEmpty()) {
        std::fwrite(manifest.constData(), 1, static_cast<size_t>(manifest.size()), stdout);
        return;
    }
    // The bytes go to a temporary file that commit renames into place, so a failed write leaves an
    // earlier manifest as it was.
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size() || !file.commit())
        throw std::runtime_error("cannot write " + options.output.toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        const PublishOptions options = PublishOptions::parse(app.arguments().mid(1), QDateTime::currentDateTimeUtc());
        if (options.command == PublishOptions::Command::MakeKey)
            makeKey(options.keyFiles.first());
        else
            sign(options);
        return 0;
    } catch (const std::invalid_argument &error) {
        // This handler has to stand before the one for std::exception, a base class that would
        // otherwise catch these too and give 1 without the usage text.
        std::fprintf(stderr, "tarnwick-publish: %s\n%s", error.what(),
                     PublishOptions::usage().toLocal8Bit().constData());
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarnwick-publish: %s\n", error.what());
        return 1;
    }
}
