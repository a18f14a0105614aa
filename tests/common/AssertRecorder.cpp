/*
 * Swaps in an assertion handler that appends each assertion's expression, source and line as an
 * entry, and restores the previous handler on destruction.
 */
#include "AssertRecorder.h"

AssertRecorder::AssertRecorder()
{
    m_previous = zolt::setAssertionHandler([this](const zolt::AssertionInfo &info) {
        m_entries.append({QString::fromLatin1(info.expression), QString::fromLatin1(info.source), info.line});
    });
}

AssertRecorder::~AssertRecorder()
{
    zolt::setAssertionHandler(std::move(m_previous));
}
