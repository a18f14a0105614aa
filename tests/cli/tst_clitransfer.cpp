/*
 * Runs the command-line tool as a separate process through CliRun in a fresh CliFolder and checks
 * the exit codes, the standard output lines and the exact standard error text of its upload,
 * download and encode commands. Demo units keep their memory as files under the folder's "units"
 * directory, so what one run uploads a later run can download. Several tests also build the main
 * window in the same process, on an emulated FTDI bus with a virtual clock, and compare its
 * flashed memory or its message box with what the tool produced. Faults reach the tool through the
 * environment variable KAVDemoUnits::FaultVariable, and reach the window's bus through injectFault
 * on a unit.
 */
#include "CliRun.h"
#include "KAVDemoUnits.h"
#include "KAVDocument.h"
#include "KAVEmulatedUnit.h"
#include "KAVIClock.h"
#include "KAVMainWindow.h"
#include "KAVTableTab.h"
#include "BoxAnswers.h"
#include "ModalAnswer.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

namespace {

// The supported demo units in the order the tool lists them (and their chips are numbered).
struct DemoUnit
{
    // The serial is passed to --unit and names both the image file and the unit's memory file;
    // product, variant and firmware are passed unchanged to encode's options.
    const char *serial;
    const char *product;
    const char *variant;
    const char *firmware;
};
// The index of an entry is used as the device combo row and as the bus unit index in
// encodeEqualsWhatTheWindowFlashes, so reordering this array breaks that test.
const DemoUnit DemoUnits[] = {
    {"VKah009010001", "9", "1", "1.4"},  {"VKbh009020002", "9", "2", "2.1"}, {"VKch032010003", "32", "1", "1.2"},
    {"VKbh016010004", "16", "1", "3.1"}, {"VKah022010005", "22", "1", "1.0"},
};

// Fits every table format, table 0 included (frequencies up to 163830 Hz, 10 programs).
const char *const Table = "Alpha::BMD\t10:60\t7.83\nBeta::M\t100:30\t2500:120\nGamma\t1000:600";

// Drops every trailing 0xFF byte, so an encoded image can be compared with a unit's memory file,
// which the upload test expects to hold the image without its erased tail.
QByteArray withoutErasedTail(QByteArray bytes)
{
    while (bytes.endsWith(char(0xFF)))
        bytes.chop(1);
    return bytes;
}

} // namespace

// upload, download and encode of the real zolt-cli against the demo units; the
// tool's own window, in the same process, is the reference for what they must do.
class tst_clitransfer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so no row sees files that an earlier row
    // left behind.
    void init();

    void uploadThenDownloadAcrossRuns_data();
    void uploadThenDownloadAcrossRuns();
    void uploadToAllUnits();
    void encodeEqualsWhatTheWindowFlashes_data();
    void encodeEqualsWhatTheWindowFlashes();
    void deviceFaultReadsAsInTheWindow();

    void encodeRefusals_data();
    void encodeRefusals();
    void downloadRefusals_data();
    void downloadRefusals();
    void uploadRefusals_data();
    void uploadRefusals();
    void uploadChecksFitAndVerifies_data();
    void uploadChecksFitAndVerifies();
    void uploadHelpNamesEveryFaultKind();

private:
    // Names are relative to the test folder; the returned full path is what several tests pass on
    // to the tool or to loadFile.
    QString write(const QString &name, const QByteArray &bytes) { return m_pDir->write(name, bytes); }
    QByteArray read(const QString &name) const { return m_pDir->read(name); }
    QByteArray encode(const DemoUnit &unit, const QString &table);

    // Recreated by init for every row; write, read and every CliRun working directory go through
    // it.
    std::unique_ptr<CliFolder> m_pDir;
};

void tst_clitransfer::init()
{
    m_pDir = std::make_unique<CliFolder>();
    // A folder that could not be created fails the row here, before any run depends on it.
    QVERIFY(m_pDir->isValid());
}



// Runs encode for one unit with the table path and returns the bytes of "<serial>.img"; a failed
// run only prints a warning, and callers catch it through the bytes they read back.
QByteArray tst_clitransfer::encode(const DemoUnit &unit, const QString &table)
{
    const QString image = QStringLiteral("%1.img").arg(QLatin1String(unit.serial));
    const CliRun run = CliRun::run({"encode", "--product", unit.product, "--variant", unit.variant, "--firmware",
                                    unit.firmware, table, "-o", image},
                                   m_pDir->path());
    // The run's description is printed so that a failure later seen in the comparison can be
    // traced to this run.
    if (run.exitCode != 0)
        qWarning("%s", qPrintable(run.describe()));
    return read(image);
}

// Each row gives a unit and the exact text that download writes back after uploading Table to it.
void tst_clitransfer::uploadThenDownloadAcrossRuns_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("readBack");
    // table III keeps names and options, table I names only, table 0 neither
    QTest::newRow("Castor") << "VKbh016010004" << "Alpha::BMD\t10:60\t7.83:180\nBeta::M\t100:30\t2500:120\nGamma\t1000:600";
    QTest::newRow("Vesta 2.1") << "VKbh009020002" << "Alpha\t10:60\t7.83:180\nBeta\t100:30\t2500:120\nGamma\t1000:600";
    QTest::newRow("older generation")
        << "VKah022010005" << "Program 1\t10:60\t7.83:180\nProgram 2\t100:30\t2500:120\nProgram 3\t1000:600";
}

void tst_clitransfer::uploadThenDownloadAcrossRuns()
{
    QFETCH(QString, serial);
    QFETCH(QString, readBack);
    write("table.txt", Table);
    // Both processes get the same absolute units folder, which is how the second run finds what
    // the first stored.
    const QString demo = "--demo-units=" + m_pDir->filePath("units");

    const CliRun upload = CliRun::run({"upload", demo, "--unit", serial, "table.txt"}, m_pDir->path());
    QVERIFY2(upload.exitCode == 0, qPrintable(upload.describe()));
    // The summary is the last output line and counts the three programs of Table.
    QCOMPARE(upload.outLines().last(), serial + ": uploaded 3 programs, verified.");
    // not a terminal: one plain line per step
    QVERIFY2(upload.outLines().contains("  0% Entering programming mode"), qPrintable(upload.out));
    // The progress report starts with an "Entering programming mode" line and includes a line for
    // page 0 of the write.
    QVERIFY2(upload.out.contains("% Programming page 0\n"), qPrintable(upload.out));

    // a second process: the unit kept its memory in the folder
    const CliRun download = CliRun::run({"download", demo, "--unit", serial, "-o", "back.txt"}, m_pDir->path());
    QVERIFY2(download.exitCode == 0, qPrintable(download.describe()));
    QCOMPARE(download.outLines().last(), "back.txt: 3 programs from " + serial + ".");
    // The text is compared exactly, so any change in how download formats names or options breaks
    // these rows.
    QCOMPARE(QString::fromUtf8(read("back.txt")), readBack);
}

// Uploads to every demo unit in a single run while a fault is set on the second serial only, so
// the run exits with 1 even though the other units succeed.
void tst_clitransfer::uploadToAllUnits()
{
    write("table.txt", Table);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The fault uses the SERIAL:COMMAND:OCCURRENCE:STATUS form that the upload help lists.
    environment.insert(KAVDemoUnits::FaultVariable, "VKbh009020002:0x25:1:2");
    const CliRun run = CliRun::run({"upload", "--unit", "all", "--demo-units=units", "table.txt"}, m_pDir->path(),
                                   environment);
    // finished is checked first, so a run that did not end reports its description instead of a
    // confusing exit code.
    QVERIFY2(run.finished, qPrintable(run.describe()));
    QCOMPARE(run.exitCode, 1);

    // one result line per listed unit; a failing unit does not stop the others
    QStringList results;
    for (const QString &line : run.outLines()) {
        // Lines that name a unit but end in "):" are treated as headings and skipped; only the
        // per-unit result lines are kept.
        if (line.startsWith("VK") && !line.endsWith("):"))
            results << line;
    }
    // The results follow the order of DemoUnits, and each unit's verified or not verified wording
    // is part of the expected text.
    QCOMPARE(results, (QStringList{"VKah009010001: OK, 3 programs, not verified",
                                   "VKbh009020002: FAILED, Upload error: Target device is busy",
                                   "VKch032010003: OK, 3 programs, not verified", "VKbh016010004: OK, 3 programs, verified",
                                   "VKah022010005: OK, 3 programs, verified"}));
    // Four of the five units succeed because only the faulted serial failed.
    QCOMPARE(run.outLines().last(), QString("4 of 5 units programmed."));
    QVERIFY2(run.err.contains("Upload error: Target device is busy"), qPrintable(run.err));

    // each unit holds what encode makes for it
    for (const DemoUnit &unit : DemoUnits) {
        // The faulted unit is left out, because only the units that were programmed are compared
        // with encode.
        if (QLatin1String(unit.serial) == QLatin1String("VKbh009020002"))
            continue;
        const QByteArray flash = read(QStringLiteral("units/%1.table").arg(QLatin1String(unit.serial)));
        QVERIFY2(!flash.isEmpty(), unit.serial);
        // A unit's stored memory must equal the encode image for that unit once the image's
        // trailing 0xFF bytes are removed.
        QVERIFY2(flash == withoutErasedTail(encode(unit, "table.txt")), unit.serial);
    }
}

// One row per demo unit, named by its serial and carrying its index in DemoUnits.
void tst_clitransfer::encodeEqualsWhatTheWindowFlashes_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(DemoUnits)); ++row)
        QTest::newRow(DemoUnits[row].serial) << row;
}

void tst_clitransfer::encodeEqualsWhatTheWindowFlashes()
{
    QFETCH(int, row);
    // The full path from write feeds both encode and the window's loadFile, so both read the same
    // file.
    const QString table = write("table.txt", Table);
    const QByteArray image = encode(DemoUnits[row], table);
    QVERIFY(!image.isEmpty());

    // The bus and the clock are installed as the current ones before the window is built; the
    // window lives in an inner scope so that it is destroyed before they are cleared.
    const auto pBus = KAVDemoUnits::createBus();
    USBFtdiLibrary::setCurrent(pBus);
    KAVVirtualClock clock;
    KAVIClock::setCurrent(&clock);
    {
        KAVMainWindow window;
        window.getConnectionState().onTimeout();
        KAVTableTab &tab = *window.getTableTab();
        QString error;
        QVERIFY2(window.getDocument().loadFile(table, true, error), qPrintable(error));
        // The combo row equals the DemoUnits index, which is what makes this row's image and this
        // unit's memory correspond.
        tab.getDeviceCombo()->setCurrentIndex(row);
        tab.getConnectButton()->click();
        QVERIFY(window.getConnectionState().isConnected());
        // It must exist before the click, because upload's modal boxes are answered from its timer
        // while click() is still running.
        BoxAnswers boxes; // goes on past what a format does not keep, as the command line does
        tab.getUploadButton()->click();
        // Only "Upload programs" boxes are allowed here; any refusal or failure box fails the row.
        QCOMPARE(boxes.others(), QStringList());
    }
    // The unit is looked up at index 0 of the row first, then at index 1.
    auto pUnit = std::dynamic_pointer_cast<KAVEmulatedUnit>(pBus->getUnit(row, 0));
    if (!pUnit)
        pUnit = std::dynamic_pointer_cast<KAVEmulatedUnit>(pBus->getUnit(row, 1));
    // The memory is taken before the globals are cleared, and the globals are reset so that later
    // tests do not use this bus or clock.
    const QByteArray flash = pUnit->getTableFlash();
    KAVIClock::setCurrent(nullptr);
    USBFtdiLibrary::setCurrent(nullptr);

    // The window's memory begins with the tool's image and every byte after it is 0xFF, so encode
    // yields exactly what the window flashes apart from the erased tail.
    QVERIFY(flash.startsWith(image));
    QCOMPARE(flash.mid(image.size()), QByteArray(flash.size() - image.size(), char(0xFF)));
}

void tst_clitransfer::deviceFaultReadsAsInTheWindow()
{
    // the Castor refuses its sixth page write as busy
    const char *const fault = "VKbh016010004:0x25:6:2";
    // Builds 40 programs, P0 to P39, each with twenty "100:1" steps, so the upload writes enough
    // pages to reach the faulted sixth write.
    QString ramp;
    for (int i = 0; i < 40; ++i)
        ramp += QStringLiteral("P%1%2\n").arg(i).arg(QString("\t100:1").repeated(20));
    const QString table = write("table.txt", ramp.toUtf8());

    QString windowTitle;
    QString windowText;
    const auto pBus = KAVDemoUnits::createBus();
    QList<KAVDemoUnits::Fault> faults;
    QString error;
    // The same fault string the tool receives is parsed here and injected straight into the
    // window's unit.
    QVERIFY(KAVDemoUnits::parseFaults(fault, faults, error));
    // Unit 3 is this serial's row in DemoUnits; the fault is injected at index 1.
    std::dynamic_pointer_cast<KAVEmulatedUnit>(pBus->getUnit(3, 1))->injectFault(faults.first().fault);
    USBFtdiLibrary::setCurrent(pBus);
    KAVVirtualClock clock;
    KAVIClock::setCurrent(&clock);
    {
        KAVMainWindow window;
        window.getConnectionState().onTimeout();
        QVERIFY2(window.getDocument().loadFile(table, true, error), qPrintable(error));
        window.getTableTab()->getDeviceCombo()->setCurrentIndex(3);
        window.getTableTab()->getConnectButton()->click();
        // Set up before the click so that the modal box raised by the failed upload is caught;
        // QTRY_VERIFY then waits for it.
        ModalAnswer box({}, "QMessageBox");
        window.getTableTab()->getUploadButton()->click();
        QTRY_VERIFY(box.wasShown());
        windowTitle = box.title();
        windowText = box.text();
    }
    KAVIClock::setCurrent(nullptr);
    USBFtdiLibrary::setCurrent(nullptr);
    QCOMPARE(windowTitle, QString("Upload error"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(KAVDemoUnits::FaultVariable, fault);
    const CliRun run = CliRun::run({"upload", "--demo-units", "--unit", "VKbh016010004", table}, m_pDir->path(),
                                   environment);
    QCOMPARE(run.exitCode, 1);
    // The tool's standard error must read exactly "title: text" followed by a newline, taken from
    // the window's box, so both report the device fault in the same words.
    QCOMPARE(run.err, windowTitle + ": " + windowText + "\n");
}

void tst_clitransfer::encodeRefusals_data()
{
    // The unit column holds product, variant and firmware, in that order, as in encode's options.
    QTest::addColumn<QStringList>("unit"); // product, variant, firmware
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("message");

    // Eleven programs, P1 to P11, one more than the ten that the expected message allows for table
    // 0.
    QByteArray eleven;
    for (int i = 1; i <= 11; ++i)
        eleven += "P" + QByteArray::number(i) + "\t10\n";
    QTest::newRow("too many for table 0") << QStringList{"22", "1", "1.0"} << eleven
                                          << "Config error: Too many programs. Only 10 programs are supported.\n";
    QTest::newRow("firmware without procedure") << QStringList{"9", "1", "3.0"} << QByteArray(Table)
                                                << "Config error: Unsupported firmware version.\n";
    // an empty file is refused as it is read, before any table is built
    QTest::newRow("empty table") << QStringList{"16", "1", "3.1"} << QByteArray()
                                 << "Load frequency table:\ntable.txt: \"table.txt\" holds no programs in the "
                                    "frequency-table format.\n";
    QTest::newRow("unknown product") << QStringList{"5", "1", "1.0"} << QByteArray(Table)
                                     << "No program table upload exists for product 5/1.\n";
    QTest::newRow("bad table") << QStringList{"16", "1", "3.1"} << QByteArray("X\t10:abc\nY\t5")
                               << "Load frequency table:\ntable.txt:1: Invalid duration entry [line 1].\n";
}

void tst_clitransfer::encodeRefusals()
{
    QFETCH(QStringList, unit);
    QFETCH(QByteArray, table);
    QFETCH(QString, message);
    write("table.txt", table);
    const CliRun run = CliRun::run({"encode", "--product", unit.at(0), "--variant", unit.at(1), "--firmware",
                                    unit.at(2), "table.txt", "-o", "table.img"},
                                   m_pDir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, message);
    // A refused encode must leave no image file behind.
    QVERIFY(!QFile::exists(m_pDir->filePath("table.img")));
}

// Each serial refuses download for a different reason: firmware too old, no download at all, or
// empty memory.
void tst_clitransfer::downloadRefusals_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("message");
    QTest::newRow("firmware too old") << "VKah009010001"
                                      << "Download programs: Downloading of programs is not supported by the current "
                                         "firmware version\n";
    QTest::newRow("no download") << "VKch032010003"
                                 << "Download programs: The Ondra Vesta (product 32/1) cannot send its program table "
                                    "back: its firmware has no download.\n";
    QTest::newRow("erased unit") << "VKbh016010004"
                                 << "Download programs: The unit holds no program table: its table memory is empty.\n"
                                    "Upload programs to it with \"to device\" first.\n";
}

void tst_clitransfer::downloadRefusals()
{
    QFETCH(QString, serial);
    QFETCH(QString, message);
    // The output file is filled beforehand so the check below shows that a refused download leaves
    // it unchanged.
    const QString old = write("back.txt", "Old\t10");
    const CliRun run = CliRun::run({"download", "--demo-units", "--unit", serial, "-o", old}, m_pDir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, message);
    QCOMPARE(read(old), QByteArray("Old\t10"));
}

void tst_clitransfer::uploadRefusals_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad table") << QByteArray("X\t10:abc\nY\t5")
                               << "Load frequency table:\ntable.txt:1: Invalid duration entry [line 1].\n";
    QTest::newRow("empty table") << QByteArray()
                                 << "Load frequency table:\ntable.txt: \"table.txt\" holds no programs in the "
                                    "frequency-table format.\n";
}

void tst_clitransfer::uploadRefusals()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, message);
    write("table.txt", table);
    const CliRun run = CliRun::run({"upload", "--demo-units=units", "--unit", "VKbh016010004", "table.txt"},
                                   m_pDir->path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, message);
    // A table refused while loading must never create a memory file for the unit.
    QVERIFY(!QFile::exists(m_pDir->filePath("units/VKbh016010004.table")));
}

void tst_clitransfer::uploadChecksFitAndVerifies_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("error"); // what standard error must contain
    // The table adds a program "Radio" at 7530000 Hz, which is outside the range in this message,
    // so one of its four programs does not fit.
    const QString unfit = "Config error: The Ondra Castor (table format III) cannot hold 1 of the 4 programs:\n"
                          "- 1 with a frequency outside 0 to 4294967.295 Hz\n\"Radio\".\n"
                          "Use --skip-unfit to upload the others.\n";
    QTest::newRow("unfit refused") << QStringList() << QString() << 1 << QString() << unfit;
    QTest::newRow("skip unfit") << QStringList{"--skip-unfit"} << QString() << 0
                                << "VKbh016010004: uploaded 3 programs, verified." << "Warning: The Ondra Castor";
    QTest::newRow("no verify") << QStringList{"--skip-unfit", "--no-verify"} << QString() << 0
                               << "VKbh016010004: uploaded 3 programs, not verified." << QString();
    // The flip fault uses the SERIAL:flip:N form from the help; with verification the run fails on
    // page 0, and with --no-verify the same fault goes unnoticed and the run succeeds.
    QTest::newRow("flipped bit") << QStringList{"--skip-unfit"} << "VKbh016010004:flip:1" << 1 << QString()
                                 << "Upload error: Verification failed: page 0 reads back different from what was "
                                    "written.\n";
    QTest::newRow("flipped bit, not verified") << QStringList{"--skip-unfit", "--no-verify"} << "VKbh016010004:flip:1"
                                               << 0 << "VKbh016010004: uploaded 3 programs, not verified." << QString();
}

void tst_clitransfer::uploadChecksFitAndVerifies()
{
    QFETCH(QStringList, options);
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(QString, lastLine);
    QFETCH(QString, error);
    // Table plus "Radio" gives four programs, three of which fit this unit.
    write("table.txt", QByteArray(Table) + "\nRadio\t7530000:60");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(KAVDemoUnits::FaultVariable, fault);
    const CliRun run = CliRun::run(QStringList{"upload", "--demo-units=units", "--unit", "VKbh016010004"} + options
                                       + QStringList{"table.txt"},
                                   m_pDir->path(), environment);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.describe()));
    // Rows with an empty error pass this check whatever is printed, because every string contains
    // the empty string.
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    if (!lastLine.isEmpty())
        QCOMPARE(run.outLines().last(), lastLine);
    // The skipped program is reported only on a successful run that was asked to skip unfit
    // programs.
    if (exitCode == 0 && options.contains("--skip-unfit"))
        QVERIFY2(run.outLines().contains("skipped: Radio"), qPrintable(run.out));
    // a refused table reaches no unit
    QCOMPARE(QFile::exists(m_pDir->filePath("units/VKbh016010004.table")), !error.startsWith("Config error"));
}

// The upload help must list both options and both fault forms with an example of each, and the
// examples must parse with the same parser the tool uses.
void tst_clitransfer::uploadHelpNamesEveryFaultKind()
{
    const CliRun run = CliRun::run({"upload", "--help"});
    QCOMPARE(run.exitCode, 0);
    for (const char *const text : {"--no-verify", "--skip-unfit", "ZOLT_DEMO_FAULT", "SERIAL:COMMAND:OCCURRENCE:STATUS",
                                   "ZOLT_DEMO_FAULT=VKbh016010004:0x25:6:2", "SERIAL:flip:N",
                                   "ZOLT_DEMO_FAULT=VKbh016010004:flip:3"})
        QVERIFY2(run.out.contains(QLatin1String(text)), text);
    // and every example there parses
    QList<KAVDemoUnits::Fault> faults;
    QString errorText;
    QVERIFY2(KAVDemoUnits::parseFaults("VKbh016010004:0x25:6:2,VKbh016010004:flip:3", faults, errorText),
             qPrintable(errorText));
    QCOMPARE(faults.size(), 2);
    // The second example, "flip:3", parses to flipped page 3.
    QCOMPARE(faults.at(1).flippedPage, 3);
}

QTEST_MAIN(tst_clitransfer)
#include "tst_clitransfer.moc"
