#include "KAVTransfer.h"

#include "DeviceDriver.h"
#include "DeviceResult.h"
#include "KAVCommRequest.h"
#include "KAVDocument.h"
#include "KAVITransferObserver.h"
#include "KAV_0_ProgramsStream.h"
#include "KAV_III_ProgramsStream.h"
#include "KAV_I_ProgramsStream.h"

namespace {

const char *const UploadError = "Upload error";
const char *const ConfigError = "Config error";
const char *const DownloadTitle = "Download programs";

// Progress steps the fixed waits take ahead of the pages.
constexpr int EnterWaitSteps = 100;   // about one second after 0x20
constexpr int DeleteWaitSteps = 1000; // about ten seconds after deleting a whole area
constexpr int StepMs = 10;
constexpr int PolledEnterSteps = 20;  // about 0.2 s after 0x20 on the older generation
constexpr int PolledBeforeMs = 50;
constexpr int PolledAfterMs = 20;
constexpr int PolledStepsPerPage = 16;

bool isFirstSeries(const KAVProgramsStream::ProductIdentity &product)
{
    return product.first == 9 && product.second >= 1 && product.second <= 3;
}

// The readers report in percent; the observer shows it and lets the window paint.
class ReadProgress : public KAV_0_ProgramsStream::IProgress,
                     public KAV_I_ProgramsStream::IProgress,
                     public KAV_III_ProgramsStream::IProgress
{
public:
    explicit ReadProgress(KAVITransferObserver &observer)
        : m_observer(observer)
    {
    }
    void setProgress(int percent) override
    {
        m_observer.setProgressValue(percent);
        m_observer.processEvents();
    }

private:
    KAVITransferObserver &m_observer;
};

} // namespace

KAVTransfer::KAVTransfer(DeviceDriver &driver, KAVITransferObserver &observer, KAVIClock &clock)
    : m_driver(driver)
    , m_unit(driver)
    , m_observer(observer)
    , m_clock(clock)
{
}

bool KAVTransfer::selectUpload(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                               const KAVProgramsStream::FirmwareVersion &firmware,
                               std::unique_ptr<KAVProgramsStream> &image, Method &method, bool &kav3)
{
    const int major = firmware.first;
    kav3 = false;
    if (product == qMakePair(22, 1)) {
        image = std::make_unique<KAV_0_ProgramsStream>(document, firmware);
        method = major == 1 ? Method::Polled : Method::None;
    } else if (isFirstSeries(product)) {
        image = std::make_unique<KAV_I_ProgramsStream>(document, product, firmware);
        method = major == 1 ? Method::TableErase : major == 2 ? Method::SectorErase : Method::None;
    } else if (product == qMakePair(32, 1)) {
        image = std::make_unique<KAV_I_ProgramsStream>(document, product, firmware);
        method = Method::SectorErase;
    } else if (product == qMakePair(16, 1)) {
        image = std::make_unique<KAV_III_ProgramsStream>(document, firmware);
        method = major >= 1 && major <= 3 ? Method::SectorErase : Method::None;
        kav3 = true;
    } else {
        return false;
    }
    return true;
}

bool KAVTransfer::prepareUpload(const KAVDocument &document, const KAVProgramsStream::ProductIdentity &product,
                                const KAVProgramsStream::FirmwareVersion &firmware,
                                std::unique_ptr<KAVProgramsStream> &image, Method &method, bool &kav3,
                                QString &refusalTitle, QString &refusalText)
{
    refusalTitle.clear();
    refusalText.clear();
    if (document.getProgramCount() == 0) {
        refusalTitle = QStringLiteral("No programs");
        refusalText = QStringLiteral("No programs were selected.\nPlease, use at least one program.");
        return false;
    }
    method = Method::None;
    if (!selectUpload(document, product, firmware, image, method, kav3))
        return false;
    if (!image->isValid()) {
        refusalTitle = ConfigError;
        refusalText = image->errorString();
        return false;
    }
    if (method == Method::None) {
        refusalTitle = ConfigError;
        refusalText = QStringLiteral("Unsupported firmware version.");
        return false;
    }
    return true;
}

bool KAVTransfer::uploadPrograms(const KAVDocument &document)
{
    const auto pDevice = m_driver.getDevice();
    if (!pDevice) {
        m_observer.critical(UploadError, QStringLiteral("No device is open"));
        return false;
    }

    std::unique_ptr<KAVProgramsStream> pImage;
    Method method = Method::None;
    bool kav3 = false;
    QString refusalTitle;
    QString refusalText;
    if (!prepareUpload(document, pDevice->getSerialInfo(), pDevice->getFirmwareVersion(), pImage, method, kav3,
                       refusalTitle, refusalText)) {
        if (!refusalTitle.isEmpty())
            m_observer.critical(refusalTitle, refusalText);
        return false;
    }
    const DeviceResult result = run(*pImage, method, kav3);
    if (!result.isSuccess()) {
        m_observer.critical(UploadError, result.message());
        return false;
    }
    return true;
}

bool KAVTransfer::uploadStyle(const BootloaderIData &image)
{
    if (!image.isValid()) {
        m_observer.critical(ConfigError, image.errorString());
        return false;
    }
    const DeviceResult result =
        tableEraseUpload(image, KAVCommRequest::DeleteStyle, KAVCommRequest::StylePageDone,
                         QStringLiteral("Deleting screen style"));
    if (!result.isSuccess()) {
        m_observer.critical(UploadError, result.message());
        return false;
    }
    return true;
}

DeviceResult KAVTransfer::run(const BootloaderIData &image, Method method, bool kav3)
{
    switch (method) {
    case Method::SectorErase:
        return sectorEraseUpload(image, kav3);
    case Method::TableErase:
        return tableEraseUpload(image, KAVCommRequest::DeleteTable, KAVCommRequest::TablePageDone,
                                QStringLiteral("Deleting table"));
    case Method::Polled:
        return polledUpload(image);
    case Method::None:
        break;
    }
    return DeviceResult::failure(QStringLiteral("Unsupported firmware version."));
}

void KAVTransfer::step(const QString &label, int value)
{
    m_observer.setProgressLabel(label);
    m_observer.setProgressValue(value);
    m_observer.processEvents();
}

void KAVTransfer::wait(int steps, int valueOffset)
{
    for (int i = 0; i < steps; ++i) {
        m_observer.setProgressValue(i / 10 + valueOffset);
        m_observer.processEvents();
        m_clock.sleep(StepMs);
    }
}

DeviceResult KAVTransfer::preparePages(const BootloaderIData &image, int &pageSize, int &pages)
{
    const DeviceResult result = m_unit.pageSize(pageSize);
    if (!result.isSuccess())
        return result;
    if (pageSize < 1) // a page count needs a page size
        return DeviceResult::failure(QStringLiteral("Data from device is corrupt"));
    pages = image.pageCount(pageSize);
    return result;
}

DeviceResult KAVTransfer::enterProgramming()
{
    const DeviceResult result = m_unit.application(KAVCommRequest::EnterProgramming);
    if (result.isSuccess())
        m_observer.setProgressLabel(QStringLiteral("Entering programming mode"));
    return result;
}

// Closes the progress display however the procedure ends.
class KAVTransfer::ProgressScope
{
public:
    ProgressScope(KAVITransferObserver &observer, int maximum, bool showNow, const QString &label = QString())
        : m_observer(observer)
    {
        m_observer.beginProgress(maximum, label, showNow);
    }
    ~ProgressScope() { m_observer.endProgress(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    KAVITransferObserver &m_observer;
};

#define RETURN_IF_FAILED(expression)                          \
    do {                                              \
        const DeviceResult tried_ = (expression);     \
        if (!tried_.isSuccess())                      \
            return tried_;                            \
    } while (false)

DeviceResult KAVTransfer::sectorEraseUpload(const BootloaderIData &image, bool clearingLabel)
{
    int pageSize = 0;
    int pages = 0;
    RETURN_IF_FAILED(preparePages(image, pageSize, pages));
    const ProgressScope progress(m_observer, pages + EnterWaitSteps / 10, false);
    RETURN_IF_FAILED(enterProgramming());
    wait(EnterWaitSteps, 0);

    if (clearingLabel)
        m_observer.setProgressLabel(QStringLiteral("Clearing session data"));
    RETURN_IF_FAILED(m_unit.application(KAVCommRequest::ClearSession));

    const int offset = EnterWaitSteps / 10;
    int sector = FirstSector;
    for (int page = 0; page < pages; ++page) {
        // Each sector is deleted just before its first page is written.
        if (page % PagesPerSector == 0) {
            step(QStringLiteral("Deleting sector %1").arg(sector), page + offset);
            RETURN_IF_FAILED(m_unit.application(KAVCommRequest::DeleteSector, QByteArray(1, char(sector))));
            RETURN_IF_FAILED(m_unit.application(KAVCommRequest::SectorDeleteGo));
            ++sector;
        }
        step(QStringLiteral("Programming page %1").arg(page), page + offset);
        RETURN_IF_FAILED(m_unit.transferPage(image, pageSize, page, KAVCommRequest::TablePageDone));
    }
    return m_unit.application(KAVCommRequest::LeaveProgramming);
}

DeviceResult KAVTransfer::tableEraseUpload(const BootloaderIData &image, quint8 deleteCommand, quint8 pageCommand,
                                           const QString &deleteLabel)
{
    const int offset = EnterWaitSteps / 10 + DeleteWaitSteps / 10;
    int pageSize = 0;
    int pages = 0;
    RETURN_IF_FAILED(preparePages(image, pageSize, pages));
    const ProgressScope progress(m_observer, pages + offset, false);
    RETURN_IF_FAILED(enterProgramming());
    wait(EnterWaitSteps, 0);

    RETURN_IF_FAILED(m_unit.application(deleteCommand));
    m_observer.setProgressLabel(deleteLabel);
    wait(DeleteWaitSteps, EnterWaitSteps / 10);

    for (int page = 0; page < pages; ++page) {
        step(QStringLiteral("Programming page %1").arg(page), page + offset);
        RETURN_IF_FAILED(m_unit.transferPage(image, pageSize, page, pageCommand));
    }
    return m_unit.application(KAVCommRequest::LeaveProgramming);
}

DeviceResult KAVTransfer::polledUpload(const BootloaderIData &image)
{
    int pageSize = 0;
    int pages = 0;
    RETURN_IF_FAILED(preparePages(image, pageSize, pages));
    const ProgressScope progress(m_observer, PolledStepsPerPage * pages, true);
    RETURN_IF_FAILED(enterProgramming());
    for (int i = 0; i < PolledEnterSteps; ++i) {
        m_observer.processEvents();
        m_clock.sleep(StepMs);
    }

    for (int page = 0; page < pages; ++page) {
        const int base = PolledStepsPerPage * page;
        step(QStringLiteral("Programming page %1").arg(page), base);

        // The unit may still be busy with the previous page.
        RETURN_IF_FAILED(waitWhileBusy(PolledBeforeMs, -1));
        RETURN_IF_FAILED(m_unit.transferPage(image, pageSize, page, KAVCommRequest::TablePageDone));
        // The pending count shows how far the unit has stored the page.
        RETURN_IF_FAILED(waitWhileBusy(PolledAfterMs, base));
    }
    return m_unit.application(KAVCommRequest::LeaveProgramming);
}

DeviceResult KAVTransfer::waitWhileBusy(int intervalMs, int progressBase)
{
    int pending = 0;
    RETURN_IF_FAILED(m_unit.busyCount(pending));
    for (int waited = 0; pending != 0; waited += intervalMs) {
        if (waited >= BusyLimitMs)
            return DeviceResult::failure(QStringLiteral("Target device is busy"));
        if (progressBase >= 0) {
            m_observer.setProgressValue(progressBase + PolledStepsPerPage - pending);
            m_observer.processEvents();
        }
        m_clock.sleep(intervalMs);
        m_observer.processEvents();
        RETURN_IF_FAILED(m_unit.busyCount(pending));
    }
    return DeviceResult();
}

bool KAVTransfer::downloadPrograms(KAVDocument &document)
{
    const auto pDevice = m_driver.getDevice();
    if (!pDevice)
        return false;
    const KAVProgramsStream::ProductIdentity product = pDevice->getSerialInfo();
    const KAVProgramsStream::FirmwareVersion firmware = pDevice->getFirmwareVersion();
    const bool firstSeries = isFirstSeries(product);
    if (!firstSeries && product != qMakePair(16, 1) && product != qMakePair(22, 1))
        return false; // product 32 has no download

    if (firstSeries && !KAVProgramsStream::isAtLeast(firmware, 2, 1)) {
        m_observer.critical(DownloadTitle, QStringLiteral("Downloading of programs is not supported by the current "
                                                          "firmware version"));
        return false;
    }

    KAVDocument downloaded;
    DeviceResult result;
    {
        ReadProgress progress(m_observer);
        const ProgressScope scope(m_observer, 100, false, QStringLiteral("Downloading program table"));
        if (firstSeries)
            result = KAV_I_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
        else if (product.first == 16)
            result = KAV_III_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
        else
            result = KAV_0_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
    }
    if (!result.isSuccess()) {
        m_observer.critical(DownloadTitle, QStringLiteral("Downloading of programs failed:\n") + result.message());
        return false;
    }
    for (const QString &name : downloaded.getProgramNames()) {
        if (!document.containsProgram(name))
            document.addProgram(downloaded.getProgram(name));
    }
    return true;
}
