/*
 * Binds the USBFtdiLibFtdiApi table to libftdi1 and libusb on Linux. Most entries are short
 * lambdas that cast the opaque Context back to an ftdi_context and forward to one library call,
 * returning its code unchanged. The device-level helpers name a device only by bus and address, so
 * each one looks it up again in libusb's current list and returns ErrorDeviceGone when nothing
 * matches. system() builds the table once and hands every caller the same shared pointer.
 */
#include "USBFtdiLibFtdiApi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <ftdi.h>
#include <libusb.h>

// the table passes the library's values through as plain numbers
constexpr bool same(int ours, int library)
{
    return ours == library;
}
// A mismatch here stops the build, because setInterface, setLineProperty and setFlowControl below
// cast the table's plain ints straight into the library's enum types without translating them.
static_assert(same(USBFtdiLibFtdiApi::InterfaceA, INTERFACE_A) && same(USBFtdiLibFtdiApi::InterfaceB, INTERFACE_B), "");
static_assert(same(USBFtdiLibFtdiApi::Bits8, BITS_8) && same(USBFtdiLibFtdiApi::Bits7, BITS_7), "");
static_assert(same(USBFtdiLibFtdiApi::StopBit1, STOP_BIT_1) && same(USBFtdiLibFtdiApi::StopBit2, STOP_BIT_2), "");
static_assert(same(USBFtdiLibFtdiApi::ParityEven, EVEN) && same(USBFtdiLibFtdiApi::ParitySpace, SPACE), "");
static_assert(same(USBFtdiLibFtdiApi::FlowRtsCts, SIO_RTS_CTS_HS) && same(USBFtdiLibFtdiApi::FlowDtrDsr, SIO_DTR_DSR_HS), "");
static_assert(same(USBFtdiLibFtdiApi::FlowXonXoff, SIO_XON_XOFF_HS) && same(USBFtdiLibFtdiApi::FlowDisable, SIO_DISABLE_FLOW_CTRL), "");
static_assert(same(USBFtdiLibFtdiApi::ErrorAccess, LIBUSB_ERROR_ACCESS), "");
static_assert(same(USBFtdiLibFtdiApi::ErrorBusy, LIBUSB_ERROR_BUSY), "");

namespace {

// The context must come from newContext (ftdi_new); nothing here checks the pointer, so a null
// context is dereferenced by every caller.
ftdi_context *ftdi(USBFtdiLibFtdiApi::Context context)
{
    return static_cast<ftdi_context *>(context);
}

// If the descriptor cannot be read, vendorId, productId and release stay 0, but bus, address,
// ports and speed are still filled in from the device itself.
USBFtdiLibFtdiApi::UsbDevice describe(libusb_device *pDevice)
{
    USBFtdiLibFtdiApi::UsbDevice device;
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(pDevice, &descriptor) == 0) {
        device.vendorId = descriptor.idVendor;
        device.productId = descriptor.idProduct;
        device.release = descriptor.bcdDevice;
    }
    device.bus = libusb_get_bus_number(pDevice);
    device.address = libusb_get_device_address(pDevice);
    quint8 ports[8];
    // A negative result (for example too many hub levels for the 8-entry buffer) skips the loop
    // and leaves ports empty.
    const int depth = libusb_get_port_numbers(pDevice, ports, int(sizeof ports));
    for (int i = 0; i < depth; ++i)
        device.ports.append(ports[i]);
    // The >= comparison means speeds above high speed also count as highSpeed.
    device.highSpeed = libusb_get_device_speed(pDevice) >= LIBUSB_SPEED_HIGH;
    return device;
}

// The device at bus and address, with a reference the caller drops; null when gone.
libusb_device *lookUp(USBFtdiLibFtdiApi::Context context, const USBFtdiLibFtdiApi::UsbDevice &device)
{
    // The device must match on both bus and address, so a device plugged in again (new address) is
    // reported as gone even though it is back on the same port. A negative count skips the loop
    // and yields null.
    libusb_device **ppList = nullptr;
    const ssize_t count = libusb_get_device_list(ftdi(context)->usb_ctx, &ppList);
    libusb_device *pFound = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_bus_number(ppList[i]) == device.bus && libusb_get_device_address(ppList[i]) == device.address) {
            // The extra reference keeps the found device alive after the list is freed with unref
            // set to 1; the caller balances it with libusb_unref_device.
            pFound = libusb_ref_device(ppList[i]);
            break;
        }
    }
    if (ppList)
        libusb_free_device_list(ppList, 1);
    return pFound;
}

int findDevices(USBFtdiLibFtdiApi::Context context, QVector<USBFtdiLibFtdiApi::UsbDevice> &devices)
{
    // Cleared first, so on a negative return the vector is left empty rather than holding a stale
    // list.
    devices.clear();
    ftdi_device_list *pList = nullptr;
    // vendor and product 0: every product id the library knows as FTDI's
    const int found = ftdi_usb_find_all(ftdi(context), &pList, 0, 0);
    if (found < 0)
        return found;
    for (ftdi_device_list *p = pList; p; p = p->next)
        devices.append(describe(p->dev));
    ftdi_list_free(&pList);
    return devices.count();
}

QByteArray stringDescriptor(libusb_device_handle *pHandle, quint8 index)
{
    unsigned char text[128];
    // Index 0 means the device has no such string, so no request is made; a negative length also
    // gives an empty result. Text longer than 128 bytes is cut off by libusb.
    const int length = index ? libusb_get_string_descriptor_ascii(pHandle, index, text, int(sizeof text)) : 0;
    return length > 0 ? QByteArray(reinterpret_cast<const char *>(text), length) : QByteArray();
}

// libusb directly rather than the library's string call: only its error tells a
// missing permission apart from other failures.
int readStrings(USBFtdiLibFtdiApi::Context context, const USBFtdiLibFtdiApi::UsbDevice &device,
                QByteArray &description, QByteArray &serial)
{
    libusb_device *pDevice = lookUp(context, device);
    if (!pDevice)
        return USBFtdiLibFtdiApi::ErrorDeviceGone;
    libusb_device_handle *pHandle = nullptr;
    // The raw libusb_open code is returned, so a permission failure reaches the caller as
    // ErrorAccess. On any failure, description and serial keep whatever they held before.
    int result = libusb_open(pDevice, &pHandle);
    if (result == 0) {
        libusb_device_descriptor descriptor{};
        result = libusb_get_device_descriptor(pDevice, &descriptor);
        if (result == 0) {
            description = stringDescriptor(pHandle, descriptor.iProduct);
            serial = stringDescriptor(pHandle, descriptor.iSerialNumber);
        }
        libusb_close(pHandle);
    }
    libusb_unref_device(pDevice);
    return result;
}

bool readKernelStrings(const USBFtdiLibFtdiApi::UsbDevice &device, QByteArray &description, QByteArray &serial)
{
    QStringList path;
    for (quint8 port : device.ports)
        path.append(QString::number(port));
    // For bus 1 behind ports {2, 3} this gives /sys/bus/usb/devices/1-2.3/, the kernel's name for
    // that device.
    const QString folder = QStringLiteral("/sys/bus/usb/devices/%1-%2/").arg(device.bus).arg(path.join(QLatin1Char('.')));
    QFile productFile(folder + QLatin1String("product"));
    QFile serialFile(folder + QLatin1String("serial"));
    // Only a missing product file counts as unknown; a missing serial file still returns true,
    // with an empty serial. trimmed() drops the trailing newline the files carry.
    if (!productFile.open(QIODevice::ReadOnly))
        return false;
    description = productFile.readAll().trimmed();
    serial = serialFile.open(QIODevice::ReadOnly) ? serialFile.readAll().trimmed() : QByteArray();
    return true;
}

int probeOpen(USBFtdiLibFtdiApi::Context context, const USBFtdiLibFtdiApi::UsbDevice &device)
{
    libusb_device *pDevice = lookUp(context, device);
    if (!pDevice)
        return USBFtdiLibFtdiApi::ErrorDeviceGone;
    libusb_device_handle *pHandle = nullptr;
    // Only tests whether the device can be opened at all; the handle is closed again at once.
    const int result = libusb_open(pDevice, &pHandle);
    if (result == 0)
        libusb_close(pHandle);
    libusb_unref_device(pDevice);
    return result;
}

int openDevice(USBFtdiLibFtdiApi::Context context, const USBFtdiLibFtdiApi::UsbDevice &device)
{
    libusb_device *pDevice = lookUp(context, device);
    if (!pDevice)
        return USBFtdiLibFtdiApi::ErrorDeviceGone;
    // the kernel gets its serial port back when we release the interface
    ftdi(context)->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const int result = ftdi_usb_open_dev(ftdi(context), pDevice);
    libusb_unref_device(pDevice);
    // "unable to claim": the kernel's serial driver is moved aside, so another
    // program has the interface
    constexpr int ClaimFailed = -5;
    // Every other result, including success (0), passes through unchanged.
    return result == ClaimFailed ? int(USBFtdiLibFtdiApi::ErrorBusy) : result;
}

int eepromStrings(USBFtdiLibFtdiApi::Context context, QByteArray &description, QByteArray &serial)
{
    char manufacturer[128] = {};
    char product[128] = {};
    char serialText[128] = {};
    // The manufacturer buffer is filled because the call takes all three strings but is then
    // dropped. On failure, description and serial keep their previous contents.
    const int result = ftdi_eeprom_get_strings(ftdi(context), manufacturer, int(sizeof manufacturer), product,
                                               int(sizeof product), serialText, int(sizeof serialText));
    if (result == 0) {
        description = QByteArray(product);
        serial = QByteArray(serialText);
    }
    return result;
}

std::shared_ptr<const USBFtdiLibFtdiApi> makeSystemApi()
{
    // Built once by system(); every entry captures nothing, so the table holds no state of its own
    // apart from the clock in msecsNow.
    auto pApi = std::make_shared<USBFtdiLibFtdiApi>();
    USBFtdiLibFtdiApi &api = *pApi;
    api.newContext = []() -> USBFtdiLibFtdiApi::Context { return ftdi_new(); };
    api.freeContext = [](USBFtdiLibFtdiApi::Context c) { ftdi_free(ftdi(c)); };
    api.errorString = [](USBFtdiLibFtdiApi::Context c) { return QString::fromLocal8Bit(ftdi_get_error_string(ftdi(c))); };
    api.findDevices = findDevices;
    api.readStrings = readStrings;
    api.readKernelStrings = readKernelStrings;
    api.probeOpen = probeOpen;
    api.setInterface = [](USBFtdiLibFtdiApi::Context c, int i) {
        return ftdi_set_interface(ftdi(c), static_cast<ftdi_interface>(i));
    };
    api.open = openDevice;
    api.close = [](USBFtdiLibFtdiApi::Context c) { return ftdi_usb_close(ftdi(c)); };
    // Only stores the two values in the context; no USB request is made and there is no result to
    // report.
    api.setUsbTimeouts = [](USBFtdiLibFtdiApi::Context c, int readMs, int writeMs) {
        ftdi(c)->usb_read_timeout = readMs;
        ftdi(c)->usb_write_timeout = writeMs;
    };
    api.readData = [](USBFtdiLibFtdiApi::Context c, char *p, int n) {
        return ftdi_read_data(ftdi(c), reinterpret_cast<unsigned char *>(p), n);
    };
    api.writeData = [](USBFtdiLibFtdiApi::Context c, const char *p, int n) {
        return ftdi_write_data(ftdi(c), reinterpret_cast<const unsigned char *>(p), n);
    };
    api.flushReceive = [](USBFtdiLibFtdiApi::Context c) { return ftdi_tciflush(ftdi(c)); };
    api.flushTransmit = [](USBFtdiLibFtdiApi::Context c) { return ftdi_tcoflush(ftdi(c)); };
    api.setBaudRate = [](USBFtdiLibFtdiApi::Context c, int baud) { return ftdi_set_baudrate(ftdi(c), baud); };
    api.setLineProperty = [](USBFtdiLibFtdiApi::Context c, int bits, int stopBits, int parity) {
        return ftdi_set_line_property(ftdi(c), static_cast<ftdi_bits_type>(bits),
                                      static_cast<ftdi_stopbits_type>(stopBits), static_cast<ftdi_parity_type>(parity));
    };
    api.setFlowControl = [](USBFtdiLibFtdiApi::Context c, int flow) { return ftdi_setflowctrl(ftdi(c), flow); };
    api.setFlowControlXonXoff = [](USBFtdiLibFtdiApi::Context c, quint8 xon, quint8 xoff) {
        return ftdi_setflowctrl_xonxoff(ftdi(c), xon, xoff);
    };
    api.setBitMode = [](USBFtdiLibFtdiApi::Context c, quint8 mask, quint8 mode) {
        return ftdi_set_bitmode(ftdi(c), mask, mode);
    };
    api.setLatencyTimer = [](USBFtdiLibFtdiApi::Context c, quint8 ms) { return ftdi_set_latency_timer(ftdi(c), ms); };
    api.setReadChunkSize = [](USBFtdiLibFtdiApi::Context c, unsigned n) {
        return ftdi_read_data_set_chunksize(ftdi(c), n);
    };
    api.setWriteChunkSize = [](USBFtdiLibFtdiApi::Context c, unsigned n) {
        return ftdi_write_data_set_chunksize(ftdi(c), n);
    };
    // The library's unsigned short is copied out even when the call fails, so status is 0 in that
    // case.
    api.pollModemStatus = [](USBFtdiLibFtdiApi::Context c, quint16 &status) {
        unsigned short value = 0;
        const int result = ftdi_poll_modem_status(ftdi(c), &value);
        status = value;
        return result;
    };
    api.readEeprom = [](USBFtdiLibFtdiApi::Context c) { return ftdi_read_eeprom(ftdi(c)); };
    // The second argument 0 asks for no decoded dump on the console.
    api.decodeEeprom = [](USBFtdiLibFtdiApi::Context c) { return ftdi_eeprom_decode(ftdi(c), 0); };
    api.eepromStrings = eepromStrings;
    api.msecsNow = []() {
        // The timer starts on the first call of msecsNow, so readings count from then;
        // QElapsedTimer is monotonic, so waits are not disturbed by clock changes.
        static const QElapsedTimer clock = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return clock.elapsed();
    };
    return pApi;
}

} // namespace

std::shared_ptr<const USBFtdiLibFtdiApi> USBFtdiLibFtdiApi::system()
{
    // A function-local static is initialised only once even under concurrent first calls, so every
    // caller shares one table; this build never returns null.
    static const std::shared_ptr<const USBFtdiLibFtdiApi> pApi = makeSystemApi();
    return pApi;
}
