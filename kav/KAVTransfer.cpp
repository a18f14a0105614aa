/*
 * Runs uploads and downloads of program tables and screen styles against the connected unit,
 * reporting through an observer and waiting through a clock. An upload first builds an UploadPlan
 * (family lookup, fit check, and an image built from the fitting programs), may ask the observer,
 * then runs the erase-and-write procedure matching the family's method, and may read the table
 * back to compare. Each procedure opens one progress display through ProgressScope, enters
 * programming mode, writes the pages and leaves programming mode; any failed device result returns
 * at once. A download reads into a new document with the reader for the family's format and merges
 * only new names.
 */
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
// 1000 steps fill 100 progress units.
constexpr int DeleteWaitSteps = 1000; // about ten seconds after deleting a whole area
constexpr int StepMs = 10;
constexpr int PolledEnterSteps = 20;  // about 0.2 s after 0x20 on the older generation
constexpr int PolledBeforeMs = 50;
constexpr int PolledAfterMs = 20;
// Each page gets 16 progress units, filled as the unit's pending count falls.
constexpr int PolledStepsPerPage = 16;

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
    // The readers report percent, and the download opens its display with a maximum of 100, so the
    // two match.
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

QString KAVTransfer::unknownFirmwareText()
{
    return QStringLiteral("The unit's firmware version is unknown: its product signature could not be read "
                          "when it was connected.\nDisconnect the unit and connect it again.");
}

KAVTransfer::UploadPlan KAVTransfer::prepareUpload(const KAVDocument &document,
                                                   const KAVUnitFamily::ProductIdentity &product,
                                                   const KAVUnitFamily::FirmwareVersion &firmware, bool withoutUnfit)
{
    UploadPlan plan;
    // An empty document is refused before any family lookup.
    if (document.getProgramCount() == 0) {
        plan.refusalTitle = QStringLiteral("No programs");
        plan.refusalText = QStringLiteral("No programs were selected.\nPlease, use at least one program.");
        return plan;
    }
    plan.pFamily = KAVUnitFamily::find(product, firmware);
    // With no family, title and text stay empty; uploadPrograms shows noUploadText in that case.
    if (!plan.pFamily)
        return plan;
    if (!plan.pFamily->hasUpload()) {
        plan.refusalTitle = ConfigError;
        plan.refusalText = QStringLiteral("Unsupported firmware version.");
        return plan;
    }

    // Kept in the plan so the caller can put it before the user.
    plan.pFit = std::make_shared<KAVTableFit>(document, plan.pFamily->format);
    const KAVTableFit &fit = *plan.pFit;
    // When every program is unfit, unfitRefused stays false and no image is built.
    if (fit.getUnfit().size() == document.getProgramCount()) {
        plan.refusalTitle = ConfigError;
        plan.refusalText = fit.describe(plan.pFamily->getModelName());
        return plan;
    }
    // Some programs are unfit and the caller has not allowed leaving them out. unfitRefused lets
    // the caller ask and then call again with withoutUnfit.
    if (!fit.getUnfit().isEmpty() && !withoutUnfit) {
        plan.refusalTitle = ConfigError;
        plan.refusalText = fit.describe(plan.pFamily->getModelName());
        plan.unfitRefused = true;
        return plan;
    }

    KAVDocument fitting;
    const KAVDocument *pSource = &document;
    // Only filtered when needed; otherwise the document itself is encoded.
    if (!fit.getUnfit().isEmpty()) {
        fit.copyFitting(document, fitting);
        pSource = &fitting;
    }
    // Counts what is sent: 12 programs with 2 unfit gives 10.
    plan.programCount = pSource->getProgramCount();
    switch (plan.pFamily->format) {
    case KAVUnitFamily::TableFormat::Format0:
        // The writers build their bytes in their constructors, so pSource may point at the local
        // fitting document.
        plan.pImage = std::make_unique<KAV_0_ProgramsStream>(*pSource, firmware);
        break;
    case KAVUnitFamily::TableFormat::FormatIFixed:
    case KAVUnitFamily::TableFormat::FormatI:
        plan.pImage = std::make_unique<KAV_I_ProgramsStream>(*pSource, product, firmware);
        break;
    case KAVUnitFamily::TableFormat::FormatIII:
        plan.pImage = std::make_unique<KAV_III_ProgramsStream>(*pSource, firmware);
        break;
    case KAVUnitFamily::TableFormat::None:
        break;
    }
    // A writer may still refuse a document the fit check passed, for example one with too many
    // programs; its errorString becomes the refusal text.
    if (!plan.pImage || !plan.pImage->isValid()) {
        plan.refusalTitle = ConfigError;
        plan.refusalText = plan.pImage ? plan.pImage->errorString() : QStringLiteral("Unsupported firmware version.");
    }
    return plan;
}

namespace {

QString noUploadText(const KAVUnitFamily::ProductIdentity &product)
{
    return QStringLiteral("No program table upload exists for product %1/%2.").arg(product.first).arg(product.second);
}

} // namespace

bool KAVTransfer::uploadPrograms(const KAVDocument &document)
{
    // Reset, so a failed call leaves zero counts.
    m_outcome = Outcome();
    const auto pDevice = m_driver.getDevice();
    if (!pDevice) {
        m_observer.critical(UploadError, QStringLiteral("No device is open"));
        return false;
    }
    if (!pDevice->isFirmwareVersionKnown()) {
        m_observer.critical(UploadError, unknownFirmwareText());
        return false;
    }

    const auto product = pDevice->getSerialInfo();
    const auto firmware = pDevice->getFirmwareVersion();
    UploadPlan plan = prepareUpload(document, product, firmware);
    // Asks only when the check found something and the plan would upload, or was held back only by
    // unfit programs. Refusals for other reasons come without a question.
    const bool asked = plan.pFit && !plan.pFit->isClean() && (plan.isReady() || plan.unfitRefused);
    if (asked) {
        // A refusal by the user ends quietly, with no critical message.
        if (!m_observer.confirmUpload(plan.pFamily->getModelName(), *plan.pFit))
            return false;
        if (plan.unfitRefused)
            plan = prepareUpload(document, product, firmware, true);
    }
    if (!plan.isReady()) {
        // Of prepareUpload's refusals, only a missing family leaves the title empty.
        m_observer.critical(plan.refusalTitle.isEmpty() ? QString::fromLatin1(UploadError) : plan.refusalTitle,
                            plan.refusalTitle.isEmpty() ? noUploadText(product) : plan.refusalText);
        return false;
    }

    DeviceResult result = run(*plan.pImage, *plan.pFamily);
    // Verification runs only when enabled and when the family can download at this firmware,
    // because it reads the table back in blocks.
    if (result.isSuccess() && m_verify && plan.pFamily->hasDownload(firmware)) {
        result = verifyTable(*plan.pImage);
        // verified is true only when a verification ran and passed.
        m_outcome.verified = result.isSuccess();
    }
    if (!result.isSuccess()) {
        m_observer.critical(UploadError, result.message());
        return false;
    }
    // Set only after the whole upload, and any verification, succeeded.
    m_outcome.programs = plan.programCount;
    return true;
}

QString KAVTransfer::styleRefusal(const Device *pDevice, KAVUnitFamily::Screen screen)
{
    if (!pDevice)
        return QStringLiteral("No unit is connected.\nConnect a unit on the \"Programs\" tab first.");
    const KAVUnitFamily *pFamily = KAVUnitFamily::findProduct(pDevice->getSerialInfo());
    const QString tabFamily = KAVUnitFamily::screenName(screen);
    // Refuses a unit of another screen family, and a product not found at all.
    if (!pFamily || pFamily->screen != screen) {
        const QString model = KAVUnitFamily::modelName(pDevice->getSerialInfo(), pDevice->getDescription());
        return QStringLiteral("The connected unit is an %1 (%2), which does not take %3 styles.\n"
                              "This tab styles %3 units only; connect one of them.")
            .arg(model, pFamily && pFamily->screen != KAVUnitFamily::Screen::None
                            ? KAVUnitFamily::screenName(pFamily->screen)
                            : QStringLiteral("product %1/%2").arg(pDevice->getSerialInfo().first).arg(pDevice->getSerialInfo().second),
                 tabFamily);
    }
    if (!pDevice->isFirmwareVersionKnown())
        return unknownFirmwareText();
    return QString();
}

bool KAVTransfer::uploadStyle(const BootloaderIData &image, KAVUnitFamily::Screen screen)
{
    m_outcome = Outcome();
    const auto pDevice = m_driver.getDevice();
    const QString refusal = styleRefusal(pDevice.get(), screen);
    if (!refusal.isEmpty()) {
        m_observer.critical(UploadError, refusal);
        return false;
    }
    if (!image.isValid()) {
        m_observer.critical(ConfigError, image.errorString());
        return false;
    }
    // Styles go through the table-erase procedure with their own delete and page commands.
    const DeviceResult result =
        tableEraseUpload(image, KAVCommRequest::DeleteStyle, KAVCommRequest::StylePageDone,
                         QStringLiteral("Deleting screen style"));
    if (!result.isSuccess()) {
        m_observer.critical(UploadError, result.message());
        return false;
    }
    return true;
}

DeviceResult KAVTransfer::run(const BootloaderIData &image, const KAVUnitFamily &family)
{
    switch (family.method) {
    case Method::SectorErase:
        return sectorEraseUpload(image, family.clearingLabel);
    case Method::TableErase:
        return tableEraseUpload(image, KAVCommRequest::DeleteTable, KAVCommRequest::TablePageDone,
                                QStringLiteral("Deleting table"));
    case Method::Polled:
        return polledUpload(image);
    case Method::None:
        break;
    }
    // Method::None lands on this failure.
    return DeviceResult::failure(QStringLiteral("Unsupported firmware version."));
}

void KAVTransfer::step(const QString &label, int value)
{
    m_observer.setProgressLabel(label);
    m_observer.setProgressValue(value);
    m_observer.processEvents();
}

// Progress is i / 10 + valueOffset; 100 steps at offset 0 show 0 to 9, and the next phase starts
// at 10.
void KAVTransfer::wait(int steps, int valueOffset)
{
    for (int i = 0; i < steps; ++i) {
        m_observer.setProgressValue(i / 10 + valueOffset);
        m_observer.processEvents();
        // Each step waits on the injected clock, so a virtual clock makes the whole wait cost no
        // time.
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
    // verifyTable reads this value instead of asking the unit again.
    m_pageSize = pageSize;
    return result;
}

DeviceResult KAVTransfer::enterProgramming()
{
    const DeviceResult result = m_unit.application(KAVCommRequest::EnterProgramming);
    // The label is set only after the unit accepted the command.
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
    // Runs on every return, including each RETURN_IF_FAILED, so the display never stays open.
    ~ProgressScope() { m_observer.endProgress(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    KAVITransferObserver &m_observer;
};

// Evaluates the expression once and returns its result from the enclosing function when it failed;
// the do-while makes it a single statement.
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
    // One unit per page plus 10 for the enter wait; 25 pages give 35.
    const ProgressScope progress(m_observer, pages + EnterWaitSteps / 10, false);
    RETURN_IF_FAILED(enterProgramming());
    wait(EnterWaitSteps, 0);

    if (clearingLabel)
        m_observer.setProgressLabel(QStringLiteral("Clearing session data"));
    // Sent whether or not the label was shown.
    RETURN_IF_FAILED(m_unit.application(KAVCommRequest::ClearSession));

    const int offset = EnterWaitSteps / 10;
    // One sector per PagesPerSector pages. With 4 pages per sector, pages 0, 4 and 8 delete
    // sectors FirstSector, FirstSector + 1 and FirstSector + 2.
    int sector = FirstSector;
    for (int page = 0; page < pages; ++page) {
        // Each sector is deleted just before its first page is written.
        if (page % PagesPerSector == 0) {
            step(QStringLiteral("Deleting sector %1").arg(sector), page + offset);
            // The sector number goes out as a single byte.
            RETURN_IF_FAILED(m_unit.application(KAVCommRequest::DeleteSector, QByteArray(1, char(sector))));
            RETURN_IF_FAILED(m_unit.application(KAVCommRequest::SectorDeleteGo));
            ++sector;
        }
        step(QStringLiteral("Programming page %1").arg(page), page + offset);
        RETURN_IF_FAILED(m_unit.transferPage(image, pageSize, page, KAVCommRequest::TablePageDone));
    }
    // Sent only after every page was written; an earlier failure returns without leaving
    // programming mode.
    return m_unit.application(KAVCommRequest::LeaveProgramming);
}

DeviceResult KAVTransfer::tableEraseUpload(const BootloaderIData &image, quint8 deleteCommand, quint8 pageCommand,
                                           const QString &deleteLabel)
{
    // 10 units for the enter wait plus 100 for the delete wait.
    const int offset = EnterWaitSteps / 10 + DeleteWaitSteps / 10;
    int pageSize = 0;
    int pages = 0;
    RETURN_IF_FAILED(preparePages(image, pageSize, pages));
    const ProgressScope progress(m_observer, pages + offset, false);
    RETURN_IF_FAILED(enterProgramming());
    wait(EnterWaitSteps, 0);

    // The whole area is deleted once, then the unit gets ten seconds before the first page.
    RETURN_IF_FAILED(m_unit.application(deleteCommand));
    m_observer.setProgressLabel(deleteLabel);
    // Continues from 10, showing 10 to 109.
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
    // 16 units per page, shown at once.
    const ProgressScope progress(m_observer, PolledStepsPerPage * pages, true);
    RETURN_IF_FAILED(enterProgramming());
    // The enter wait keeps the window responsive but does not move the progress value.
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
    // waited grows by one interval per poll. Progress shows base + 16 - pending, so 12 pending
    // shows base + 4.
    for (int waited = 0; pending != 0; waited += intervalMs) {
        // Checked before each sleep, so the unit is polled about BusyLimitMs / intervalMs times
        // before giving up.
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

DeviceResult KAVTransfer::verifyTable(const BootloaderIData &image)
{
    // Uses the page size preparePages stored during the upload just run.
    const int pageSize = m_pageSize;
    if (pageSize < 1)
        return DeviceResult::failure(QStringLiteral("Data from device is corrupt"));
    const int pages = image.pageCount(pageSize);
    const ProgressScope progress(m_observer, pages, true, QStringLiteral("Verifying"));
    QByteArray table;
    for (int page = 0; page < pages; ++page) {
        step(QStringLiteral("Verifying page %1").arg(page), page);
        // the same 256-byte block reads the download uses
        const qint64 end = qint64(page + 1) * pageSize;
        while (table.size() < end)
            RETURN_IF_FAILED(m_unit.readBlock(table.size() / KAVUnitCommands::BlockSize, table));
        // Only this page's slice is compared; bytes past it stay for later pages.
        if (table.mid(page * pageSize, pageSize) != image.pageData(pageSize, page))
            return DeviceResult::failure(
                QStringLiteral("Verification failed: page %1 reads back different from what was written.\n"
                               "Upload the programs again; if it fails again, the unit's memory may be faulty.")
                    .arg(page));
    }
    return DeviceResult();
}

bool KAVTransfer::downloadPrograms(KAVDocument &document)
{
    m_outcome = Outcome();
    const auto pDevice = m_driver.getDevice();
    if (!pDevice) {
        m_observer.critical(DownloadTitle, QStringLiteral("No device is open"));
        return false;
    }
    if (!pDevice->isFirmwareVersionKnown()) {
        m_observer.critical(DownloadTitle, unknownFirmwareText());
        return false;
    }
    const KAVUnitFamily::ProductIdentity product = pDevice->getSerialInfo();
    const KAVUnitFamily::FirmwareVersion firmware = pDevice->getFirmwareVersion();
    const QString refusal = downloadRefusal(product, firmware);
    if (!refusal.isEmpty()) {
        m_observer.critical(DownloadTitle, refusal);
        return false;
    }
    // Cannot be null here, because downloadRefusal made the same lookup and passed.
    const KAVUnitFamily *pFamily = KAVUnitFamily::find(product, firmware);

    // Reading into a separate document leaves the user's document untouched when the read fails.
    KAVDocument downloaded;
    DeviceResult result;
    {
        // Scoped so the progress display closes before any critical message appears.
        ReadProgress progress(m_observer);
        const ProgressScope scope(m_observer, 100, true, QStringLiteral("Downloading program table"));
        switch (pFamily->download) {
        case KAVUnitFamily::TableFormat::FormatI:
            result = KAV_I_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
            break;
        case KAVUnitFamily::TableFormat::FormatIII:
            result = KAV_III_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
            break;
        case KAVUnitFamily::TableFormat::Format0:
            result = KAV_0_ProgramsStream::read(downloaded, m_driver, firmware, &progress);
            break;
        case KAVUnitFamily::TableFormat::FormatIFixed:
        case KAVUnitFamily::TableFormat::None:
            result = KAVProgramsStream::unsupportedFirmware();
            break;
        }
    }
    if (!result.isSuccess()) {
        // The empty-table result is recognised by its message and shown without the "failed"
        // prefix.
        const bool empty = result.message() == KAVProgramsStream::noTable().message();
        m_observer.critical(DownloadTitle,
                            empty ? result.message()
                                  : QStringLiteral("Downloading of programs failed:\n") + result.message());
        return false;
    }
    // programs counts everything read, while added counts only new names: 8 read with 3 already
    // present gives 5 added.
    m_outcome.programs = downloaded.getProgramCount();
    for (const QString &name : downloaded.getProgramNames()) {
        if (!document.containsProgram(name)) {
            document.addProgram(downloaded.getProgram(name));
            ++m_outcome.added;
        }
    }
    return true;
}

QString KAVTransfer::downloadRefusal(const KAVUnitFamily::ProductIdentity &product,
                                     const KAVUnitFamily::FirmwareVersion &firmware)
{
    const KAVUnitFamily *pFamily = KAVUnitFamily::find(product, firmware);
    if (!pFamily)
        return QStringLiteral("Product %1/%2 has no program download.").arg(product.first).arg(product.second);
    // The family is known but has no download format at all.
    if (pFamily->download == KAVUnitFamily::TableFormat::None)
        return QStringLiteral("The %1 (product %2/%3) cannot send its program table back: its firmware has no "
                              "download.")
            .arg(pFamily->getModelName())
            .arg(product.first)
            .arg(product.second);
    // The family downloads, but not at this firmware version.
    if (!pFamily->hasDownload(firmware))
        return QStringLiteral("Downloading of programs is not supported by the current firmware version");
    return QString();
}
