#include "client/history/HistoryStore.h"

#include "common/ProgramFiles.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

using Entry = HistoryStore *(*)(const QString &path);

QString moduleDirectory;

// Stands in for the database when its module cannot be loaded: every call
// fails, and the user hears once what to do, like any other history failure.
class UnavailableHistoryStore final : public HistoryStore
{
public:
    UnavailableHistoryStore(QString path, QString notice)
        : m_path(std::move(path))
        , m_notice(std::move(notice))
    {
    }

    bool open(const QDateTime &) override { return false; }
    bool isOpen() const override { return false; }
    const QString &path() const override { return m_path; }
    bool add(const HistoryEntry &) override { return false; }
    QList<HistoryEntry> recent(const QByteArray &, const QByteArray &, int) override { return {}; }
    QList<HistoryEntry> following(const QByteArray &, const QByteArray &, qint64, int) override { return {}; }
    QList<HistoryEntry> conversation(const QByteArray &, const QByteArray &) override { return {}; }
    QList<QByteArray> contacts(const QByteArray &) override { return {}; }
    bool hasEntries(const QByteArray &, const QByteArray &) override { return false; }
    bool removeConversation(const QByteArray &, const QByteArray &) override { return false; }
    QList<HistoryEntry> search(const QByteArray &, const QString &, int) override { return {}; }
    // -1 and not 0, which would read as a prune that found nothing to remove.
    int prune(const QDateTime &) override { return -1; }
    // Having failed from the start makes ConversationHistory::store() yield null, so no entries
    // are sent here.
    bool failed() const override { return true; }

    std::optional<QString> takeFailureNotice() override
    {
        if (m_noticeTaken)
            return std::nullopt;
        m_noticeTaken = true;
        return m_notice;
    }

private:
    QString m_path;
    QString m_notice;
    bool m_noticeTaken = false;
};

} // namespace

QString HistoryStore::defaultPath()
{
    // Without XDG_DATA_HOME this is ~/.local/share/Brastovel/history.sqlite on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Brastovel/history.sqlite"_s;
}

void HistoryStore::setModuleDirectory(const QString &directory)
{
    moduleDirectory = directory;
}

std::unique_ptr<HistoryStore> HistoryStore::load(const QString &path)
{
    QString error;
    // The cast is unchecked: Entry has to match the signature of brastovel_history_store in
    // HistoryModule.cpp. That function returns an object made with new, which the unique_ptr takes
    // over.
    if (const auto entry = reinterpret_cast<Entry>(
            ProgramFiles::resolveModule(moduleDirectory, u"brastovel-history"_s, "brastovel_history_store", error)))
        return std::unique_ptr<HistoryStore>(entry(path));
    return std::make_unique<UnavailableHistoryStore>(
        path, u"대화 기록 모듈 brastovel-history를 불러올 수 없습니다. 대화는 계속할 수 있지만 기록은 남지 "
              "않습니다. Brastovel을 다시 설치하십시오. (%1)"_s.arg(error));
}
