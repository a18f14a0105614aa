#include "CliUploadCommand.h"

#include "CliConsole.h"
#include "CliTransferObserver.h"
#include "Device.h"
#include "KAVDocument.h"
#include "KAVTransfer.h"
#include "ProductSignature.h"
#include "USBConnectionState.h"

#include <QCommandLineParser>

CliUploadCommand::CliUploadCommand()
    : CliDeviceCommand(QStringLiteral("upload"), QStringLiteral("(FILE | --builtin)"),
                       QStringLiteral("Write a program table into units (\"to device\")."))
{
}

void CliUploadCommand::setUpDeviceParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(
        QStringLiteral("unit"), QStringLiteral("The unit's serial number, or \"all\" for every unit the tool lists."),
        QStringLiteral("SERIAL")));
    addTableOptions(parser);
}

int CliUploadCommand::runDevice(const QCommandLineParser &parser, CliConsole &console)
{
    if (!parser.isSet(QStringLiteral("unit")))
        return usageError(console, QStringLiteral("--unit SERIAL (or --unit all) is needed."));
    KAVDocument document;
    const int loaded = loadTable(parser, document, console);
    if (loaded != Success)
        return loaded;

    const QString unit = parser.value(QStringLiteral("unit"));
    if (unit.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
        const auto pDevice = findUnit(unit, console);
        if (!pDevice)
            return Failure;
        const QString failure = upload(pDevice, document, console);
        if (!failure.isEmpty())
            return Failure;
        console.print(QStringLiteral("%1: uploaded %2 programs.").arg(pDevice->getSerialNumber()).arg(document.getProgramCount()));
        return Success;
    }

    const auto units = supportedUnits();
    if (units.isEmpty()) {
        console.printError(QStringLiteral("No units attached."));
        return Failure;
    }
    int failed = 0;
    for (const auto &pDevice : units) {
        console.print(QStringLiteral("%1 (%2):").arg(pDevice->getSerialNumber(), modelName(*pDevice)));
        const QString failure = upload(pDevice, document, console);
        if (!failure.isEmpty())
            ++failed;
        console.print(QStringLiteral("%1: %2").arg(pDevice->getSerialNumber(),
                                                   failure.isEmpty() ? QStringLiteral("OK") : QStringLiteral("FAILED, ") + failure));
    }
    console.print(QStringLiteral("%1 of %2 units programmed.").arg(units.count() - failed).arg(units.count()));
    return failed == 0 ? Success : Failure;
}

QString CliUploadCommand::upload(const std::shared_ptr<Device> &pDevice, const KAVDocument &document,
                                 CliConsole &console)
{
    ProductSignature signature;
    bool signatureRead = false;
    // without a signature the tool still lets the procedure decide
    if (!connectUnit(pDevice, console, signature, signatureRead))
        return QStringLiteral("Error connecting");

    CliTransferObserver observer(console);
    const bool uploaded = KAVTransfer(getWatcher().getDriver(), observer).uploadPrograms(document);
    disconnectUnit();
    if (uploaded)
        return QString();
    if (!observer.getFailure().isEmpty())
        return observer.getFailure();
    const QPair<int, int> product = pDevice->getSerialInfo();
    const QString none = noUploadText(product.first, product.second);
    console.printError(none);
    return none;
}
