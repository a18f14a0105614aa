#pragma once

#include <QtGlobal>

// The clock behind the fixed waits of the transfer procedures. Production
// sleeps the calling thread; tests and benchmarks put a virtual clock in
// place so a ten-second wait costs nothing.
class KAVIClock
{
public:
    virtual ~KAVIClock() = default;
    virtual void sleep(int milliseconds) = 0;

    // The clock procedures use unless they are given one.
    static KAVIClock &current();
    // nullptr restores the thread clock; the caller keeps ownership.
    static void setCurrent(KAVIClock *pClock);
};

// Sleeps the calling thread.
class KAVThreadClock : public KAVIClock
{
public:
    void sleep(int milliseconds) override;
};

// Counts the time asked for without waiting.
class KAVVirtualClock : public KAVIClock
{
public:
    void sleep(int milliseconds) override { m_elapsed += milliseconds; }
    qint64 elapsed() const { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};
