#pragma once

#include <QString>
#include <stdexcept>

// Thrown when a data-stream record carries a format version this program
// cannot read. Carries where the record was rejected and the version found.
class StreamableVersionException : public std::runtime_error
{
public:
    StreamableVersionException(const QString &source, int line, qint32 version)
        : std::runtime_error(QStringLiteral("Unsupported stream version %1 (%2, line %3)")
                                 .arg(version).arg(source).arg(line).toStdString())
        , m_source(source), m_line(line), m_version(version)
    {
    }

    QString getSource() const { return m_source; }
    int getLine() const { return m_line; }
    qint32 getVersion() const { return m_version; }

private:
    QString m_source;
    int m_line;
    qint32 m_version;
};
