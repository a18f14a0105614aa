/*
 * Builds and compares device results. The factories fill in the code and argument 1 that the
 * device layer uses for its own failures.
 */
#include "DeviceResult.h"

DeviceResult::DeviceResult(const QString &message, int code, int arg1, int arg2)
    : m_code(code), m_arg1(arg1), m_arg2(arg2), m_message(message)
{
}

DeviceResult DeviceResult::notOpen()
{
    return DeviceResult(QString(), NotOpen, 0, 0);
}

DeviceResult DeviceResult::failure(const QString &message)
{
    return DeviceResult(message, Failure, OwnFailure, 0);
}

QString DeviceResult::message() const
{
    // A success reports the fixed text, whatever message it was built with.
    return m_code == Success ? QStringLiteral("Success") : m_message;
}

bool DeviceResult::operator==(const DeviceResult &other) const
{
    // All four fields count, so two failures with equal codes but different text are unequal.
    return m_code == other.m_code && m_arg1 == other.m_arg1 && m_arg2 == other.m_arg2
        && m_message == other.m_message;
}
