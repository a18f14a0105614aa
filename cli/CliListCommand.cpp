/*
 * Prints every attached unit of the maker as a table of model, serial, product, chip and whether
 * the tool supports it. Support is decided by comparing each attached unit with the watcher's
 * supported list.
 */
#include "CliListCommand.h"

#include "CliConsole.h"
#include "Device.h"

#include <QCommandLineParser>
#include <QVector>

#include <algorithm>

CliListCommand::CliListCommand()
    : CliDeviceCommand(QStringLiteral("list"), QString(), QStringLiteral("List the attached units."))
{
}

// The list command takes only the shared demo and backend options.
void CliListCommand::setUpDeviceParser(QCommandLineParser &)
{
}

int CliListCommand::runDevice(const QCommandLineParser &parser, CliConsole &console)
{
    if (!parser.positionalArguments().isEmpty())
        return usageError(console, QStringLiteral("unexpected argument \"%1\".").arg(parser.positionalArguments().first()));

    const auto supported = supportedUnits();
    const auto isSupported = [&supported](const Device &device) {
        return std::any_of(supported.cbegin(), supported.cend(),
                           [&device](const std::shared_ptr<Device> &pListed) { return *pListed == device; });
    };

    QVector<QStringList> rows;
    rows << QStringList{QStringLiteral("MODEL"), QStringLiteral("SERIAL"), QStringLiteral("PRODUCT"),
                        QStringLiteral("CHIP"), QStringLiteral("SUPPORTED")};
    for (const auto &pDevice : attachedUnits()) {
        const QPair<int, int> product = pDevice->getSerialInfo();
        const QString chip = chipOf(*pDevice);
        rows << QStringList{modelName(*pDevice), pDevice->getSerialNumber(),
                            QStringLiteral("%1/%2").arg(product.first).arg(product.second),
                            chip.isEmpty() ? QStringLiteral("-") : chip,
                            isSupported(*pDevice) ? QStringLiteral("yes") : QStringLiteral("no")};
    }
    // A table holding only the header row means no units, so this message is printed instead of
    // the table.
    if (rows.count() == 1) {
        console.print(QStringLiteral("No units attached."));
        return Success;
    }

    QVector<int> widths(rows.first().count(), 0);
    for (const QStringList &row : qAsConst(rows)) {
        for (int column = 0; column < row.count(); ++column)
            widths[column] = qMax(widths.at(column), row.at(column).size());
    }
    for (const QStringList &row : qAsConst(rows)) {
        QString line;
        for (int column = 0; column < row.count(); ++column)
            line += column + 1 < row.count() ? row.at(column).leftJustified(widths.at(column) + 2) : row.at(column);
        console.print(line);
    }
    return Success;
}
