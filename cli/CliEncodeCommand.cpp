#include "CliEncodeCommand.h"

#include "CliConsole.h"
#include "KAVDocument.h"
#include "KAVTransfer.h"

#include <QCommandLineParser>

namespace {

QString formatName(const QByteArray &image)
{
    switch (image.isEmpty() ? 0 : quint8(image.at(0))) {
    case 0x52: return QStringLiteral("table format 0");
    case 0x3B: return QStringLiteral("table format I-fixed");
    case 0xAB: return QStringLiteral("table format I");
    case 0x5B: return QStringLiteral("table format III");
    default: return QStringLiteral("unknown table format");
    }
}

QString methodName(KAVTransfer::Method method)
{
    switch (method) {
    case KAVTransfer::Method::SectorErase: return QStringLiteral("sector-erase upload");
    case KAVTransfer::Method::TableErase: return QStringLiteral("table-erase upload");
    case KAVTransfer::Method::Polled: return QStringLiteral("polled upload");
    case KAVTransfer::Method::None: break;
    }
    return QStringLiteral("no upload");
}

} // namespace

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
    addTableOptions(parser);
}

int CliEncodeCommand::run(const QCommandLineParser &parser, CliConsole &console)
{
    for (const char *const name : {"product", "variant", "firmware", "o"}) {
        if (!parser.isSet(QLatin1String(name)))
            return usageError(console, QStringLiteral("%1%2 is needed.")
                                           .arg(QLatin1String(name).size() == 1 ? "-" : "--", QLatin1String(name)));
    }
    int product = 0;
    int variant = 0;
    if (!intOption(parser, QStringLiteral("product"), product, console)
        || !intOption(parser, QStringLiteral("variant"), variant, console))
        return UsageError;
    int major = 0;
    int minor = 0;
    if (!parseVersion(parser.value(QStringLiteral("firmware")), major, minor))
        return usageError(console, QStringLiteral("--firmware needs MAJOR.MINOR, not \"%1\".")
                                       .arg(parser.value(QStringLiteral("firmware"))));
    KAVDocument document;
    const int loaded = loadTable(parser, document, console);
    if (loaded != Success)
        return loaded;

    std::unique_ptr<KAVProgramsStream> pImage;
    KAVTransfer::Method method = KAVTransfer::Method::None;
    bool kav3 = false;
    QString refusalTitle;
    QString refusalText;
    if (!KAVTransfer::prepareUpload(document, qMakePair(product, variant), qMakePair(major, minor), pImage, method,
                                    kav3, refusalTitle, refusalText)) {
        console.printError(refusalTitle.isEmpty()
                               ? noUploadText(product, variant)
                               : QStringLiteral("%1: %2").arg(refusalTitle, refusalText));
        return Failure;
    }
    const QString fileName = parser.value(QStringLiteral("o"));
    if (!writeBytes(fileName, pImage->getImage(), console))
        return Failure;
    console.print(QStringLiteral("%1: %2 bytes, %3, %4.")
                      .arg(fileName)
                      .arg(pImage->getImage().size())
                      .arg(formatName(pImage->getImage()), methodName(method)));
    return Success;
}
