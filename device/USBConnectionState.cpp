/*
 * Polls the USB bus on a timer and keeps the list of the maker's units that are supported and
 * either free or already open here. It also drives the one DeviceDriver that opens, checks and
 * closes the chosen unit. onTimeout refreshes the list and closes a connection whose check fails,
 * while connect and disconnect change the open unit. Changes are announced through
 * connectionStatusChanged and availableDevicesChanged. Polling does nothing until setTraits has
 * given traits.
 */
#include "USBConnectionState.h"

#include "DeviceHandshakeProtocol.h"
#include "DeviceISocket.h"
#include "DevicePacketProtocol.h"
#include "DeviceSerialInfo.h"
#include "USBFtdiDevice.h"
#include "ZoltAssert.h"

#include <algorithm>

USBConnectionState::USBConnectionState(int protocolKind, QObject *pParent)
    : QObject(pParent)
{
    // A kind other than the two is flagged by the assertion; past it, any value but PacketProtocol
    // selects the handshake protocol.
    ZOLT_ASSERT(protocolKind == PacketProtocol || protocolKind == HandshakeProtocol, "src\\USBConnectionState");
    if (protocolKind == PacketProtocol)
        m_driver.setProtocol(std::make_shared<DevicePacketProtocol>(), 0);
    else
        m_driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
}

USBConnectionState::~USBConnectionState()
{
    m_timer.stop();
    m_driver.close();
}

void USBConnectionState::setTraits(const std::shared_ptr<DeviceITraits> &pTraits)
{
    m_pTraits = pTraits;
}

void USBConnectionState::startWatching()
{
    // UniqueConnection lets startWatching be called again without doubling the polls; a second
    // call only restarts the interval.
    QObject::connect(&m_timer, &QTimer::timeout, this, &USBConnectionState::onTimeout, Qt::UniqueConnection);
    m_timer.start(PollIntervalMs);
}

void USBConnectionState::onTimeout()
{
    // Without traits no unit can be judged, so the list is left as it is.
    if (!m_pTraits)
        return;

    const std::shared_ptr<Device> pOpen = m_driver.getDevice();
    QList<std::shared_ptr<Device>> usable;
    for (const auto &pDevice : USBFtdiDevice::getAvailableDevices(true)) {
        if (!pDevice->isOwnDevice())
            continue;
        // Only units for which getSupport returns 0 are kept.
        if (m_pTraits->getSupport(DeviceSerialInfo(pDevice->getSerialNumber())) != 0)
            continue;
        const auto pPrimary = pDevice->getPrimarySocket();
        // A unit is usable when its primary socket exists and is closed, so it is free to open, or
        // when it is the unit open here, whose socket is open through this driver.
        if ((pPrimary && !pPrimary->isOpen()) || (pOpen && *pDevice == *pOpen))
            usable.append(pDevice);
    }

    const auto published = [this](const std::shared_ptr<Device> &pDevice) {
        return std::any_of(m_availableDevices.cbegin(), m_availableDevices.cend(),
                           [&](const std::shared_ptr<Device> &pKnown) { return *pKnown == *pDevice; });
    };
    // The lists are compared by device equality, not by order. Two published units and two found
    // ones that differ in one unit give a change. Equal counts with every found unit already
    // published give none.
    if (usable.count() != m_availableDevices.count() || !std::all_of(usable.cbegin(), usable.cend(), published)) {
        m_availableDevices = usable;
        emit availableDevicesChanged();
    }

    // Any code other than Success closes the unit; the check runs on every poll while a unit is
    // open.
    if (pOpen && m_driver.checkConnection().getCode() != DeviceResult::Success) {
        // the unit vanished or its driver fails
        m_driver.close();
        emit connectionStatusChanged();
    }
}

DeviceResult USBConnectionState::connect(const std::shared_ptr<Device> &pDevice, int baudRate)
{
    // Any open unit is closed and announced first, so a failing open below leaves nothing
    // connected.
    if (m_driver.getDevice()) {
        m_driver.close();
        emit connectionStatusChanged();
    }
    // the version of an earlier connection may be stale; it is read anew
    pDevice->clearFirmwareVersion();
    DeviceResult result = m_driver.open(pDevice, baudRate);
    if (!result.isSuccess())
        return result;
    // A unit that opens but fails the check is closed again with no signal, since it was never
    // reported as connected.
    result = m_driver.checkConnection();
    if (result.getCode() != DeviceResult::Success) {
        m_driver.close();
        return result;
    }
    // Recorded only on success; after a failed connect the getters keep the values of the last
    // successful one.
    m_connectedProduct = pDevice->getSerialInfo();
    m_connectedFirmware = pDevice->getFirmwareVersion();
    emit connectionStatusChanged();
    return DeviceResult();
}

void USBConnectionState::disconnect()
{
    // Does nothing, and emits nothing, when no unit is open.
    if (!m_driver.getDevice())
        return;
    m_driver.close();
    emit connectionStatusChanged();
}

bool USBConnectionState::isConnected() const
{
    return m_driver.getDevice() != nullptr;
}

bool USBConnectionState::isConnectedDevice(const std::shared_ptr<Device> &pDevice) const
{
    const auto pOpen = m_driver.getDevice();
    // Compares by device equality rather than by pointer, so an entry from a later scan matches
    // the open unit.
    return pOpen && pDevice && *pOpen == *pDevice;
}

std::shared_ptr<Device> USBConnectionState::getDevice() const
{
    return m_driver.getDevice();
}

QList<std::shared_ptr<Device>> USBConnectionState::getAvailableDevices() const
{
    return m_availableDevices;
}
