#include "common/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// What Debian's qtbase catalogue leaves in English: the file dialog's type
// column, whose "Folder" Qt 6 asks for under a context the catalogue
// predates.
class QtBaseGaps final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const struct
        {
            const char *context;
            const char *source;
            QString korean;
        } gaps[] = {
            {"QAbstractFileIconProvider", "Folder", u"폴더"_s},
            {"QAbstractFileIconProvider", "File Folder", u"파일 폴더"_s},
            {"QAbstractFileIconProvider", "Drive", u"드라이브"_s},
            {"QAbstractFileIconProvider", "Shortcut", u"바로 가기"_s},
            {"QAbstractFileIconProvider", "Alias", u"별칭"_s},
            {"QAbstractFileIconProvider", "Unknown", u"알 수 없음"_s},
        };
        for (const auto &gap : gaps) {
            if (qstrcmp(context, gap.context) == 0 && qstrcmp(sourceText, gap.source) == 0)
                return gap.korean;
        }
        return QString();
    }
};

} // namespace

namespace Translations {

QStringList installKorean(const QStringList &modules, const QString &directory)
{
    // Installed before the catalogues, which are searched first: it only
    // answers where they have nothing.
    if (modules.contains(u"qtbase"_s))
        QCoreApplication::installTranslator(new QtBaseGaps(QCoreApplication::instance()));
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
