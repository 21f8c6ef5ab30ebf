#include "common/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace Translations {

QStringList installKorean(const QStringList &modules, const QString &directory)
{
    const QString folder = directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    QStringList installed;
    for (const QString &module : modules) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(korean, module, u"_"_s, folder) && QCoreApplication::installTranslator(translator))
            installed.append(module);
        else
            delete translator;
    }
    return installed;
}

} // namespace Translations
