/*
 * Finds the sound module's two entry points by name and wraps the raw objects they return in
 * owning pointers.
 */
#include "client/sound/SoundBackend.h"

#include "common/ProgramFiles.h"

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using BackendEntry = SoundBackend *(*)(QObject *, std::function<void(const QString &)>);
using FetchEntry = ToneFetch *(*)();

// Shared by both loads and read at each resolve, so a change affects only later loads.
QString moduleDirectory;

// The module stays loaded once resolved: its objects live until the program ends.
QFunctionPointer resolve(const char *symbol)
{
    QString error;
    const QFunctionPointer entry = ProgramFiles::resolveModule(moduleDirectory, u"brastovel-sound"_s, symbol, error);
    if (!entry)
        throw std::runtime_error(
            u"소리 모듈 brastovel-sound를 불러올 수 없습니다. Brastovel을 다시 설치하십시오. (%1)"_s.arg(error)
                .toStdString());
    return entry;
}

} // namespace

void SoundBackend::setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

std::unique_ptr<SoundBackend> SoundBackend::load(QObject *parent, std::function<void(const QString &)> failed)
{
    // The cast is unchecked: BackendEntry must match the exported function's signature exactly,
    // and the same holds for FetchEntry below. The error text thrown by resolve is UTF-8, which
    // the player decodes as such.
    const auto entry = reinterpret_cast<BackendEntry>(resolve("brastovel_sound_backend"));
    return std::unique_ptr<SoundBackend>(entry(parent, std::move(failed)));
}

std::unique_ptr<ToneFetch> ToneFetch::load()
{
    const auto entry = reinterpret_cast<FetchEntry>(resolve("brastovel_tone_fetch"));
    return std::unique_ptr<ToneFetch>(entry());
}
