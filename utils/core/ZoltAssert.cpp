/*
 * Keeps one process-wide assertion handler behind a mutex and routes failed assertions to it, or
 * to a qCritical log line when none is set.
 */
#include "ZoltAssert.h"

#include <QtGlobal>
#include <mutex>

namespace zolt {

namespace {

void defaultHandler(const AssertionInfo &info)
{
    qCritical("ASSERT: \"%s\" in file %s, line %d", info.expression, info.source, info.line);
}

std::mutex &handlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

AssertionHandler &currentHandler()
{
    static AssertionHandler handler;
    return handler;
}

} // namespace

AssertionHandler setAssertionHandler(AssertionHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex());
    AssertionHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

void assertionFailed(const char *expression, const char *source, int line)
{
    AssertionHandler handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        // The handler is copied under the lock and called outside it, so a handler may install
        // another handler or assert again without deadlocking.
        handler = currentHandler();
    }
    const AssertionInfo info{expression, source, line};
    if (handler)
        handler(info);
    else
        defaultHandler(info);
}

} // namespace zolt
