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
    UpdateSignature::writeSecretKeyFile(keyFile, pair.secretKey);
    std::printf("UpdatePublicKey=%s\n", pair.publicKey.toHex().constData());
}

void sign(const PublishOptions &options)
{
    // The secret key comes from a file only, never from the command line.
    const QByteArray secretKey = UpdateSignature::readSecretKeyFile(options.keyFile);
    const QByteArray manifest = BuildSignedManifest(options.version, options.archives, secretKey);
    if (options.output.isEmpty()) {
        std::fwrite(manifest.constData(), 1, static_cast<size_t>(manifest.size()), stdout);
        return;
    }
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size() || !file.commit())
        throw std::runtime_error("cannot write " + options.output.toStdString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        const PublishOptions options = PublishOptions::parse(app.arguments().mid(1));
        if (options.command == PublishOptions::Command::MakeKey)
            makeKey(options.keyFile);
        else
            sign(options);
        return 0;
    } catch (const std::invalid_argument &error) {
        std::fprintf(stderr, "tarnwick-publish: %s\n%s", error.what(),
                     PublishOptions::usage().toLocal8Bit().constData());
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarnwick-publish: %s\n", error.what());
        return 1;
    }
}
