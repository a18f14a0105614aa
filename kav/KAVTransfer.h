#pragma once

#include "KAVIClock.h"
#include "KAVProgramsStream.h"
#include "KAVTableFit.h"
#include "KAVUnitFamily.h"
#include "KAVUnitCommands.h"

#include <QString>

#include <memory>

class BootloaderIData;
class Device;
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
    using Method = KAVUnitFamily::Method;

    // Sector-erase uploads start at this flash sector; 256 pages per sector.
    static constexpr int FirstSector = 13;
    static constexpr int PagesPerSector = 256;
    // Polling the older generation gives up after this long without getting ready.
    static constexpr int BusyLimitMs = 30000;

    // What "to device" flashes on a unit, or why it flashes nothing.
    struct UploadPlan
    {
        const KAVUnitFamily *pFamily = nullptr; // nullptr: the product has no upload at all
        std::shared_ptr<KAVTableFit> pFit;      // what the unit's format cannot hold or keep
        std::unique_ptr<KAVProgramsStream> pImage;
        int programCount = 0; // programs in the image
        // A refusal before anything is sent ("No programs", "Config error");
        // both empty while the plan can run. An empty title with no family:
        // the unit gets no program upload.
        QString refusalTitle;
        QString refusalText;
        // Refused only because some programs do not fit; the user may upload the others.
        bool unfitRefused = false;

        bool isReady() const { return pImage && refusalTitle.isEmpty() && pFamily; }
        Method method() const { return pFamily ? pFamily->method : Method::None; }
    };

    // What the last procedure achieved, for the status bar and the console.
    struct Outcome
    {
        int programs = 0;      // written by an upload, or read by a download
        int added = 0;         // of those read, how many the document did not hold
        bool verified = false; // the written table was read back and compared
    };

    KAVTransfer(DeviceDriver &driver, KAVITransferObserver &observer, KAVIClock &clock = KAVIClock::current());

    // Whether an upload reads the table back and compares it (default on).
    void setVerify(bool verify) { m_verify = verify; }

    // "to device": checks the document against the unit's table format, asks
    // the observer when programs do not fit or lose something, encodes the
    // document for the open unit, writes it and, where the unit can read its
    // table back, verifies it. True when the table was written; refusals and
    // failures have been shown.
    bool uploadPrograms(const KAVDocument &document);
    // "from device": reads the unit's table and adds each program whose name
    // the document does not hold. The document changes only on success.
    bool downloadPrograms(KAVDocument &document);
    // A screen style: the table-erase upload with the style commands, sent
    // only to a unit whose family takes the screen's styles.
    bool uploadStyle(const BootloaderIData &image, KAVUnitFamily::Screen screen);
    const Outcome &getOutcome() const { return m_outcome; }

    // The procedures; each returns the first failure, its progress closed.
    DeviceResult sectorEraseUpload(const BootloaderIData &image, bool clearingLabel);
    // deleteLabel names what the delete command clears, for the progress.
    DeviceResult tableEraseUpload(const BootloaderIData &image, quint8 deleteCommand, quint8 pageCommand,
                                  const QString &deleteLabel);
    DeviceResult polledUpload(const BootloaderIData &image);
    // Reads the table area back block by block and compares it with the
    // image's pages; the failure names the first page that differs.
    DeviceResult verifyTable(const BootloaderIData &image);

    // What "to device" flashes on a unit. withoutUnfit leaves out the
    // programs the unit's format cannot hold instead of refusing them.
    static UploadPlan prepareUpload(const KAVDocument &document, const KAVUnitFamily::ProductIdentity &product,
                                    const KAVUnitFamily::FirmwareVersion &firmware, bool withoutUnfit = false);

    // Why the open unit cannot take a style for that screen; empty when it can.
    static QString styleRefusal(const Device *pDevice, KAVUnitFamily::Screen screen);
    // Why "from device" cannot run on such a unit; empty when it can.
    static QString downloadRefusal(const KAVUnitFamily::ProductIdentity &product,
                                   const KAVUnitFamily::FirmwareVersion &firmware);
    // The refusal of every transfer while the unit's firmware version is unknown.
    static QString unknownFirmwareText();

private:
    class ProgressScope;

    DeviceResult run(const BootloaderIData &image, const KAVUnitFamily &family);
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
    bool m_verify = true;
    int m_pageSize = 0; // of the last upload
    Outcome m_outcome;
};
