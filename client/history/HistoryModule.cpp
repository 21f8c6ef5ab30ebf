// The database side of the conversation history, loaded when it is first opened.
#include "client/history/SqliteHistoryStore.h"

extern "C" Q_DECL_EXPORT HistoryStore *brastovel_history_store(const QString &path)
{
    return new SqliteHistoryStore(path);
}
