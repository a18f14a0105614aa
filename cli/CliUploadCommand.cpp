/*
 * Runs the upload subcommand on top of CliDeviceCommand. runDevice checks --unit and loads the
 * table, then calls upload() for the named unit or for each unit supportedUnits() returns.
 * upload() connects the unit and runs KAVTransfer::uploadPrograms with an observer set from
 * --skip-unfit and --no-verify. It then records the outcome and disconnects. With --unit all, a
 * failing unit does not stop the others, but any failure makes the exit code Failure.
 */
#include "CliUploadCommand.h"

#include "CliConsole.h"
#include "CliTransferObserver.h"
#include "Device.h"
#include "KAVDemoUnits.h"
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
    parser.addOption(QCommandLineOption(
        QStringLiteral("no-verify"),
        QStringLiteral("Do not read the table back after writing it. By default a unit that can send its table "
                       "back is verified page by page.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("skip-unfit"),
        QStringLiteral("Leave out the programs the unit's table format cannot hold (frequency, duration or "
                       "entry count beyond its fields) instead of refusing the table; they are printed.")));
    addTableOptions(parser);
}

int CliUploadCommand::runDevice(const QCommandLineParser &parser, CliConsole &console)
{
    // --unit is checked before the table is loaded, so a missing option never reads a file.
    if (!parser.isSet(QStringLiteral("unit")))
        return usageError(console, QStringLiteral("--unit SERIAL (or --unit all) is needed."));
    KAVDocument document;
    // loadTable returns an exit code, and anything other than Success is passed on unchanged.
    const int loaded = loadTable(parser, document, console);
    if (loaded != Success)
        return loaded;

    const QString unit = parser.value(QStringLiteral("unit"));
    // "all" matches in any case, so "ALL" also means every unit; any other value is taken as a
    // serial number.
    if (unit.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0) {
        const auto pDevice = findUnit(unit, console);
        if (!pDevice)
            return Failure;
        KAVTransfer::Outcome outcome;
        const QString failure = upload(pDevice, document, parser, console, outcome);
        if (!failure.isEmpty())
            return Failure;
        console.print(QStringLiteral("%1: uploaded %2, %3.")
                          .arg(pDevice->getSerialNumber(), programsText(outcome.programs),
                               outcome.verified ? QStringLiteral("verified") : QStringLiteral("not verified")));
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
        KAVTransfer::Outcome outcome;
        const QString failure = upload(pDevice, document, parser, console, outcome);
        if (!failure.isEmpty())
            ++failed;
        // This text is built for every unit but printed only when upload returned no failure.
        const QString done = QStringLiteral("OK, %1, %2")
                                 .arg(programsText(outcome.programs),
                                      outcome.verified ? QStringLiteral("verified") : QStringLiteral("not verified"));
        console.print(QStringLiteral("%1: %2").arg(pDevice->getSerialNumber(),
                                                   failure.isEmpty() ? done : QStringLiteral("FAILED, ") + failure));
    }
    // Example: three units with one failure print "2 of 3 units programmed." and exit with
    // Failure.
    console.print(QStringLiteral("%1 of %2 units programmed.").arg(units.count() - failed).arg(units.count()));
    return failed == 0 ? Success : Failure;
}

QString CliUploadCommand::helpEpilogue() const
{
    return QStringLiteral("After writing, the table is read back and compared page by page where the unit can "
                          "send it back (the result line says \"verified\"); other units say \"not verified\".\n\n")
           + KAVDemoUnits::faultHelp();
}

QString CliUploadCommand::programsText(int count)
{
    // Only a count of exactly 1 is singular, so 0 gives "0 programs".
    return count == 1 ? QStringLiteral("1 program") : QStringLiteral("%1 programs").arg(count);
}

QString CliUploadCommand::upload(const std::shared_ptr<Device> &pDevice, const KAVDocument &document,
                                 const QCommandLineParser &parser, CliConsole &console, KAVTransfer::Outcome &outcome)
{
    ProductSignature signature;
    bool signatureRead = false;
    // without a signature the procedure refuses with the reason
    if (!connectUnit(pDevice, console, signature, signatureRead))
        return QStringLiteral("Error connecting");

    // A new observer is made for each unit, so an earlier unit's failure text never shows up for
    // this one.
    CliTransferObserver observer(console);
    observer.setSkipUnfit(parser.isSet(QStringLiteral("skip-unfit")));
    KAVTransfer transfer(getWatcher().getDriver(), observer);
    transfer.setVerify(!parser.isSet(QStringLiteral("no-verify")));
    const bool uploaded = transfer.uploadPrograms(document);
    // The outcome is copied even on failure, so the caller's program count and verified flag show
    // what the transfer recorded.
    outcome = transfer.getOutcome();
    // The unit is disconnected whatever the result, before an "all" run moves on to the next unit.
    disconnectUnit();
    if (uploaded)
        return QString();
    // A false result without any critical() call is reported as "Cancelled".
    return observer.getFailure().isEmpty() ? QStringLiteral("Cancelled") : observer.getFailure();
}
