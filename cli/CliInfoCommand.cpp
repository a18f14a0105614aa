/*
 * Connects one unit by serial number and prints its model, product numbers and the product
 * signature read from it. The unit is disconnected as soon as the signature is read, before
 * anything is printed.
 */
#include "CliInfoCommand.h"

#include "CliConsole.h"
#include "Device.h"
#include "ProductSignature.h"

#include <QCommandLineParser>

CliInfoCommand::CliInfoCommand()
    : CliDeviceCommand(QStringLiteral("info"), QString(), QStringLiteral("Show the product signature of a unit."))
{
}

void CliInfoCommand::setUpDeviceParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("unit"), QStringLiteral("The unit's serial number."),
                                        QStringLiteral("SERIAL")));
}

int CliInfoCommand::runDevice(const QCommandLineParser &parser, CliConsole &console)
{
    if (!parser.isSet(QStringLiteral("unit")))
        return usageError(console, QStringLiteral("--unit SERIAL is needed."));
    if (!parser.positionalArguments().isEmpty())
        return usageError(console, QStringLiteral("unexpected argument \"%1\".").arg(parser.positionalArguments().first()));

    const auto pDevice = findUnit(parser.value(QStringLiteral("unit")), console);
    if (!pDevice)
        return Failure;
    ProductSignature signature;
    bool signatureRead = false;
    const bool connected = connectUnit(pDevice, console, signature, signatureRead);
    // Disconnects whether or not connecting succeeded. The exit code is Failure unless both the
    // connection and the signature read worked; each failure has already been printed.
    disconnectUnit();
    if (!connected || !signatureRead)
        return Failure;
    // Product numbers come from the USB listing, while the serial number comes from the signature
    // just read.
    const QPair<int, int> product = pDevice->getSerialInfo();
    console.print(QStringLiteral("Model             %1").arg(modelName(*pDevice)));
    console.print(QStringLiteral("Product           %1/%2").arg(product.first).arg(product.second));
    console.print(QStringLiteral("Serial number     %1").arg(signature.serialNumber));
    console.print(QStringLiteral("Firmware version  %1").arg(signature.getFirmwareVersionText()));
    console.print(QStringLiteral("Firmware date     %1").arg(signature.getFirmwareDate()));
    return Success;
}
