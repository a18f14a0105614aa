/*
 * Builds the screen-style image that a KAV-I or KAV-III unit would receive and writes it to a
 * file, without talking to any unit. run() checks the options in a fixed order and loads the style
 * from the folder through KAVStyling. It then picks the application-stream class for the family
 * and writes that stream's image bytes with writeBytes.
 */
#include "CliStyleImageCommand.h"

#include "CliConsole.h"
#include "KAVStyling.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_I_ApplicationStream.h"

#include <QCommandLineParser>
#include <QDir>

#include <memory>

CliStyleImageCommand::CliStyleImageCommand()
    : CliCommand(QStringLiteral("style-image"), QStringLiteral("FOLDER -o IMAGE"),
                 QStringLiteral("Write the screen-style image of a style folder."))
{
}

void CliStyleImageCommand::setUpParser(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(QStringLiteral("family"), QStringLiteral("KAV-I or KAV-III."),
                                        QStringLiteral("FAMILY")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("firmware"),
        QStringLiteral("The unit's firmware version; needed for KAV-III, whose image differs from version 3 on."),
        QStringLiteral("MAJOR.MINOR")));
    parser.addOption(QCommandLineOption(QStringLiteral("o"), QStringLiteral("The image file to write."),
                                        QStringLiteral("IMAGE")));
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("A style folder: style.fsf and the image files."));
}

int CliStyleImageCommand::run(const QCommandLineParser &parser, CliConsole &console)
{
    // Upper-casing makes the family case-insensitive, so "kav-iii" passes as KAV-III.
    const QString family = parser.value(QStringLiteral("family")).toUpper();
    if (family != QLatin1String("KAV-I") && family != QLatin1String("KAV-III"))
        return usageError(console, QStringLiteral("--family must be KAV-I or KAV-III."));
    int major = 0;
    int minor = 0;
    // A --firmware given for KAV-I must still be well formed, although only KAV-III uses the
    // version.
    if (parser.isSet(QStringLiteral("firmware")) && !parseVersion(parser.value(QStringLiteral("firmware")), major, minor))
        return usageError(console, QStringLiteral("--firmware needs MAJOR.MINOR, not \"%1\".")
                                       .arg(parser.value(QStringLiteral("firmware"))));
    if (family == QLatin1String("KAV-III") && !parser.isSet(QStringLiteral("firmware")))
        return usageError(console, QStringLiteral("--firmware MAJOR.MINOR is needed for KAV-III."));
    if (parser.positionalArguments().count() != 1)
        return usageError(console, QStringLiteral("one style FOLDER is needed."));
    if (!parser.isSet(QStringLiteral("o")))
        return usageError(console, QStringLiteral("-o IMAGE is needed."));

    const QString folder = parser.positionalArguments().first();
    KAVStyling styling;
    // A relative folder is made absolute against the working directory before loadStyle reads it.
    styling.setValue(KAVStyling::StyleFolder, QDir(folder).absolutePath());
    QString errorText;
    // On a load failure the message is prefixed with the path of the style file inside the folder.
    if (!styling.loadStyle(errorText)) {
        console.printError(QStringLiteral("%1: %2").arg(styling.filePath(QLatin1String(KAVStyling::StyleFileName)),
                                                        errorText));
        return Failure;
    }

    std::unique_ptr<KAVApplicationStream> pImage;
    // Only KAV-III gets the version pair; for example, --firmware 3.2 hands it (3, 2).
    if (family == QLatin1String("KAV-I"))
        pImage = std::make_unique<KAV_I_ApplicationStream>(styling);
    else
        pImage = std::make_unique<KAV_III_ApplicationStream>(styling, qMakePair(major, minor));
    // When the stream is not valid, the style does not suit the family; its error text is printed
    // as a config error and no file is written.
    if (!pImage->isValid()) {
        console.printError(QStringLiteral("Config error: %1").arg(pImage->errorString()));
        return Failure;
    }
    // writeBytes is given the console for its own error text, so here only the exit code is set.
    if (!writeBytes(parser.value(QStringLiteral("o")), pImage->getImage(), console))
        return Failure;
    console.print(QStringLiteral("%1: %2 bytes").arg(parser.value(QStringLiteral("o"))).arg(pImage->getImage().size()));
    return Success;
}
