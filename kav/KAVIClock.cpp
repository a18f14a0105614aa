/*
 * Gives procedures a clock to wait on. This is the clock installed through setCurrent if there is
 * one, otherwise a single thread-sleeping clock created on first use.
 */
#include "KAVIClock.h"

#include <QThread>

namespace {

KAVThreadClock &threadClock()
{
    static KAVThreadClock clock;
    return clock;
}

KAVIClock *g_pCurrent = nullptr; // GUI thread only, like the procedures

} // namespace

KAVIClock &KAVIClock::current()
{
    return g_pCurrent ? *g_pCurrent : threadClock();
}

void KAVIClock::setCurrent(KAVIClock *pClock)
{
    g_pCurrent = pClock;
}

void KAVThreadClock::sleep(int milliseconds)
{
    QThread::msleep(ulong(milliseconds));
}
