/*
 * Reads a unit's program table into a new, empty document through KAVTransfer and saves it as a
 * frequency-table file. runDevice checks the options, finds and connects the unit, downloads with
 * a console observer, disconnects, and only then writes the file.
 */
#include "CliDownloadCommand.h"

#include "CliConsole.h"
#include "CliTransferObserver.h"
#include "Device.h"
#include "KAVDocument.h"
#include "KAVTransfer.h"
#include "ProductSignature.h"
#include "USBConnectionState.h"

#include <QCommandLineParser>

CliDownloadCommand::CliDownloadCommand()
    : CliDeviceCommand(QStringLiteral("download"), QStringLiteral("-o FILE"),
                       QStringLiteral("Read a unit's program table into a file (\"from device\")."))
{
}

void CliDownloadCommand::setUpDeviceParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("unit"), QStringLiteral("The unit's serial number."),
                                        QStringLiteral("SERIAL")));
    parser.addOption(QCommandLineOption(QStringLiteral("o"), QStringLiteral("The frequency-table file to write."),
                                        QStringLiteral("FILE")));
}

int CliDownloadCommand::runDevice(const QCommandLineParser &parser, CliConsole &console)
{
    // All three checks come before any unit is touched, so a wrong command line never connects.
    if (!parser.isSet(QStringLiteral("unit")))
        return usageError(console, QStringLiteral("--unit SERIAL is needed."));
    if (!parser.isSet(QStringLiteral("o")))
        return usageError(console, QStringLiteral("-o FILE is needed."));
    if (!parser.positionalArguments().isEmpty())
        return usageError(console, QStringLiteral("unexpected argument \"%1\".").arg(parser.positionalArguments().first()));

    const auto pDevice = findUnit(parser.value(QStringLiteral("unit")), console);
    ProductSignature signature;
    bool signatureRead = false;
    // findUnit and connectUnit have printed their own reason. A failed signature read alone does
    // not stop the download.
    if (!pDevice || !connectUnit(pDevice, console, signature, signatureRead))
        return Failure;

    KAVDocument document;
    CliTransferObserver observer(console);
    const bool downloaded = KAVTransfer(getWatcher().getDriver(), observer).downloadPrograms(document);
    // Disconnected before the result is checked, so the unit is released on failure too.
    disconnectUnit();
    if (!downloaded)
        return Failure; // the observer printed why

    const QString fileName = parser.value(QStringLiteral("o"));
    QString errorText;
    // Nothing is written when the download fails.
    if (!document.writeFile(fileName, errorText)) {
        console.printError(QStringLiteral("Save frequency table: %1").arg(errorText));
        return Failure;
    }
    // e.g. "out.tab: 12 programs from AB12".
    console.print(QStringLiteral("%1: %2 programs from %3.").arg(fileName).arg(document.getProgramCount()).arg(pDevice->getSerialNumber()));
    return Success;
}
