#include "PackageUpdateLock.h"

#include <QSharedMemory>

const char PackageUpdateLock::Key[] = "FD723DBE-49CA-43A5-A751-B480DD1760B6";

namespace {

QSharedMemory &segment()
{
    static QSharedMemory instance(QString::fromLatin1(PackageUpdateLock::Key));
    return instance;
}

} // namespace

bool PackageUpdateLock::tryLock()
{
    QSharedMemory &lock = segment();
    if (lock.isAttached())
        return false;
    if (lock.create(1))
        return true;
    if (lock.error() != QSharedMemory::AlreadyExists)
        return false;
    // A process that died holding the lock leaves its segment behind on
    // Unix; detaching the last attachment removes it. A live holder stays.
    {
        QSharedMemory probe(QString::fromLatin1(Key));
        if (probe.attach())
            probe.detach();
    }
    return lock.create(1);
}

void PackageUpdateLock::unlock()
{
    if (segment().isAttached())
        segment().detach();
}

bool PackageUpdateLock::isLockedHere()
{
    return segment().isAttached();
}
