/*
 * Runs the real command-line tool through CliRun and checks its exit code, standard output and
 * standard error. The tests cover file checking, usage errors, help, unit listing, the D2XX
 * backend choice, upload and download, unit info and style images. Each test function and data row
 * works in a fresh CliFolder made by init, so inputs written with write and outputs read with read
 * never carry over. Exit code 0 is expected for success, 1 for a refused file or unit, and 2 for a
 * usage error. Style images from the tool are compared byte for byte with KAV_I_ApplicationStream
 * or KAV_III_ApplicationStream built in this process.
 */
#include "CliRun.h"
#include "KAVDemoUnits.h"
#include "KAVStyling.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_I_ApplicationStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The private write and read forward to the CliFolder that init replaces before each test.
class tst_cli : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void checkFiles_data();
    void checkFiles();
    void usageErrors_data();
    void usageErrors();
    void helpForEveryCommand();

    void listDemoUnits();
    void listWithoutUnits();
    void listThroughTheD2xxLibrary_data();
    void listThroughTheD2xxLibrary();
    void missingD2xxLibraryFallsBack();
    void uploadAndDownloadThroughTheD2xxLibrary();
    void infoReadsTheSignature();
    void infoRefusesUnknownAndUnsupportedUnits_data();
    void infoRefusesUnknownAndUnsupportedUnits();

    void styleImageMatchesTheEncoder_data();
    void styleImageMatchesTheEncoder();
    void styleImageShowsTheTabsError();
    void styleImageOfTheDefaultStyle();

private:
    QString write(const QString &name, const QByteArray &bytes) { return m_pDir->write(name, bytes); }
    QByteArray read(const QString &name) const { return m_pDir->read(name); }

    // Replaced in init; replacing it deletes the previous folder together with its files.
    std::unique_ptr<CliFolder> m_pDir;
};

void tst_cli::init()
{
    // Runs before every test function and every data row; usageErrors relies on the new folder
    // being empty.
    m_pDir = std::make_unique<CliFolder>();
    QVERIFY(m_pDir->isValid());
}



void tst_cli::checkFiles_data()
{
    // files alternates name and contents; a name of missing.txt is never written, so the tool
    // finds no such file.
    QTest::addColumn<QStringList>("files"); // name, contents, name, contents, ...
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");

    const QString good = QStringLiteral("Alpha::bm\t10:60\t0\t-20:5\t0.01\t7.83\nBeta\t100");
    QTest::newRow("good") << QStringList{"good.txt", good} << 0
                          << QStringList{"good.txt: OK, 2 programs, 4 entries, total duration 0:07:05"};
    // LF file: the empty line counts, as in a text editor
    QTest::newRow("bad") << QStringList{"bad.txt", "X\t10:abc\nY\t5\n\nZ\tabc:10\t5\n"} << 1
                         << QStringList{"bad.txt:1: Invalid duration entry [line 1].",
                                        "bad.txt:4: Invalid frequency entry [line 4].",
                                        "bad.txt: refused, 2 problems; read: 2 programs, 2 entries, "
                                        "total duration 0:06:00"};
    QTest::newRow("CR LF file") << QStringList{"crlf.txt", "A\t1:1\r\n\r\nB\tx:1\r\n"} << 1
                                << QStringList{"crlf.txt:3: Invalid frequency entry [line 3].",
                                               "crlf.txt: refused, 1 problem; read: 1 program, 1 entry, "
                                               "total duration 0:00:01"};

    // files that hold no program are refused, not read as an empty table
    for (const char *kind : {"empty", "csv"}) {
        const QString name = QStringLiteral("%1.txt").arg(QLatin1String(kind));
        // An empty file and a comma-separated line both give the same pair of messages: no
        // programs in the format, then a refusal with zero counts.
        QTest::newRow(kind) << QStringList{name, QLatin1String(kind) == QLatin1String("csv") ? "A,10:60,20\n" : ""}
                            << 1
                            << QStringList{QStringLiteral("%1: \"%1\" holds no programs in the frequency-table format.")
                                               .arg(name),
                                           QStringLiteral("%1: refused, 1 problem; read: 0 programs, 0 entries, "
                                                          "total duration 0:00:00").arg(name)};
    }

    QStringList twelve;
    QString twelveBad;
    // Twelve lines, each with a bad duration; only ten messages are expected, and the summary says
    // "10 or more problems".
    for (int line = 1; line <= 12; ++line)
        twelveBad += QStringLiteral("P%1\t10:x\n").arg(line);
    for (int line = 1; line <= 10; ++line)
        twelve << QStringLiteral("many.txt:%1: Invalid duration entry [line %1].").arg(line);
    twelve << "many.txt: refused, 10 or more problems; read: 0 programs, 0 entries, total duration 0:00:00";
    QTest::newRow("ten messages at most") << QStringList{"many.txt", twelveBad} << 1 << twelve;

    // The good file still passes, but the missing one sets exit code 1 for the whole run.
    QTest::newRow("one bad file fails the run")
        << QStringList{"good.txt", "A\t50:3600", "missing.txt", QString()} << 1
        << QStringList{"good.txt: OK, 1 program, 1 entry, total duration 1:00:00",
                       "missing.txt: Unable to open \"missing.txt\"."};
}

void tst_cli::checkFiles()
{
    QFETCH(QStringList, files);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);

    QStringList arguments{"check"};
    // Steps by two through the name/contents pairs; every name is passed as an argument, in order,
    // even the one not written.
    for (int i = 0; i < files.count(); i += 2) {
        if (files.at(i) != QLatin1String("missing.txt"))
            write(files.at(i), files.at(i + 1).toUtf8());
        arguments << files.at(i);
    }
    // Runs in the test folder, so relative names resolve there and messages show them as given.
    const CliRun run = CliRun::run(arguments, m_pDir->path());
    QVERIFY2(run.finished, qPrintable(run.describe()));
    // outLines drops empty lines before the line-by-line comparison.
    QCOMPARE(run.outLines(), lines);
    QCOMPARE(run.exitCode, exitCode);
}

void tst_cli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("no command") << QStringList() << "Usage: zolt-cli COMMAND";
    QTest::newRow("unknown command") << QStringList{"flash"} << "unknown command \"flash\"";
    QTest::newRow("unknown option") << QStringList{"list", "--fast"} << "Unknown option 'fast'";
    QTest::newRow("check without file") << QStringList{"check"} << "no FILE given";
    QTest::newRow("info without unit") << QStringList{"info", "--demo-units"} << "--unit SERIAL is needed";
    QTest::newRow("list with argument") << QStringList{"list", "extra"} << "unexpected argument \"extra\"";
    // Each style-image check gets just enough other arguments to reach it; neither the folder f
    // nor the output x exists, and none may be created.
    QTest::newRow("style family") << QStringList{"style-image", "--family", "KAV-II", "f", "-o", "x"}
                                  << "--family must be KAV-I or KAV-III";
    QTest::newRow("style firmware form") << QStringList{"style-image", "--family", "KAV-III", "--firmware", "3.x", "f", "-o", "x"}
                                         << "--firmware needs MAJOR.MINOR, not \"3.x\"";
    QTest::newRow("KAV-III needs firmware") << QStringList{"style-image", "--family", "KAV-III", "f", "-o", "x"}
                                            << "--firmware MAJOR.MINOR is needed for KAV-III";
    QTest::newRow("style without output") << QStringList{"style-image", "--family", "KAV-I", "f"}
                                          << "-o IMAGE is needed";
}

void tst_cli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const CliRun run = CliRun::run(arguments, m_pDir->path());
    QVERIFY2(run.finished, qPrintable(run.describe()));
    // Every usage error exits with 2, and the message may appear on either stream.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2((run.err + run.out).contains(message), qPrintable(run.describe()));
    // The folder must still be empty: a rejected command writes nothing.
    QCOMPARE(QDir(m_pDir->path()).entryList(QDir::Files), QStringList()); // nothing written
}

void tst_cli::helpForEveryCommand()
{
    const CliRun overview = CliRun::run({"--help"});
    QCOMPARE(overview.exitCode, 0);
    QStringList commands;
    bool inList = false;
    // Takes the first word of each two-space-indented line after "Commands:"; the first line that
    // is not indented ends the list.
    for (const QString &line : overview.outLines()) {
        if (line == QLatin1String("Commands:"))
            inList = true;
        else if (inList && line.startsWith(QLatin1String("  ")))
            commands << line.simplified().section(QLatin1Char(' '), 0, 0);
        else
            inList = false;
    }
    // The parse must find at least check and style-image, so a changed help layout fails here
    // rather than yielding no commands to test.
    QVERIFY2(commands.contains("check") && commands.contains("style-image"), qPrintable(overview.out));

    for (const QString &command : commands) {
        const CliRun help = CliRun::run({command, "--help"});
        QVERIFY2(help.exitCode == 0 && help.out.startsWith(QStringLiteral("Usage: zolt-cli %1").arg(command)),
                 qPrintable(command + "\n" + help.describe()));
        // "help COMMAND" must print exactly what "COMMAND --help" prints.
        QCOMPARE(CliRun::run({"help", command}).out, help.out);
    }
}

void tst_cli::listDemoUnits()
{
    const CliRun run = CliRun::run({"list", "--demo-units"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const QStringList lines = run.outLines();
    // A header plus one line for each of the six demo units.
    QCOMPARE(lines.count(), 7);
    QCOMPARE(lines.first().simplified(), QStringLiteral("MODEL SERIAL PRODUCT CHIP SUPPORTED"));
    // model, serial, product, chip, supported: the unit the tool must not offer says no
    const QStringList expected{
        "Ondra Vesta VKah009010001 9/1 FT232R yes",   "Ondra Vesta VKbh009020002 9/2 FT-X yes",
        "Ondra Vesta VKch032010003 32/1 FT232H yes",  "Ondra Castor VKbh016010004 16/1 FT2232H yes",
        "Ondra (older generation) VKah022010005 22/1 FT232R yes",        "Ondra Castor VKbh016020006 16/2 FT232R no",
    };
    // simplified collapses the column padding, so only field order and values are compared.
    for (int i = 0; i < expected.count(); ++i)
        QCOMPARE(lines.at(i + 1).simplified(), expected.at(i));
}

void tst_cli::listWithoutUnits()
{
    const CliRun run = CliRun::run({"list"});
    // Expects no real unit to be attached; the command still succeeds and says so.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines(), QStringList{"No units attached."});
}

namespace {

// zolt-cli with the stand-in D2XX library where the real one would be found.
QProcessEnvironment standInD2xxEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString folder = QFileInfo(QStringLiteral(ZOLT_FAKE_D2XX)).absolutePath();
    const QString path = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    // The folder of ZOLT_FAKE_D2XX goes in front of any existing LD_LIBRARY_PATH, so the dynamic
    // loader finds that library first.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), path.isEmpty() ? folder : folder + ':' + path);
    // An inherited ZOLT_D2XX_LIBRARY or ZOLT_FTDI_BACKEND would override each row's choice, so
    // both are removed.
    environment.remove(QStringLiteral("ZOLT_D2XX_LIBRARY"));
    environment.remove(QStringLiteral("ZOLT_FTDI_BACKEND"));
    return environment;
}

} // namespace

void tst_cli::listThroughTheD2xxLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("backendVariable");
    // The backend is chosen before the command, after it, or through ZOLT_FTDI_BACKEND; the empty
    // string in the first two rows means the variable stays unset.
    QTest::newRow("before the command") << QStringList{"--ftdi-backend=d2xx", "list"} << QString();
    QTest::newRow("after the command") << QStringList{"list", "--ftdi-backend", "d2xx"} << QString();
    QTest::newRow("environment") << QStringList{"list"} << "d2xx";
}

void tst_cli::listThroughTheD2xxLibrary()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, backendVariable);
    QProcessEnvironment environment = standInD2xxEnvironment();
    if (!backendVariable.isEmpty())
        environment.insert(QStringLiteral("ZOLT_FTDI_BACKEND"), backendVariable);
    const CliRun run = CliRun::run(arguments, m_pDir->path(), environment);
    // Success with nothing on standard error: the library was found without a fallback warning.
    QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), qPrintable(run.describe()));
    // the stand-in carries the demo units: the same list, chips and all
    QCOMPARE(run.out, CliRun::run({"list", "--demo-units"}).out);
}

void tst_cli::missingD2xxLibraryFallsBack()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool at a library file that is never written in the fresh folder.
    environment.insert(QStringLiteral("ZOLT_D2XX_LIBRARY"), m_pDir->filePath("libftd2xx.so"));
    const CliRun run = CliRun::run({"list", "--ftdi-backend=d2xx"}, m_pDir->path(), environment);
    // A missing library is not fatal: the list still succeeds, and standard error begins with the
    // not-found message.
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.err.startsWith("The FTDI D2XX driver library was not found ("), qPrintable(run.describe()));

    // An unknown backend name is a usage error and exits with 2.
    const CliRun wrong = CliRun::run({"list", "--ftdi-backend=ftdi"}, m_pDir->path());
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY2(wrong.err.contains("Unknown FTDI backend \"ftdi\" for --ftdi-backend: use d2xx or libftdi."),
             qPrintable(wrong.describe()));
}

void tst_cli::uploadAndDownloadThroughTheD2xxLibrary()
{
    // the stand-in's units keep their flash in a folder, so the download is a second process
    QProcessEnvironment environment = standInD2xxEnvironment();
    // ZOLT_FAKE_D2XX_MEMORY names the folder, created just below, that keeps the units' flash
    // between the upload and download processes.
    environment.insert(QStringLiteral("ZOLT_FAKE_D2XX_MEMORY"), m_pDir->filePath("units"));
    QVERIFY(QDir(m_pDir->path()).mkdir("units"));
    // There is no trailing newline; the download must reproduce these bytes exactly.
    const QByteArray table = "Alpha::BM\t10:60\t20.5:30\nBeta\t100:5"; // as the tool writes it
    write("table.txt", table);
    const QStringList unit{"--ftdi-backend=d2xx", "--unit", "VKbh016010004"};
    const CliRun upload = CliRun::run(QStringList{"upload"} + unit + QStringList{"table.txt"}, m_pDir->path(), environment);
    QVERIFY2(upload.exitCode == 0, qPrintable(upload.describe()));
    // The last output line reports the unit, the program count and the verification.
    QCOMPARE(upload.outLines().last(), QString("VKbh016010004: uploaded 2 programs, verified."));
    const CliRun download = CliRun::run(QStringList{"download"} + unit + QStringList{"-o", "back.txt"}, m_pDir->path(),
                                        environment);
    QVERIFY2(download.exitCode == 0, qPrintable(download.describe()));
    // Round trip: the downloaded file must equal the uploaded one byte for byte.
    QCOMPARE(read("back.txt"), read("table.txt"));
}

void tst_cli::infoReadsTheSignature()
{
    // the serial number is matched in any case
    const CliRun run = CliRun::run({"info", "--demo-units", "--unit", "vkbh016010004"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // Values start at one padded column; the serial comes back in its stored case, not in the
    // lower case typed.
    QCOMPARE(run.outLines(), (QStringList{"Model             Ondra Castor", "Product           16/1",
                                          "Serial number     VKbh016010004", "Firmware version  3.1",
                                          "Firmware date     14/3/2022"}));
}

void tst_cli::infoRefusesUnknownAndUnsupportedUnits_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << "VKbh016010099" << QString()
                             << "No unit with the serial number VKbh016010099 is attached.";
    QTest::newRow("unsupported") << "VKbh016020006" << QString()
                                 << "The unit VKbh016020006 is not supported by this tool.";
    // the first bootloader command of the signature read refused as busy
    QTest::newRow("no signature") << "VKbh016010004" << "VKbh016010004:0x14:1:2"
                                  << "Unable to obtaining product signature: Target device is busy";
}

void tst_cli::infoRefusesUnknownAndUnsupportedUnits()
{
    QFETCH(QString, serial);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // FaultVariable takes the row's fault, which is empty in the first two rows.
    environment.insert(KAVDemoUnits::FaultVariable, fault);
    const CliRun run = CliRun::run({"info", "--demo-units", "--unit", serial}, QString(), environment);
    // Every refusal exits with 1, reports on standard error and prints nothing on standard output.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.describe()));
    QCOMPARE(run.out, QString());
}

void tst_cli::styleImageMatchesTheEncoder_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("firmware");
    QTest::newRow("KAV-I") << "KAV-I" << QString();
    // the KAV-III image changes at firmware 3: magic and speaker icons
    QTest::newRow("KAV-III 2.5") << "KAV-III" << "2.5";
    QTest::newRow("KAV-III 3.1") << "KAV-III" << "3.1";
}

void tst_cli::styleImageMatchesTheEncoder()
{
    QFETCH(QString, family);
    QFETCH(QString, firmware);

    // ZOLT_SOURCE_DIR must be set for the test; the sample style folders lie under it, one per
    // family.
    const QString folder = qEnvironmentVariable("ZOLT_SOURCE_DIR") + "/styling/samples/" + family;
    QStringList arguments{"style-image", "--family", family, folder, "-o", "style.img"};
    if (!firmware.isEmpty())
        arguments << "--firmware" << firmware;
    // The tool writes style.img into the test folder, where it is read back below.
    const CliRun run = CliRun::run(arguments, m_pDir->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

    // The same folder is loaded and encoded in this process for the comparison.
    KAVStyling styling;
    styling.setValue(KAVStyling::StyleFolder, folder);
    QString error;
    QVERIFY2(styling.loadStyle(error), qPrintable(error));
    std::unique_ptr<KAVApplicationStream> pImage;
    // For KAV-III only the first character of the firmware is used as major, with minor 0: "2.5"
    // gives (2, 0) and "3.1" gives (3, 0).
    if (family == "KAV-I")
        pImage = std::make_unique<KAV_I_ApplicationStream>(styling);
    else
        pImage = std::make_unique<KAV_III_ApplicationStream>(styling, qMakePair(firmware.left(1).toInt(), 0));
    QVERIFY2(pImage->isValid(), qPrintable(pImage->errorString()));
    // Byte-for-byte equality with the encoder's image.
    QVERIFY(read("style.img") == pImage->getImage());
}

void tst_cli::styleImageShowsTheTabsError()
{
    // a complete sample style without one icon
    const QString sample = qEnvironmentVariable("ZOLT_SOURCE_DIR") + "/styling/samples/KAV-I";
    const QString folder = m_pDir->filePath("style");
    QVERIFY(QDir().mkpath(folder));
    // Copies every file of the sample except upIcon.png.
    for (const QString &name : QDir(sample).entryList(QDir::Files)) {
        if (name != QLatin1String("upIcon.png"))
            QVERIFY(QFile::copy(sample + "/" + name, folder + "/" + name));
    }
    // An existing output file, which the failed run must leave untouched.
    const QString old = write("style.img", "old image");

    const CliRun run = CliRun::run({"style-image", "--family", "KAV-I", folder, "-o", old}, m_pDir->path());
    QCOMPARE(run.exitCode, 1);
    // The error names the missing icon by its absolute path in the copied folder.
    QVERIFY2(run.err.contains(QStringLiteral("Config error: Unable to find image file \"%1\".")
                                  .arg(QDir(folder).absoluteFilePath("upIcon.png"))),
             qPrintable(run.describe()));
    QCOMPARE(read("style.img"), QByteArray("old image"));

    // The test folder itself serves as style folder; it holds no style.fsf.
    const CliRun noStyle = CliRun::run({"style-image", "--family", "KAV-I", m_pDir->path(), "-o", "x.img"},
                                       m_pDir->path());
    QCOMPARE(noStyle.exitCode, 1);
    QVERIFY2(noStyle.err.contains("style.fsf: Unable to open style file."), qPrintable(noStyle.describe()));
}

// A new style names the family "Aerial": the command draws it with the same
// installed family as the tab and the encoders, and the image passes the limits.
void tst_cli::styleImageOfTheDefaultStyle()
{
    const QString sample = qEnvironmentVariable("ZOLT_SOURCE_DIR") + "/styling/samples/KAV-III";
    const QString folder = m_pDir->filePath("default");
    QVERIFY(QDir().mkpath(folder));
    // Only the PNG images are copied; saveStyle then writes the style file of this fresh
    // KAVStyling into the folder.
    for (const QString &name : QDir(sample).entryList({"*.png"}, QDir::Files))
        QVERIFY(QFile::copy(sample + "/" + name, folder + "/" + name));
    KAVStyling styling;
    styling.setValue(KAVStyling::StyleFolder, folder);
    QString error;
    QVERIFY2(styling.saveStyle(error), qPrintable(error));

    // --firmware 3.0 matches the (3, 0) given to the encoder below.
    const CliRun run = CliRun::run({"style-image", "--family", "KAV-III", "--firmware", "3.0", folder, "-o", "default.img"},
                                   m_pDir->path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    const KAV_III_ApplicationStream image(styling, qMakePair(3, 0));
    QVERIFY2(image.isValid(), qPrintable(image.errorString()));
    // The tool's image must equal the in-process encoder's byte for byte.
    QVERIFY(read("default.img") == image.getImage());
}

QTEST_MAIN(tst_cli)
#include "tst_cli.moc"
