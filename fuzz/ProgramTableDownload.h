#pragma once

#include "BootloaderCommRequest.h"
#include "DeviceDriver.h"
#include "DeviceIProtocol.h"
#include "FuzzSupport.h"
#include "KAVCommRequest.h"
#include "KAVDemoUnits.h"
#include "KAVDocument.h"
#include "KAVEmulatedUnit.h"
#include "KAVProgramsStream.h"
#include "KAVSimpleProgram.h"
#include "KAVUnitCommands.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QtEndian>

#include <cmath>

// Program tables as a download meets them: the reader fetches the table
// block by block (SetPage, then 0x29) through the real driver, whose protocol
// slot holds a unit that serves the input as its table area, erased flash
// after it. The wire itself is fuzzed by the handshake and signature targets;
// here a block costs microseconds instead of a whole emulated exchange.
namespace ProgramTableDownload {

// The table area: past this many blocks the unit refuses SetPage, so a table
// that claims megabytes costs a failed read instead of minutes.
constexpr int MaxBlocks = 1024;

class BlockServer : public DeviceIProtocol
{
public:
    QByteArray flash;
    int blocksRead = 0;

    DeviceResult execute(const std::shared_ptr<DeviceICommRequest> &pRequest) override
    {
        if (const auto *pBoot = dynamic_cast<const BootloaderCommRequest *>(pRequest.get())) {
            const QByteArray data = pBoot->getData();
            if (pBoot->getAction() != BootloaderCommRequest::SetPage || data.size() != 2)
                return DeviceResult::failure(QStringLiteral("unexpected bootloader command"));
            m_page = qFromBigEndian<quint16>(data.constData());
            return m_page < MaxBlocks ? DeviceResult() : pRequest->checkStatus(1);
        }
        if (pRequest->getCommand() != KAVCommRequest::ReadBlock || m_page < 0)
            return DeviceResult::failure(QStringLiteral("unexpected command"));
        QByteArray block = flash.mid(m_page * KAVUnitCommands::BlockSize, KAVUnitCommands::BlockSize);
        block.append(KAVUnitCommands::BlockSize - block.size(), char(0xFF));
        pRequest->setReturnData(block);
        m_page = -1;
        ++blocksRead;
        return DeviceResult();
    }

    void reset(const QByteArray &bytes)
    {
        flash = bytes;
        blocksRead = 0;
        m_page = -1;
    }

    void setSocket(const std::shared_ptr<DeviceISocket> &pSocket) override { m_pSocket = pSocket; }
    std::shared_ptr<DeviceISocket> getSocket() override { return m_pSocket; }
    void setPollInterval(int) override {}
    bool isRunning() const override { return false; }
    void addStreamReceiver(int, QObject *) override {}
    void removeStreamReceiver(int) override {}
    void setErrorReceiver(QObject *) override {}
    void setCompletionHandler(ICompletionHandler *) override {}
    void setStreamReader(IStreamReader *) override {}
    void start() override {}
    void stop() override {}
    void post(const std::shared_ptr<DeviceICommRequest> &, QObject *) override {}
    void clearQueue() override {}
    bool isIdle() override { return true; }
    void waitUntilIdle() override {}

private:
    std::shared_ptr<DeviceISocket> m_pSocket;
    int m_page = -1;
};

// What the document holds before the download: a name every format can produce.
inline KAVProgramPtr sentinel()
{
    static const auto pProgram = [] {
        auto p = std::make_shared<KAVSimpleProgram>(QStringLiteral("Program 1"));
        p->addEntry({10.0, 60});
        return p;
    }();
    return pProgram;
}

// The programs a successful read added, as the programs tab lists them.
inline void checkAdded(const KAVDocument &document)
{
    for (const KAVProgramPtr &pProgram : document.getPrograms()) {
        FUZZ_CHECK(pProgram->getEntries().size() <= KAVProgramsStream::MaxEntryCount, pProgram->getName());
        for (const KAVFrequencyEntry &entry : pProgram->getEntries())
            FUZZ_CHECK(std::isfinite(entry.frequency) && entry.frequency >= 0 && entry.duration >= 0,
                       pProgram->getName());
        pProgram->getDuration();
    }
}

template <typename Progress>
class RecordingProgress : public Progress
{
public:
    void setProgress(int percent) override
    {
        FUZZ_CHECK(percent >= 0 && percent <= 100, QString::number(percent));
        ++calls;
    }
    int calls = 0;
};

// Runs read(document, driver, pProgress) on a table area holding flash.
template <typename Progress, typename Reader>
void run(const QByteArray &flash, Reader read)
{
    // Made once: a document reads settings and fonts, a driver opens a unit.
    static KAVDocument *pDocument = new KAVDocument;
    static auto pServer = std::make_shared<BlockServer>();
    static DeviceDriver *pDriver = [] {
        static auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        KAVDemoUnits::addUnit(*pBus, USBFtdiILibrary::ChipFT232R, "KAV", KAVEmulatedUnit::Setup());
        USBFtdiLibrary::setCurrent(pBus);
        auto *pOpened = new DeviceDriver;
        pOpened->setProtocol(pServer, 0);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        FUZZ_CHECK(devices.size() == 1 && pOpened->open(devices.first(), 500000).isSuccess(), QString());
        return pOpened;
    }();
    KAVDocument &document = *pDocument;

    pServer->reset(flash);
    document.clearPrograms();
    document.addProgram(sentinel());
    RecordingProgress<Progress> progress;
    const DeviceResult result = read(document, *pDriver, &progress);
    // The program the document held stays, whatever the unit sent.
    FUZZ_CHECK(document.getProgram(sentinel()->getName()) == sentinel(), result.message());
    FUZZ_CHECK(progress.calls == pServer->blocksRead, result.message());
    if (result.isSuccess())
        checkAdded(document);
    else
        FUZZ_CHECK(document.getProgramCount() == 1 && !result.message().isEmpty(), result.message());
}

// Formats I and III: the decoder on the bytes as they stand, then the download.
template <typename Stream>
void runCounted(const QByteArray &table, const char *magic, bool withOptions,
                const KAVProgramsStream::FirmwareVersion &firmware)
{
    // The download reads blocks until the length the held bytes announce is reached.
    FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, withOptions) >= 5, QString());
    KAVProgramsStream::Programs programs;
    if (KAVProgramsStream::decodeCountedTable(table, magic, withOptions, programs))
        FUZZ_CHECK(KAVProgramsStream::countedTableLength(table, withOptions) <= table.size(), QString());
    else
        FUZZ_CHECK(programs.isEmpty(), QString());

    run<typename Stream::IProgress>(table, [&firmware](KAVDocument &document, DeviceDriver &driver, auto *pProgress) {
        return Stream::read(document, driver, firmware, pProgress);
    });
}

} // namespace ProgramTableDownload
