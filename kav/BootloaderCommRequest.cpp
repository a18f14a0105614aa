/*
 * Builds one bootloader request whose command byte is fixed at construction from the table, by
 * mode and action. ReadPage expects its page plus two bytes and hands back only the page.
 * GetBootloaderInfo reads its own 2- or 4-byte reply from the socket. Status bytes map to success,
 * an unlock failure, or the common KAV statuses, and setResult marks the request done.
 */
#include "BootloaderCommRequest.h"

#include "DeviceDefaultCommRequest.h"
#include "DeviceISocket.h"
#include "KAVCommRequest.h"
#include "ZoltAssert.h"

namespace {

struct CommandBytes
{
    quint8 mode0; // a letter, or 0x00 when the action has none
    quint8 mode1;
};

// Command bytes by action number.
constexpr CommandBytes Commands[BootloaderCommRequest::ActionCount] = {
    {0x00, 0x02}, {0x00, 0x09}, {0x45, 0x03}, {0x00, 0x07}, {0x2A, 0x04}, {0x00, 0x08}, {0x43, 0x10},
    {0x44, 0x11}, // WritePage
    {0x64, 0x12}, // ReadPage
    {0x50, 0x13}, // SetPage
    {0x70, 0x14}, // GetBootloaderInfo
    {0x73, 0x15}, // SelectSignature
    {0x61, 0x16}, {0x41, 0x17}, {0x53, 0x18}, {0x00, 0x06}, {0x00, 0x0A},
    {0x00, 0x19}, // GetSecondaryPageSize
    {0x00, 0x1A}, {0x00, 0x1B}, {0x00, 0x1C},
};

} // namespace

BootloaderCommRequest::BootloaderCommRequest(int mode, int action, int pageSize)
    : m_command(commandByte(mode, action))
    , m_action(action)
    , m_mode(mode)
    , m_pageSize(pageSize)
    , m_id(DeviceDefaultCommRequest::nextId())
{
}

quint8 BootloaderCommRequest::commandByte(int mode, int action)
{
    // An action outside 0 to 20, such as -1 or 21, gets 0x00, the same byte the table uses for an
    // action with no command.
    if (action < 0 || action >= ActionCount)
        return 0x00;
    // Any mode other than 0 reads the numeric column.
    return mode == 0 ? Commands[action].mode0 : Commands[action].mode1;
}

bool BootloaderCommRequest::isRawAction(int mode, int action)
{
    // Mode 0 has no raw actions; in mode 1, actions 0 to 5, 15 and 16 are raw.
    return mode != 0 && ((action >= 0 && action <= 5) || action == 15 || action == 16);
}

int BootloaderCommRequest::getPageSizeValue() const
{
    ZOLT_ASSERT((m_action == GetBootloaderInfo) || (m_action == GetSecondaryPageSize), "src\\BootloaderCommRequest");
    ZOLT_ASSERT(m_receivedData.size() == 2, "src\\BootloaderCommRequest");
    if (m_receivedData.size() != 2)
        return 0;
    // Big-endian: the bytes 01 00 give 256. A 4-byte info reply fails the size check and gives 0.
    return quint8(m_receivedData.at(0)) * 256 + quint8(m_receivedData.at(1));
}

bool BootloaderCommRequest::isRaw() const
{
    return isRawAction(m_mode, m_action);
}

quint8 BootloaderCommRequest::getCommand() const
{
    return m_command;
}

QByteArray BootloaderCommRequest::getData() const
{
    return m_data;
}

bool BootloaderCommRequest::isKind(int kind) const
{
    return kind == m_action;
}

void BootloaderCommRequest::setReturnData(const QByteArray &data)
{
    m_receivedData = data;
}

QByteArray BootloaderCommRequest::getReturnData() const
{
    // A page size of 0 returns the reply whole, such as a 4-byte info reply. For ReadPage, left()
    // keeps the first pageSize bytes and drops the two that follow the page.
    if (m_pageSize == 0)
        return m_receivedData;
    ZOLT_ASSERT(m_receivedData.size() == m_pageSize+2, "src\\BootloaderCommRequest");
    return m_receivedData.left(m_pageSize);
}

DeviceResult BootloaderCommRequest::checkStatus(quint8 status) const
{
    switch (status) {
    case 0x5B:
    case 0x5C:
        return DeviceResult(); // the bootloader's own "done" bytes
    case 3:
        return DeviceResult::failure(QStringLiteral("Device was not unlocked for write"));
    default:
        return KAVCommRequest::commonStatus(status);
    }
}

int BootloaderCommRequest::getExpectedReturnDataCount() const
{
    switch (m_action) {
    // GetBootloaderInfo falls through to 0; its length is settled in readReturnData.
    case ReadPage: return m_pageSize + 2;
    case GetSecondaryPageSize: return 2;
    case 1: ZOLT_ASSERT(0, "src\\BootloaderCommRequest"); return 0;
    default: return 0;
    }
}

bool BootloaderCommRequest::hasVariableReturnData() const
{
    return m_action == GetBootloaderInfo;
}

DeviceResult BootloaderCommRequest::decodeReturnData(const QByteArray &data)
{
    // Every other action ignores the data given here and keeps what setReturnData stored.
    if (m_action == GetBootloaderInfo)
        m_receivedData = data;
    return DeviceResult();
}

DeviceResult BootloaderCommRequest::readReturnData(const std::shared_ptr<DeviceISocket> &pSocket)
{
    // Only GetBootloaderInfo reads from the socket itself, because its length depends on its first
    // byte.
    if (m_action != GetBootloaderInfo)
        return DeviceResult();
    m_receivedData = pSocket->read(2);
    // the long form starts with 0xFF and carries a flags byte
    if (quint8(m_receivedData.at(0)) == 0xFF)
        m_receivedData += pSocket->read(2);
    return DeviceResult();
}

int BootloaderCommRequest::getId() const
{
    return m_id;
}

void BootloaderCommRequest::setResult(const DeviceResult &result)
{
    m_result = result;
    // isDone turns true only once a result is stored.
    m_done = true;
}

bool BootloaderCommRequest::isDone() const
{
    return m_done;
}

DeviceResult BootloaderCommRequest::getResult() const
{
    return m_result;
}

std::shared_ptr<DeviceICommRequest> BootloaderCommRequest::clone() const
{
    return nullptr; // bootloader requests are not copied
}
