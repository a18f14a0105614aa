// Reading the product signature from a hostile unit: GetBootloaderInfo (its
// 2- or 4-byte answer), SelectSignature and ReadPage through the real driver,
// handshake protocol and FTDI socket, the unit answering from the input
// (see HostileUnit.h).

#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "FuzzSupport.h"
#include "HostileUnit.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const auto pBus = HostileUnit::install(input, "VKbh016010004");
    {
        DeviceDriver driver;
        driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        FUZZ_CHECK(devices.size() == 1, QString());
        if (driver.open(devices.first(), 500000).isSuccess()) {
            // The connection reads it once; a second read finds what the first left behind.
            for (int i = 0; i < 2 && !input.atEnd(); ++i) {
                ProductSignature signature;
                signature.serialNumber = QStringLiteral("unchanged");
                bool flag = false;
                const DeviceResult result = Bootloader(1).readSignature(driver, signature, &flag);
                if (!result.isSuccess()) {
                    FUZZ_CHECK(!result.message().isEmpty(), QString());
                    FUZZ_CHECK(signature.serialNumber == QLatin1String("unchanged"), signature.serialNumber);
                    continue;
                }
                FUZZ_CHECK(driver.getDevice()->getFirmwareVersion()
                               == qMakePair(signature.firmwareMajor, signature.firmwareMinor),
                           signature.getFirmwareVersionText());
                FUZZ_CHECK(!signature.valid || signature.serialNumber.size() >= 5, signature.serialNumber);
                // What the programs tab shows of it.
                signature.getFirmwareDate();
                signature.productText.size();
            }
            driver.close();
        }
    }
    USBFtdiLibrary::setCurrent(nullptr);
    return 0;
}
