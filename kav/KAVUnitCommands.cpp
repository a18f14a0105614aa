/*
 * Wraps each command the transfer procedures need as one request executed by the driver on socket
 * 0: bootloader requests (page info, SetPage, WritePage) are built by bootloaderRequest, and the
 * unit's own commands by KAVCommRequest. transferPage and readBlock chain several exchanges,
 * always starting with SetPage, and return at the first unsuccessful result. Output parameters are
 * written only when the exchange succeeds, so a caller's earlier value survives a failure.
 */
#include "KAVUnitCommands.h"

#include "BootloaderCommRequest.h"
#include "BootloaderIData.h"
#include "BootloaderInfo.h"
#include "DeviceDriver.h"
#include "DeviceResult.h"
#include "KAVCommRequest.h"

#include <QtEndian>

namespace {

constexpr int BootloaderMode = 1; // the numeric command bytes every request of this tool uses

// The third constructor argument is always 0 here; data is attached only when non-empty, so a
// command without payload sends no data field.
std::shared_ptr<BootloaderCommRequest> bootloaderRequest(int action, const QByteArray &data = QByteArray())
{
    auto pRequest = std::make_shared<BootloaderCommRequest>(BootloaderMode, action, 0);
    if (!data.isEmpty())
        pRequest->setData(data);
    return pRequest;
}

} // namespace

KAVUnitCommands::KAVUnitCommands(DeviceDriver &driver)
    : m_driver(driver)
{
}

DeviceResult KAVUnitCommands::application(quint8 command, const QByteArray &data)
{
    auto pRequest = std::make_shared<KAVCommRequest>(command);
    if (!data.isEmpty())
        pRequest->setData(data);
    return m_driver.execute(Socket, pRequest);
}

DeviceResult KAVUnitCommands::busyCount(int &count)
{
    auto pRequest = std::make_shared<KAVCommRequest>(KAVCommRequest::BusyCount);
    const DeviceResult result = m_driver.execute(Socket, pRequest);
    const QByteArray reply = pRequest->getReturnData();
    if (result.isSuccess())
        count = reply.isEmpty() ? 0 : quint8(reply.at(0));
    return result;
}

DeviceResult KAVUnitCommands::pageSize(int &size)
{
    auto pRequest = bootloaderRequest(BootloaderCommRequest::GetBootloaderInfo);
    const DeviceResult result = m_driver.execute(Socket, pRequest);
    if (result.isSuccess())
        size = BootloaderInfo(pRequest->getReturnData()).getPageSize(); // either reply form
    return result;
}

DeviceResult KAVUnitCommands::setPage(int page)
{
    // The page number goes out as two big-endian bytes after a cast to 16 bits, e.g. page 300 is
    // sent as 0x01 0x2C.
    QByteArray number(2, '\0');
    qToBigEndian<quint16>(quint16(page), number.data());
    return m_driver.execute(Socket, bootloaderRequest(BootloaderCommRequest::SetPage, number));
}

DeviceResult KAVUnitCommands::transferPage(const BootloaderIData &image, int pageSize, int page, quint8 doneCommand)
{
    // Each exchange depends on the previous one, so doneCommand is never sent after a failed
    // SetPage or WritePage and nothing half-written is stored.
    DeviceResult result = setPage(page);
    if (!result.isSuccess())
        return result;
    result = m_driver.execute(Socket, bootloaderRequest(BootloaderCommRequest::WritePage, image.pageData(pageSize, page)));
    if (!result.isSuccess())
        return result;
    return application(doneCommand);
}

DeviceResult KAVUnitCommands::readBlock(int block, QByteArray &out)
{
    DeviceResult result = setPage(block);
    if (!result.isSuccess())
        return result;
    // The reply is appended rather than assigned, so successive blocks accumulate in out; a caller
    // reading a fresh table must clear it first.
    auto pRequest = std::make_shared<KAVCommRequest>(KAVCommRequest::ReadBlock);
    result = m_driver.execute(Socket, pRequest);
    if (result.isSuccess())
        out.append(pRequest->getReturnData());
    return result;
}
