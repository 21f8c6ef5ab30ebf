#include "client/sound/SoundBackend.h"

#include <QCoreApplication>
#include <QLibrary>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using Entry = SoundBackend *(*)(QObject *, std::function<void(const QString &)>);

QString moduleDirectory;

} // namespace

void SoundBackend::setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

std::unique_ptr<SoundBackend> SoundBackend::load(QObject *parent, std::function<void(const QString &)> failed)
{
    const QString directory = moduleDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : moduleDirectory;
    QLibrary library(directory + u"/brastovel-sound"_s);
    const auto entry = reinterpret_cast<Entry>(library.resolve("brastovel_sound_backend"));
    if (!entry)
        throw std::runtime_error(
            u"소리 모듈 brastovel-sound를 불러올 수 없습니다. Brastovel을 다시 설치하십시오. (%1)"_s
                .arg(library.errorString())
                .toStdString());
    return std::unique_ptr<SoundBackend>(entry(parent, std::move(failed)));
}
