#pragma once

#include "KAVIClock.h"
#include "KAVProgramsStream.h"
#include "KAVUnitCommands.h"

#include <QString>

#include <memory>

class BootloaderIData;
class DeviceDriver;
class DeviceResult;
class KAVDocument;
class KAVITransferObserver;

// The procedures behind the device buttons: uploading the program table,
// downloading it back, and uploading a screen style. Each runs in the
// calling (GUI) thread, one command after another on the open unit, shows
// its progress through the observer and ends at the first failure with one
// critical message. Nothing is retried.
class KAVTransfer
{
public:
    // How an image reaches the flash.
    enum class Method {
        None,        // the unit's firmware has no procedure
        SectorErase, // tables I and III: each 256-page sector deleted before its first page
        TableErase,  // table I-fixed and styles: the whole area deleted, then a ten-second wait
        Polled       // table 0: the unit is asked whether it is ready before and after each page
    };

    // Sector-erase uploads start at this flash sector; 256 pages per sector.
    static constexpr int FirstSector = 13;
    static constexpr int PagesPerSector = 256;
    // Polling the older generation gives up after this long without getting ready.
    static constexpr int BusyLimitMs = 30000;

    KAVTransfer(DeviceDriver &driver, KAVITransferObserver &observer, KAVIClock &clock = KAVIClock::current());

    // "to device": encodes the document for the open unit and writes it.
    // True when the table was written; refusals and failures have been shown.
    bool uploadPrograms(const KAVDocument &document);
    // "from device": reads the unit's table and adds each program whose name
    // the document does not hold. The document changes only on success.
    bool downloadPrograms(KAVDocument &document);
    // A screen style: the table-erase upload with the style commands.
    bool uploadStyle(const BootloaderIData &image);

    // The procedures; each returns the first failure, its progress closed.
    DeviceResult sectorEraseUpload(const BootloaderIData &image, bool clearingLabel);
    // deleteLabel names what the delete command clears, for the progress.
    DeviceResult tableEraseUpload(const BootloaderIData &image, quint8 deleteCommand, quint8 pageCommand,
                                  const QString &deleteLabel);
    DeviceResult polledUpload(const BootloaderIData &image);

    // What "to device" flashes on a unit: its image and procedure, or false
    // with the refusal's title and text ("No programs", "Config error"), which
    // uploadPrograms() shows. An empty title: the unit gets no program upload.
    static bool prepareUpload(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                              const KAVProgramsStream::FirmwareVersion &firmware,
                              std::unique_ptr<KAVProgramsStream> &image, Method &method, bool &kav3,
                              QString &refusalTitle, QString &refusalText);
    // Which image and procedure a unit gets; false for a unit this tool does not upload to.
    static bool selectUpload(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                             const KAVProgramsStream::FirmwareVersion &firmware,
                             std::unique_ptr<KAVProgramsStream> &image, Method &method, bool &kav3);

private:
    class ProgressScope;

    DeviceResult run(const BootloaderIData &image, Method method, bool kav3);
    // The unit's page size and the image's pages in it, before anything is shown.
    DeviceResult preparePages(const BootloaderIData &image, int &pageSize, int &pages);
    // 0x20, which every upload sends first.
    DeviceResult enterProgramming();
    // A fixed wait in 10 ms steps showing the value i / 10 + valueOffset.
    void wait(int steps, int valueOffset);
    void step(const QString &label, int value);
    // Polls the unit's pending-page count every intervalMs until it is 0
    // (failing after BusyLimitMs); with progressBase >= 0 the count shows as
    // progress within the page that starts there.
    DeviceResult waitWhileBusy(int intervalMs, int progressBase);

    DeviceDriver &m_driver;
    KAVUnitCommands m_unit;
    KAVITransferObserver &m_observer;
    KAVIClock &m_clock;
};
