#pragma once

#include <QMetaType>
#include <QString>

// Outcome of every device operation. Inside the device layer a failure is also
// thrown as a DeviceResult and caught by the public entry point that returns it.
class DeviceResult
{
public:
    enum Code {
        Success = 0,
        NotOpen = 1, // no device open, or the socket queried is closed
        Failure = 2,
    };

    // Argument 1 of failures raised by the device layer's own code.
    static constexpr int OwnFailure = 3;

    DeviceResult() = default;
    DeviceResult(const QString &message, int code, int arg1, int arg2);

    // The "not open" result: code 1, empty message.
    static DeviceResult notOpen();
    // A failure raised by the layer's own code: (text, 2, 3, 0).
    static DeviceResult failure(const QString &message);

    bool isSuccess() const { return m_code == Success; }
    bool isNotOpen() const { return m_code == NotOpen; }

    int getCode() const { return m_code; }
    int getArg1() const { return m_arg1; }
    int getArg2() const { return m_arg2; }

    // The stored text for failures, "Success" for code 0.
    QString message() const;

    bool operator==(const DeviceResult &other) const;
    bool operator!=(const DeviceResult &other) const { return !(*this == other); }

private:
    int m_code = Success;
    int m_arg1 = 0;
    int m_arg2 = 0;
    QString m_message;
};

Q_DECLARE_METATYPE(DeviceResult)
