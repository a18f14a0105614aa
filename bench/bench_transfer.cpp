#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "GuiBenchmarkMain.h"
#include "KAVDemoUnits.h"
#include "KAVDocument.h"
#include "KAVITransferObserver.h"
#include "KAVSimpleProgram.h"
#include "KAVTableFit.h"
#include "KAVTransfer.h"
#include "KAV_III_ProgramsStream.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"
#include "TransferBenchFixtures.h"

#include <QElapsedTimer>
#include <ctime>

// "to device" of the built-in list to a KAV-III unit on the emulated bus, the
// fixed waits in virtual time. cpu_per_page is the process's CPU time per page
// (the tool, and the emulated unit answering it); wire_per_page is the time the
// same bytes and the latency-timer turnarounds take on a real cable at
// 500000 baud, 8E1; byte_time_per_page the bytes alone.
static void BM_UploadBuiltinsToKavIII(benchmark::State &state)
{
    auto pBus = std::make_shared<USBFtdiEmulatedBus>();
    KAVEmulatedUnit::Setup setup;
    setup.serialNumber = "VKbh016010004";
    setup.firmwareMajor = 3;
    setup.firmwareMinor = 1;
    setup.tablePages = 4096;
    int chip = 0;
    KAVDemoUnits::addUnit(*pBus, USBFtdiILibrary::ChipFT232R, "KAV-III", setup, &chip);
    USBFtdiLibrary::setCurrent(pBus);

    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    driver.open(USBFtdiDevice::getAvailableDevices(true).first(), 500000);
    ProductSignature signature;
    Bootloader().readSignature(driver, signature);

    KAVDocument document;
    loadStorablePrograms(document);
    const int pages = KAV_III_ProgramsStream(document, qMakePair(3, 1)).pageCount(256);

    SilentObserver observer;
    KAVVirtualClock clock;
    KAVTransfer transfer(driver, observer, clock);
    transfer.setVerify(false); // the write alone; BM_VerifyAfterUpload measures the read-back
    double cpu = 0.0;
    qint64 wallNs = 0;
    qint64 wireNs = 0;
    qint64 bytes = 0;
    pBus->clearLog();
    for (auto _ : state) {
        const qint64 wireBefore = pBus->wireTimeNs();
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer wall;
        wall.start();
        benchmark::DoNotOptimize(transfer.uploadPrograms(document));
        wallNs += wall.nsecsElapsed();
        cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
        wireNs += pBus->wireTimeNs() - wireBefore;
        state.PauseTiming();
        bytes += pBus->hostBytes(chip).size() + pBus->unitBytes(chip).size();
        pBus->clearLog();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["programs"] = document.getProgramCount();
    state.counters["pages"] = pages;
    state.counters["cpu_per_page_us"] = cpu / runs / pages * 1e6;
    state.counters["wall_per_page_us"] = double(wallNs) / runs / pages / 1e3;
    state.counters["wire_per_page_us"] = double(wireNs) / runs / pages / 1e3;
    // 11 bits a byte (start, 8 data, parity, stop) at 500000 baud
    state.counters["bytes_per_page"] = double(bytes) / runs / pages;
    state.counters["byte_time_per_page_us"] = double(bytes) / runs / pages * 11.0 / 500000.0 * 1e6;
    state.counters["cpu_share_%"] = 100.0 * cpu * 1e9 / double(wireNs);
    driver.close();
    USBFtdiLibrary::setCurrent(nullptr);
}
BENCHMARK(BM_UploadBuiltinsToKavIII)->Unit(benchmark::kMillisecond);

// What the read-back after an upload costs on a unit as a user meets it: the
// demo unit with realistic timing (the bus spends the wire time of 500000
// baud and the chips' latency timers), the fixed waits of the procedure in
// virtual time. upload_s is the write alone (0x20 to 0x21), verify_s the
// read-back and compare, ratio verify / upload. Argument: programs of the
// built-in list that format III holds (about 2.7 pages each 10 programs).
static void BM_VerifyAfterUpload(benchmark::State &state)
{
    auto pBus = std::make_shared<USBFtdiEmulatedBus>();
    pBus->setTiming(USBFtdiEmulatedBus::Timing::Realistic);
    KAVEmulatedUnit::Setup setup;
    setup.serialNumber = "VKbh016010004";
    setup.firmwareMajor = 3;
    setup.firmwareMinor = 1;
    setup.tablePages = 4096;
    KAVDemoUnits::addUnit(*pBus, USBFtdiILibrary::ChipFT2232H, "KAV-III", setup);
    USBFtdiLibrary::setCurrent(pBus);

    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    driver.open(USBFtdiDevice::getAvailableDevices(true).first(), 500000);
    ProductSignature signature;
    Bootloader().readSignature(driver, signature);

    KAVDocument all;
    loadStorablePrograms(all);
    KAVDocument document;
    for (const QString &name : all.getProgramNames().mid(0, int(state.range(0))))
        document.addProgram(all.getProgram(name));
    const KAV_III_ProgramsStream image(document, qMakePair(3, 1));
    const int pages = image.pageCount(256);

    SilentObserver observer;
    KAVVirtualClock clock;
    KAVTransfer transfer(driver, observer, clock);
    transfer.setVerify(false);
    qint64 uploadNs = 0;
    qint64 verifyNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(transfer.uploadPrograms(document));
        uploadNs += timer.nsecsElapsed();
        timer.restart();
        const DeviceResult result = transfer.verifyTable(image);
        verifyNs += timer.nsecsElapsed();
        if (!result.isSuccess())
            state.SkipWithError(qPrintable(result.message()));
    }
    const double runs = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["upload_s"] = double(uploadNs) / runs * 1e-9;
    state.counters["verify_s"] = double(verifyNs) / runs * 1e-9;
    state.counters["verify_per_page_ms"] = double(verifyNs) / runs / pages * 1e-6;
    state.counters["upload_per_page_ms"] = double(uploadNs) / runs / pages * 1e-6;
    state.counters["ratio"] = double(verifyNs) / double(uploadNs);
    driver.close();
    USBFtdiLibrary::setCurrent(nullptr);
}
BENCHMARK(BM_VerifyAfterUpload)->Arg(100)->Arg(400)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

ZOLT_GUI_BENCHMARK_MAIN();
