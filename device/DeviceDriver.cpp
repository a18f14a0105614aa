/*
 * Binds one Device at a time to a list of protocols indexed by socket. open() opens the primary
 * socket and then each secondary one, closing them all again if any open fails. It gives protocol
 * 0 the primary socket and protocol i the (i-1)th secondary socket. execute() passes a request to
 * the protocol of a socket index. Sockets are handed out only in open(), so a protocol set later
 * has none. close() empties each queue, detaches the sockets and closes the device, and the
 * destructor runs it.
 */
#include "DeviceDriver.h"

#include "DeviceDriver_p.h"
#include "DeviceISocket.h"
#include "ZoltAssert.h"

DeviceDriver::DeviceDriver(QObject *pParent)
    : QObject(pParent), m_pPrivate(new DeviceDriverPrivate)
{
}

DeviceDriver::~DeviceDriver()
{
    close();
}

DeviceResult DeviceDriver::open(const std::shared_ptr<Device> &pDevice, int baudRate)
{
    // Only one device may be open at a time; close() must come first to switch units.
    if (m_pPrivate->m_pDevice)
        return DeviceResult::failure(QStringLiteral("Another device is already open"));

    const std::shared_ptr<DeviceISocket> pPrimary = pDevice->getPrimarySocket();
    if (!pPrimary)
        return DeviceResult::failure(QStringLiteral("Device has no sockets"));
    DeviceResult result = pPrimary->open(baudRate);
    if (!result.isSuccess())
        return result;

    const Device::SocketList secondary = pDevice->getSecondarySockets();
    for (const auto &pSocket : secondary) {
        result = pSocket->open(baudRate);
        if (!result.isSuccess())
            break;
    }
    // On failure every secondary socket is closed, whether or not it was reached by the loop.
    if (!result.isSuccess()) {
        // sockets opened so far must not keep their handles
        pPrimary->close();
        for (const auto &pSocket : secondary)
            pSocket->close();
        return result;
    }

    m_pPrivate->m_pDevice = pDevice;
    auto &protocols = m_pPrivate->m_protocols;
    if (protocols[0])
        protocols[0]->setSocket(pPrimary);
    // Null slots and protocols beyond the secondary count get no socket. Example: three protocols
    // and one secondary socket give protocol 1 that socket and leave protocol 2 without one.
    for (int i = 1; i < protocols.count() && i - 1 < secondary.count(); ++i) {
        if (protocols[i])
            protocols[i]->setSocket(secondary.at(i - 1));
    }
    return DeviceResult();
}

void DeviceDriver::close()
{
    for (const auto &pProtocol : qAsConst(m_pPrivate->m_protocols)) {
        if (pProtocol) {
            pProtocol->clearQueue();
            pProtocol->setSocket(nullptr);
        }
    }
    if (m_pPrivate->m_pDevice)
        m_pPrivate->m_pDevice->closeAll();
    m_pPrivate->m_pDevice.reset();
}

std::shared_ptr<Device> DeviceDriver::getDevice() const
{
    return m_pPrivate->m_pDevice;
}

DeviceResult DeviceDriver::checkConnection()
{
    if (!m_pPrivate->m_pDevice)
        return DeviceResult::notOpen();
    // Only the primary socket's status is reported; the secondary channels are not checked.
    return m_pPrivate->m_pDevice->getPrimarySocket()->status();
}

void DeviceDriver::purge()
{
    if (!m_pPrivate->m_pDevice)
        return;
    try {
        m_pPrivate->m_pDevice->purgeAll();
    } catch (const DeviceResult &) {
        // a failing channel is reported by the next exchange
    }
}

DeviceResult DeviceDriver::execute(int socketIndex, const std::shared_ptr<DeviceICommRequest> &pRequest)
{
    // The assertion flags too high an index; the checks below also return a failure for it, and
    // for a negative index or a null protocol.
    ZOLT_ASSERT(socketIndex < m_pPrivate->m_protocols.count(), "src\\DeviceDriver");
    if (!m_pPrivate->m_pDevice)
        return DeviceResult::failure(QStringLiteral("No device is open"));
    if (socketIndex < 0 || socketIndex >= m_pPrivate->m_protocols.count() || !m_pPrivate->m_protocols[socketIndex])
        return DeviceResult::failure(QStringLiteral("No protocol for socket %1").arg(socketIndex));
    return m_pPrivate->m_protocols[socketIndex]->execute(pRequest);
}

void DeviceDriver::setProtocol(const std::shared_ptr<DeviceIProtocol> &pProtocol, int socketIndex)
{
    auto &protocols = m_pPrivate->m_protocols;
    // Pads the list with null entries so the index exists; for example, setProtocol(p, 2) on an
    // empty list gives [null, null, p].
    while (protocols.count() < socketIndex + 1)
        protocols.append(nullptr);
    protocols[socketIndex] = pProtocol;
}

int DeviceDriver::getProtocolCount() const
{
    return m_pPrivate->m_protocols.count();
}

std::shared_ptr<DeviceIProtocol> DeviceDriver::getProtocol(int socketIndex) const
{
    // An index out of range gives nullptr, as does an index whose slot is only padding.
    if (socketIndex < 0 || socketIndex >= m_pPrivate->m_protocols.count())
        return nullptr;
    return m_pPrivate->m_protocols.at(socketIndex);
}
