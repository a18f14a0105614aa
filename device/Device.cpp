/*
 * Implements Device's non-virtual part: the constructor, product and variant numbers decoded from
 * the serial number by DeviceSerialInfo, the "VK" prefix test, and equality.
 */
#include "Device.h"

#include "DeviceSerialInfo.h"

Device::Device(int usbId, const QString &serialNumber, const QString &description)
    : m_usbId(usbId), m_serialNumber(serialNumber), m_description(description)
{
}

QPair<int, int> Device::getSerialInfo() const
{
    const DeviceSerialInfo info(m_serialNumber);
    return qMakePair(info.productNumber, info.variantNumber);
}

bool Device::isOwnDevice() const
{
    return m_serialNumber.startsWith(QLatin1String("VK"), Qt::CaseSensitive);
}

bool Device::operator==(const Device &other) const
{
    return m_usbId == other.m_usbId && m_serialNumber == other.m_serialNumber
        && m_description == other.m_description;
}
