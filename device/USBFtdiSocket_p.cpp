/*
 * Helpers the FTDI sockets call during set-up and logging: the process-wide FIFO record, the
 * serial number read from the chip's configuration memory, the serial and FIFO channel set-ups,
 * and the wire-log line.
 */
#include "USBFtdiSocket_p.h"

#include "DeviceWireLog.h"

#include <QThread>

namespace usbftdi {

const FifoSettings &fifoSettings()
{
    // A function-local static is built on the first call, so every caller gets the same record.
    static const FifoSettings settings;
    return settings;
}

QByteArray readProgrammedSerial(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle, quint32 chipType)
{
    USBFtdiILibrary::ProgramData data;
    // Each known chip type sets the configuration-memory layout version used by the single eeRead
    // below. FTX chips instead use eepromRead with a typed header and return from inside the
    // switch. Any other type returns an empty array without touching the chip.
    switch (chipType) {
    case USBFtdiILibrary::ChipFT232H: data.version = 5; break;
    case USBFtdiILibrary::ChipFT232R: data.version = 2; break;
    case USBFtdiILibrary::ChipFT2232H: data.version = 3; break;
    case USBFtdiILibrary::ChipFTX: {
        USBFtdiILibrary::EepromHeader header;
        header.deviceType = USBFtdiILibrary::ChipFTX;
        header.structureSize = 56;
        QByteArray serial;
        check(library.eepromRead(handle, header, serial));
        return serial;
    }
    default:
        return QByteArray();
    }
    check(library.eeRead(handle, data));
    return data.serialNumber;
}

void serialSetup(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle, int baudRate, int generation)
{
    check(library.setBaudRate(handle, quint32(baudRate)));
    // the first generation has no handshake lines
    check(library.setFlowControl(handle, generation == 0 ? USBFtdiILibrary::FlowNone : USBFtdiILibrary::FlowRtsCts,
                                 0, 0));
    // 8 data bits, even parity and one stop bit with a 2 ms latency timer, which isSerial8E1
    // accepts for the same baud.
    check(library.setDataCharacteristics(handle, USBFtdiILibrary::Bits8, USBFtdiILibrary::StopBits1,
                                         USBFtdiILibrary::ParityEven));
    check(library.setLatencyTimer(handle, 2));
    check(library.setUSBParameters(handle, 8192, 256));
}

void fifoChannelSetup(USBFtdiILibrary &library, USBFtdiILibrary::Handle handle)
{
    // The channel leaves any bit mode before latency, transfer size and RTS/CTS flow control are
    // set from the shared FIFO record.
    check(library.setBitMode(handle, 0xFF, USBFtdiILibrary::BitModeReset));
    QThread::msleep(10);
    check(library.setLatencyTimer(handle, fifoSettings().latencyMs));
    check(library.setUSBParameters(handle, fifoSettings().transferSize, 0));
    check(library.setFlowControl(handle, USBFtdiILibrary::FlowRtsCts, 0, 0));
}

void logWire(int deviceNumber, const char *direction, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // For device 3 and bytes 0x01 0xAB, the line ends in "01 ab" after the number and direction.
    const QString line = QStringLiteral("device %1 %2 %3")
                             .arg(deviceNumber)
                             .arg(QLatin1String(direction))
                             .arg(QString::fromLatin1(bytes.toHex(' ')));
    DeviceWireLog::append(line);
    qCDebug(lcDeviceWire).noquote() << line;
}

} // namespace usbftdi
