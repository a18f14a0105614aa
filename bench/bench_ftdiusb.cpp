// "to device" through the whole Linux stack: the libftdi1 backend, libftdi1 and
// libusb, down to FTDI chips emulated at the kernel's USB interface.
#include "UsbFtdiChip.h"
#include "UsbTestbed.h"

#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "KAVDocument.h"
#include "KAVEmulatedUnit.h"
#include "KAVIClock.h"
#include "KAVITransferObserver.h"
#include "KAVTransfer.h"
#include "KAV_III_ProgramsStream.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"
#include "USBFtdiLibFtdiApi.h"
#include "USBFtdiLibFtdiLibrary.h"
#include "USBFtdiLibrary.h"
#include "TransferBenchFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <ctime>

// The built-in list to a KAV-III unit behind an FT232R (state.range(0) == 0) or
// behind channel B of an FT2232H (1). The chip keeps real time: bytes cross the
// line at 500000 baud, 8E1, and less than a packet waits for the 2 ms latency
// timer, so wall_per_page is what a unit on a cable takes. cpu_per_page is the
// CPU time of the thread running the upload (the tool, libftdi1, libusb and the
// system calls); process_cpu_per_page adds the emulation of kernel, chip and unit.
// byte_time_per_page is the bytes alone on the line; cpu_share_% is cpu_per_page
// against wall_per_page.
static void BM_UploadBuiltinsThroughLibFtdi(benchmark::State &state)
{
    const bool dual = state.range(0) == 1;
    KAVEmulatedUnit::Setup setup;
    setup.serialNumber = "VKbh016010004";
    setup.firmwareMajor = 3;
    setup.firmwareMinor = 1;
    setup.tablePages = 4096;
    UsbFtdiChip::Spec spec;
    spec.product = dual ? UsbFtdiChip::FT2232H : UsbFtdiChip::FT232R;
    spec.description = "Ondra Castor";
    spec.serial = setup.serialNumber;
    auto pChip = std::make_shared<UsbFtdiChip>(spec);
    auto pUnit = std::make_shared<KAVEmulatedUnit>(setup);
    const int channel = dual ? 1 : 0;
    pChip->attachUnit(channel, pUnit);
    UsbTestbed &bed = UsbTestbed::instance();
    bed.plug(pChip, 1);
    USBFtdiLibrary::setCurrent(std::make_shared<USBFtdiLibFtdiLibrary>(USBFtdiLibFtdiApi::system()));

    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    const auto devices = USBFtdiDevice::getAvailableDevices(true);
    if (devices.count() != 1 || !driver.open(devices.first(), 500000).isSuccess()) {
        state.SkipWithError("the emulated unit did not open");
        return;
    }
    ProductSignature signature;
    Bootloader().readSignature(driver, signature);

    KAVDocument document;
    loadStorablePrograms(document);
    const int pages = KAV_III_ProgramsStream(document, qMakePair(3, 1)).pageCount(256);

    SilentObserver observer;
    KAVVirtualClock clock; // the procedure's own fixed waits cost nothing here
    KAVTransfer transfer(driver, observer, clock);
    transfer.setVerify(false); // the upload alone, as the figures of our own layer were taken
    double threadCpu = 0.0;
    double processCpu = 0.0;
    qint64 wallNs = 0;
    qint64 bytes = 0;
    pChip->clearLog();
    for (auto _ : state) {
        const double threadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        benchmark::DoNotOptimize(transfer.uploadPrograms(document));
        wallNs += wall.nsecsElapsed();
        threadCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
        state.PauseTiming();
        bytes += pChip->hostBytes(channel).size() + pChip->unitBytes(channel).size();
        pChip->clearLog();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    const double wallPerPageUs = double(wallNs) / runs / pages / 1e3;
    const double cpuPerPageUs = threadCpu / runs / pages * 1e6;
    state.counters["programs"] = document.getProgramCount();
    state.counters["pages"] = pages;
    state.counters["cpu_per_page_us"] = cpuPerPageUs;
    state.counters["process_cpu_per_page_us"] = processCpu / runs / pages * 1e6;
    state.counters["wall_per_page_us"] = wallPerPageUs;
    state.counters["bytes_per_page"] = double(bytes) / runs / pages;
    // 11 bits a byte (start, 8 data, parity, stop) at 500000 baud
    state.counters["byte_time_per_page_us"] = double(bytes) / runs / pages * 11.0 / 500000.0 * 1e6;
    state.counters["cpu_share_%"] = 100.0 * cpuPerPageUs / wallPerPageUs;
    driver.close();
    USBFtdiLibrary::setCurrent(nullptr);
    bed.unplugAll();
}
BENCHMARK(BM_UploadBuiltinsThroughLibFtdi)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    UsbTestbed::requirePreload(argv);
    QCoreApplication app(argc, argv);
    UsbTestbed::instance(); // before libusb starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    UsbTestbed::shutdown();
    return 0;
}
