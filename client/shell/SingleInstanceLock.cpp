#include "client/shell/SingleInstanceLock.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

SingleInstanceLock::SingleInstanceLock()
    : m_lock(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/Brastovel Running"_s)
{
    // A running client keeps its lock however long it runs.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceLock::tryLock()
{
    return m_lock.tryLock(0);
}
