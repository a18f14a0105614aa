// Holds the update lock for the tests, as another running instance would:
// prints "LOCKED" once it holds it and keeps it until standard input closes
// or the process is killed.
#include "PackageUpdateLock.h"

#include <cstdio>

int main()
{
    if (!PackageUpdateLock::tryLock()) {
        std::puts("BUSY");
        return 1;
    }
    std::puts("LOCKED");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    PackageUpdateLock::unlock();
    return 0;
}
