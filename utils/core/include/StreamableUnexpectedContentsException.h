#pragma once

#include <QString>
#include <stdexcept>

// Thrown when a data stream holds something other than the record expected.
class StreamableUnexpectedContentsException : public std::runtime_error
{
public:
    explicit StreamableUnexpectedContentsException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    QString getMessage() const { return m_message; }

private:
    QString m_message;
};
