#pragma once

// Always-on assertions for programming errors. Each carries the expression,
// a source path in the project's form (for example "src\\KAVDocument") and a
// line. They stay active in every build type.
//
//   ZOLT_ASSERT(index < m_sockets.count(), "src\\DeviceDriver");
//   ZOLT_ASSERT_LINE(m_programs.contains(name), "src\\KAVDocument", 236);
//
// The default handler logs one line with qCritical and returns, so the code
// after the assertion decides what happens next (usually an empty result).

#include <functional>

namespace zolt {

struct AssertionInfo
{
    const char *expression;
    const char *source;
    int line;
};

using AssertionHandler = std::function<void(const AssertionInfo &)>;

// Installs a handler and returns the one it replaces. An empty handler
// restores the default.
AssertionHandler setAssertionHandler(AssertionHandler handler);

void assertionFailed(const char *expression, const char *source, int line);

} // namespace zolt

#define ZOLT_ASSERT_LINE(cond, source, line) \
    ((cond) ? static_cast<void>(0) : ::zolt::assertionFailed(#cond, source, line))

#define ZOLT_ASSERT(cond, source) ZOLT_ASSERT_LINE(cond, source, __LINE__)
