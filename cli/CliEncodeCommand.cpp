/*
 * Builds, without any unit, the program-table image the tool would flash for a given product,
 * variant and firmware, and writes it to a file. run checks the required options, loads the table
 * from FILE or --builtin, and asks KAVTransfer::prepareUpload for a plan. It then either prints
 * the plan's refusal or writes its image and a one-line summary.
 */
#include "CliEncodeCommand.h"

#include "CliConsole.h"
#include "KAVDocument.h"
#include "KAVTransfer.h"

#include <QCommandLineParser>

CliEncodeCommand::CliEncodeCommand()
    : CliCommand(QStringLiteral("encode"), QStringLiteral("(FILE | --builtin) -o IMAGE"),
                 QStringLiteral("Write the program-table image the tool would flash."))
{
}

void CliEncodeCommand::setUpParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("product"), QStringLiteral("The unit's product number."),
                                        QStringLiteral("P")));
    parser.addOption(QCommandLineOption(QStringLiteral("variant"), QStringLiteral("The unit's variant number."),
                                        QStringLiteral("V")));
    parser.addOption(QCommandLineOption(QStringLiteral("firmware"), QStringLiteral("The unit's firmware version."),
                                        QStringLiteral("MAJOR.MINOR")));
    parser.addOption(QCommandLineOption(QStringLiteral("o"), QStringLiteral("The image file to write."),
                                        QStringLiteral("IMAGE")));
    parser.addOption(QCommandLineOption(QStringLiteral("skip-unfit"),
                                        QStringLiteral("Leave out the programs the unit's table format cannot hold "
                                                       "instead of refusing the table.")));
    addTableOptions(parser);
}

int CliEncodeCommand::run(const QCommandLineParser &parser, CliConsole &console)
{
    // All four are required. A one-letter name gets one dash, so the messages read "--product is
    // needed." and "-o is needed.".
    for (const char *const name : {"product", "variant", "firmware", "o"}) {
        if (!parser.isSet(QLatin1String(name)))
            return usageError(console, QStringLiteral("%1%2 is needed.")
                                           .arg(QLatin1String(name).size() == 1 ? "-" : "--", QLatin1String(name)));
    }
    int product = 0;
    int variant = 0;
    // intOption has already printed its message, so UsageError is returned directly.
    if (!intOption(parser, QStringLiteral("product"), product, console)
        || !intOption(parser, QStringLiteral("variant"), variant, console))
        return UsageError;
    int major = 0;
    int minor = 0;
    // Every option is checked before the table is read, so a usage error never depends on the
    // table file.
    if (!parseVersion(parser.value(QStringLiteral("firmware")), major, minor))
        return usageError(console, QStringLiteral("--firmware needs MAJOR.MINOR, not \"%1\".")
                                       .arg(parser.value(QStringLiteral("firmware"))));
    KAVDocument document;
    const int loaded = loadTable(parser, document, console);
    if (loaded != Success)
        return loaded;

    const bool skipUnfit = parser.isSet(QStringLiteral("skip-unfit"));
    const KAVTransfer::UploadPlan plan =
        KAVTransfer::prepareUpload(document, qMakePair(product, variant), qMakePair(major, minor), skipUnfit);
    // An empty refusal title means there is no upload entry for this product and variant.
    // Otherwise title and text are printed joined as "TITLE: TEXT".
    if (!plan.isReady()) {
        console.printError(plan.refusalTitle.isEmpty()
                               ? noUploadText(product, variant)
                               : QStringLiteral("%1: %2").arg(plan.refusalTitle, plan.refusalText));
        return Failure;
    }
    // A fit that is not clean is only reported on standard error; the image is still written.
    if (!plan.pFit->isClean())
        console.printError(plan.pFit->describe(plan.pFamily->getModelName()));
    const QString fileName = parser.value(QStringLiteral("o"));
    if (!writeBytes(fileName, plan.pImage->getImage(), console))
        return Failure;
    // e.g. "out.img: 4096 bytes, FORMAT, METHOD", where the last two are the names KAVUnitFamily
    // gives the plan's format and method.
    console.print(QStringLiteral("%1: %2 bytes, %3, %4.")
                      .arg(fileName)
                      .arg(plan.pImage->getImage().size())
                      .arg(KAVUnitFamily::formatName(plan.pFamily->format),
                           KAVUnitFamily::methodName(plan.method())));
    return Success;
}
