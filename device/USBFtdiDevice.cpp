/*
 * Builds devices from the FTDI device list returned by USBFtdiLibrary::current(). Listed channels
 * are grouped by USB location so the two channels of an FT2232H form one device. That device gets
 * a serial socket for channel B and a buffered FIFO socket for channel A; every other chip becomes
 * a device with one socket. The remaining methods pass each call on to the device's sockets,
 * treating the first socket as the primary one.
 */
#include "USBFtdiDevice.h"

#include "DeviceISocket.h"
#include "USBFtdiBufferedSocket.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"
#include "USBFtdiStatus.h"
#include "ZoltAssert.h"

#include <QMap>
#include <QVector>

namespace {

// A list entry together with its position in the list, which is the device number the sockets
// open.
struct ListedChannel
{
    USBFtdiListEntry entry;
    int deviceNumber;
};

QString fromField(const QByteArray &field)
{
    // list fields are zero-terminated
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

} // namespace

USBFtdiDevice::USBFtdiDevice(int usbId, const QString &serialNumber, const QString &description,
                             const SocketList &sockets)
    : Device(usbId, serialNumber, description), m_sockets(sockets)
{
}

QList<std::shared_ptr<Device>> USBFtdiDevice::getAvailableDevices(bool ownOnly)
{
    QList<std::shared_ptr<Device>> devices;
    const auto pLibrary = USBFtdiLibrary::current();
    quint32 count = 0;
    // A failed call or an empty list yields no devices.
    if (pLibrary->createDeviceInfoList(count) != USBFtdiStatus::Ok || count == 0)
        return devices;
    QVector<USBFtdiListEntry> entries;
    if (pLibrary->getDeviceInfoList(entries) != USBFtdiStatus::Ok)
        return devices;

    // both channels of a dual chip share a location apart from its low four bits
    QMap<quint32, QVector<ListedChannel>> groups;
    for (int i = 0; i < entries.count(); ++i) {
        const USBFtdiListEntry &entry = entries.at(i);
        // Entries with a USB id of 0 are skipped.
        if (entry.id == 0)
            continue;
        // Example: a dual chip whose channels are at 0x21 and 0x22 gets key 0x20 for both. Other
        // chips keep their full location, so each forms its own group. QMap yields the groups in
        // key order.
        const quint32 key = entry.id == DualChannelUsbId ? (entry.locationId & ~0xFu) : entry.locationId;
        groups[key].append({entry, i});
    }

    for (const auto &group : qAsConst(groups)) {
        const USBFtdiListEntry &first = group.first().entry;
        std::shared_ptr<Device> pDevice;
        if (first.type == USBFtdiILibrary::ChipFT2232H) {
            // A dual chip is used only when both of its channels are listed.
            if (group.count() != 2)
                continue;
            std::shared_ptr<DeviceISocket> pSerial;
            std::shared_ptr<DeviceISocket> pFifo;
            for (const ListedChannel &channel : group) {
                const QString serial = fromField(channel.entry.serialNumber);
                // The last letter of the serial number picks the role: B becomes the serial socket
                // and A the buffered one. Any other letter gets no socket, and the serial socket
                // goes first, so it is the primary socket.
                if (serial.endsWith(QLatin1Char('B'))) {
                    auto pSocket = std::make_shared<USBFtdiSocket>(channel.deviceNumber);
                    pSocket->setFlag(USBFtdiSocket::SerialChannel, true);
                    pSerial = pSocket;
                } else if (serial.endsWith(QLatin1Char('A'))) {
                    pFifo = std::make_shared<USBFtdiBufferedSocket>(channel.deviceNumber);
                }
            }
            SocketList sockets;
            if (pSerial)
                sockets.append(pSerial);
            if (pFifo)
                sockets.append(pFifo);
            const QString serial = fromField(first.serialNumber);
            const QString description = fromField(first.description);
            // The device's serial number and description come from the first channel with the
            // channel suffix cut off. Example: "FT1234A" becomes "FT1234", and a description
            // ending in " A" loses those two characters.
            pDevice = std::make_shared<USBFtdiDevice>(int(first.id), serial.left(serial.length() - 1),
                                                      description.left(description.length() - 2), sockets);
        } else {
            // A single-channel chip is skipped if another entry shares its location.
            if (group.count() != 1)
                continue;
            pDevice = std::make_shared<USBFtdiDevice>(
                int(first.id), fromField(first.serialNumber), fromField(first.description),
                SocketList{std::make_shared<USBFtdiSocket>(group.first().deviceNumber)});
        }
        if (!ownOnly || pDevice->isOwnDevice())
            devices.append(pDevice);
    }
    return devices;
}

std::shared_ptr<USBFtdiDevice> USBFtdiDevice::clone() const
{
    // The copied list holds the same shared_ptrs, so the clone and the original share the socket
    // objects, and closing them through one affects the other.
    return std::make_shared<USBFtdiDevice>(*this);
}

void USBFtdiDevice::releaseAll()
{
    for (const auto &pSocket : qAsConst(m_sockets))
        pSocket->releaseHandle();
}

void USBFtdiDevice::purgeAll()
{
    for (const auto &pSocket : qAsConst(m_sockets))
        pSocket->purge();
}

void USBFtdiDevice::purgeSecondary()
{
    // Index 0 is the primary socket; only the sockets after it are purged.
    for (int i = 1; i < m_sockets.count(); ++i)
        m_sockets.at(i)->purge();
}

void USBFtdiDevice::closeAll()
{
    for (const auto &pSocket : qAsConst(m_sockets))
        pSocket->close();
}

Device::SocketList USBFtdiDevice::getSockets() const
{
    return m_sockets;
}

std::shared_ptr<DeviceISocket> USBFtdiDevice::getSocket(int index) const
{
    ZOLT_ASSERT(index < m_sockets.count(), "src\\USBFtdiDevice");
    // An index outside 0..count-1, negative ones included, gives null.
    return index >= 0 && index < m_sockets.count() ? m_sockets.at(index) : nullptr;
}

std::shared_ptr<DeviceISocket> USBFtdiDevice::getPrimarySocket() const
{
    ZOLT_ASSERT(!m_sockets.isEmpty(), "src\\USBFtdiDevice");
    // A device without sockets has no primary socket and gives null.
    return m_sockets.isEmpty() ? nullptr : m_sockets.first();
}

Device::SocketList USBFtdiDevice::getSecondarySockets() const
{
    return m_sockets.mid(1);
}

void USBFtdiDevice::setDefaultTimeoutsAll()
{
    for (const auto &pSocket : qAsConst(m_sockets))
        pSocket->setDefaultTimeouts();
}

void USBFtdiDevice::restoreDefaultTimeoutsAll()
{
    for (const auto &pSocket : qAsConst(m_sockets))
        pSocket->restoreDefaultTimeouts();
}
