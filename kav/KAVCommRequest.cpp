/*
 * A request of the application command set holds one command byte and optional data. The transport
 * checks each status byte through checkStatus and, for 0x29 and 0x2A, reads a reply whose length
 * getExpectedReturnDataCount gives.
 */
#include "KAVCommRequest.h"

KAVCommRequest::KAVCommRequest(int command)
    : m_command(command)
{
}

bool KAVCommRequest::isRaw() const
{
    return false; // every application command is acknowledged
}

quint8 KAVCommRequest::getCommand() const
{
    return quint8(m_command);
}

QByteArray KAVCommRequest::getData() const
{
    return m_data;
}

QString KAVCommRequest::corruptedStreamText(int value)
{
    static const QString text = QStringLiteral("Instruction stream was corrupted (unexpected return value [%1])");
    return text.arg(value);
}

// Status 0 is success, and 1 and 2 have their own texts. Any other value, say 3, becomes the
// corrupted-stream text ending in "[3]".
DeviceResult KAVCommRequest::commonStatus(quint8 status)
{
    switch (status) {
    case 0:
        return DeviceResult();
    case 1:
        return DeviceResult::failure(QStringLiteral("Instruction was not recognised by target device"));
    case 2:
        return DeviceResult::failure(QStringLiteral("Target device is busy"));
    default:
        return DeviceResult::failure(corruptedStreamText(status));
    }
}

DeviceResult KAVCommRequest::checkStatus(quint8 status) const
{
    return commonStatus(status);
}

int KAVCommRequest::getExpectedReturnDataCount() const
{
    switch (getCommand()) {
    case ReadBlock: return ReadBlockSize;
    case BusyCount: return 1;
    default: return 0;
    }
}

// m_data is set after construction, so the copy needs it assigned separately.
std::shared_ptr<DeviceICommRequest> KAVCommRequest::clone() const
{
    auto pCopy = std::make_shared<KAVCommRequest>(m_command);
    pCopy->m_data = m_data;
    return pCopy;
}
