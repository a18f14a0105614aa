/*
 * Gives every unit-talking subcommand the same start and end around its own work. Option setup
 * adds the demo and FTDI-backend switches before the subclass's own. Argument preparation turns
 * --demo-units=FOLDER into a bare flag and keeps the folder. run then starts a bus, calls
 * runDevice and stops the bus. Starting either installs the emulated demo units, saving the FTDI
 * library in use, or installs the chosen real backend, and then creates the connection watcher and
 * polls it once. Unit lookups and connections go through that watcher, so they work only between
 * startBus and stopBus.
 */
#include "CliDeviceCommand.h"

#include "Bootloader.h"
#include "CliConsole.h"
#include "Device.h"
#include "KAVApplicationTraits.h"
#include "KAVDemoUnits.h"
#include "KAVUnitFamily.h"
#include "ProductSignature.h"
#include "USBConnectionState.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiBackend.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiStatus.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

const char *const DemoOption = "demo-units";

} // namespace

CliDeviceCommand::CliDeviceCommand(const QString &name, const QString &arguments, const QString &summary)
    : CliCommand(name, arguments, summary)
{
}

CliDeviceCommand::~CliDeviceCommand()
{
    // run already stops the bus after runDevice; this call then finds each pointer empty and does
    // nothing more.
    stopBus();
}

QString CliDeviceCommand::chipName(quint32 chipType)
{
    switch (chipType) {
    case USBFtdiILibrary::ChipFT232R: return QStringLiteral("FT232R");
    case USBFtdiILibrary::ChipFT2232H: return QStringLiteral("FT2232H");
    case USBFtdiILibrary::ChipFT232H: return QStringLiteral("FT232H");
    case USBFtdiILibrary::ChipFTX: return QStringLiteral("FT-X");
    // Unknown types still get a name that carries their number, e.g. "type 9".
    default: return QStringLiteral("type %1").arg(chipType);
    }
}

void CliDeviceCommand::setUpParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        QLatin1String(DemoOption),
        QStringLiteral("Use the emulated demo units instead of USB. Written as --demo-units=FOLDER, "
                       "the units keep their memory in FOLDER between runs.")));
    parser.addOption(QCommandLineOption(
        QLatin1String(USBFtdiBackend::Option),
        QStringLiteral("Reach USB units through the FTDI D2XX driver library (d2xx) or libftdi1 (libftdi). "
                       "Without it: the environment variable %1, else the platform's own.")
            .arg(QLatin1String(USBFtdiBackend::EnvironmentVariable)),
        QStringLiteral("backend")));
    setUpDeviceParser(parser);
}

QStringList CliDeviceCommand::prepareArguments(const QStringList &arguments)
{
    // QCommandLineParser has no options with an optional value
    QStringList prepared;
    for (const QString &argument : arguments) {
        QString folder;
        // Each argument is tested on its own. --demo-units=FOLDER becomes plain --demo-units and
        // FOLDER goes to m_demoFolder for startBus to read later; other arguments pass unchanged.
        if (KAVDemoUnits::isRequested(QStringList{argument}, &folder)) {
            m_demoFolder = folder;
            prepared << QStringLiteral("--%1").arg(QLatin1String(DemoOption));
        } else {
            prepared << argument;
        }
    }
    return prepared;
}

int CliDeviceCommand::run(const QCommandLineParser &parser, CliConsole &console)
{
    // A failed start is returned as it is, Failure or UsageError, and runDevice is not called.
    const int started = startBus(parser, console);
    if (started != Success)
        return started;
    const int result = runDevice(parser, console);
    stopBus();
    return result;
}

int CliDeviceCommand::startBus(const QCommandLineParser &parser, CliConsole &console)
{
    if (parser.isSet(QLatin1String(DemoOption))) {
        // An empty folder skips creating one; mkpath also creates missing parents. On failure the
        // command stops before the library is touched.
        if (!m_demoFolder.isEmpty() && !QDir().mkpath(m_demoFolder)) {
            console.printError(QStringLiteral("Unable to use the folder \"%1\" for the demo units.").arg(m_demoFolder));
            return Failure;
        }
        // Saved so stopBus can put this library back when the demo bus goes away.
        m_pPreviousLibrary = USBFtdiLibrary::current();
        m_pDemoBus = KAVDemoUnits::install(m_demoFolder);
    } else {
        // real units, through the FTDI library the tool would choose
        USBFtdiBackend::Kind backend = USBFtdiBackend::Platform;
        QStringList arguments;
        // The option is turned back into the "--NAME=VALUE" form so USBFtdiBackend::requested
        // reads what the tool's own command line would hold. Without the option the list stays
        // empty and requested picks the default that the help text names.
        if (parser.isSet(QLatin1String(USBFtdiBackend::Option)))
            arguments << QStringLiteral("--%1=%2").arg(QLatin1String(USBFtdiBackend::Option),
                                                       parser.value(QLatin1String(USBFtdiBackend::Option)));
        QString errorText;
        // A refused backend request is a usage error (exit code 2). A warning from installing is
        // printed but does not stop the command.
        if (!USBFtdiBackend::requested(arguments, backend, errorText))
            return usageError(console, errorText);
        const USBFtdiBackend::Outcome outcome = USBFtdiBackend::install(backend);
        if (!outcome.warning.isEmpty())
            console.printError(outcome.warning);
    }
    m_pWatcher = std::make_unique<USBConnectionState>(USBConnectionState::HandshakeProtocol);
    m_pWatcher->setTraits(std::make_shared<KAVApplicationTraits>());
    // one poll of the watcher publishes the list the tool would show
    m_pWatcher->onTimeout();
    return Success;
}

void CliDeviceCommand::stopBus()
{
    m_pWatcher.reset();
    // Only the demo path saved a library, so only it restores one; the watcher has already been
    // released above.
    if (m_pDemoBus) {
        USBFtdiLibrary::setCurrent(m_pPreviousLibrary);
        m_pPreviousLibrary.reset();
        // the units write their memory back as they go
        m_pDemoBus.reset();
    }
}

QList<std::shared_ptr<Device>> CliDeviceCommand::supportedUnits() const
{
    // Dereferences the watcher, so this is only valid between startBus and stopBus. The list is
    // the one the last poll published.
    return m_pWatcher->getAvailableDevices();
}

QList<std::shared_ptr<Device>> CliDeviceCommand::attachedUnits() const
{
    return USBFtdiDevice::getAvailableDevices(true);
}

QString CliDeviceCommand::chipOf(const Device &device) const
{
    const auto pLibrary = USBFtdiLibrary::current();
    quint32 count = 0;
    QVector<USBFtdiListEntry> entries;
    // Any status other than Ok from building or reading the driver's device list gives an empty
    // name, which list shows as "-".
    if (pLibrary->createDeviceInfoList(count) != USBFtdiStatus::Ok
        || pLibrary->getDeviceInfoList(entries) != USBFtdiStatus::Ok)
        return QString();
    for (const USBFtdiListEntry &entry : qAsConst(entries)) {
        // The serial field is a fixed-size byte array; reading stops at the first zero byte or at
        // its end, whichever comes first.
        const QString serial = QString::fromLatin1(
            entry.serialNumber.constData(), int(qstrnlen(entry.serialNumber.constData(), uint(entry.serialNumber.size()))));
        // the channels of a dual chip carry a channel letter after the serial number
        const bool same = serial == device.getSerialNumber()
                          || (serial.size() == device.getSerialNumber().size() + 1
                              && serial.startsWith(device.getSerialNumber()));
        // Serial and USB id must both agree. A unit "AB12" matches an entry "AB12" or a channel
        // entry "AB12A", but not "AB123X".
        if (same && int(entry.id) == device.getUsbId())
            return chipName(entry.type);
    }
    return QString();
}

std::shared_ptr<Device> CliDeviceCommand::findUnit(const QString &serialNumber, CliConsole &console) const
{
    // Matching ignores case and the first match wins. Supported units are searched first. A unit
    // found only among all attached ones gets its own message, so the user learns it is there but
    // unsupported.
    for (const auto &pDevice : supportedUnits()) {
        if (pDevice->getSerialNumber().compare(serialNumber, Qt::CaseInsensitive) == 0)
            return pDevice;
    }
    for (const auto &pDevice : attachedUnits()) {
        if (pDevice->getSerialNumber().compare(serialNumber, Qt::CaseInsensitive) == 0) {
            console.printError(QStringLiteral("The unit %1 is not supported by this tool.").arg(pDevice->getSerialNumber()));
            return nullptr;
        }
    }
    console.printError(QStringLiteral("No unit with the serial number %1 is attached.").arg(serialNumber));
    return nullptr;
}

bool CliDeviceCommand::connectUnit(const std::shared_ptr<Device> &pDevice, CliConsole &console,
                                   ProductSignature &signature, bool &signatureRead)
{
    // Cleared first so that a refused connection also leaves it false.
    signatureRead = false;
    const DeviceResult connected = m_pWatcher->connect(pDevice, USBConnectionState::UnitBaudRate);
    if (!connected.isSuccess()) {
        console.printError(QStringLiteral("Error connecting: %1").arg(connected.message()));
        return false;
    }
    // Reads through the driver of the connection just made. A failed read is printed but still
    // returns true, leaving the unit connected for the caller to use or disconnect.
    const DeviceResult result = Bootloader(1).readSignature(m_pWatcher->getDriver(), signature);
    signatureRead = result.isSuccess();
    if (!signatureRead)
        console.printError(QStringLiteral("Unable to obtaining product signature: %1").arg(result.message()));
    return true;
}

void CliDeviceCommand::disconnectUnit()
{
    m_pWatcher->disconnect();
}

QString CliDeviceCommand::modelName(const Device &device)
{
    return KAVUnitFamily::modelName(device.getSerialInfo(), device.getDescription());
}
