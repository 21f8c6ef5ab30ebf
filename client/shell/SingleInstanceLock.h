#pragma once

#include <QLockFile>
#include <QString>

// The lock "Brastovel Running" in the user's runtime folder: held by the one
// running client until its process ends. A lock left by a dead process is
// taken over.
class SingleInstanceLock
{
public:
    SingleInstanceLock();
    // False when another client holds it.
    bool tryLock();

private:
    QLockFile m_lock;
};
