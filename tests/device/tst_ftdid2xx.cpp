/*
 * Tests the D2XX backend by loading a shared library named at build time through ZOLT_FAKE_D2XX.
 * That library exports the D2XX calls plus FakeD2xx_* control calls. Listing, opening,
 * configuring, transfers and failures through it must match the in-process emulated bus call for
 * call. initTestCase loads the library once and resolves the control calls into StandIn. init then
 * resets that library's state and installs a fresh USBFtdiD2xxLibrary over the same file as the
 * current backend, and cleanup uninstalls it and clears the environment variables the backend
 * tests set.
 */
#include "FtdiListLines.h"
#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "DeviceWireLog.h"
#include "FakeD2xxControl.h"
#include "KAVApplicationTraits.h"
#include "KAVDemoUnits.h"
#include "KAVDocument.h"
#include "KAVIClock.h"
#include "KAVITransferObserver.h"
#include "KAVTransfer.h"
#include "ProductSignature.h"
#include "ThrownMessage.h"
#include "USBConnectionState.h"
#include "USBFtdiBackend.h"
#include "USBFtdiD2xxLibrary.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibFtdiApi.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiSocket.h"
#include "USBFtdiStatus.h"

#include <QLibrary>
#include <QtTest>

namespace {

// Both paths come from build-time macros. The incomplete library lacks FT_SetUSBParameters, which
// missingLibraryOrCall and the fallback test expect the error to name.
const QString StandInPath = QStringLiteral(ZOLT_FAKE_D2XX);
const QString IncompletePath = QStringLiteral(ZOLT_FAKE_D2XX_INCOMPLETE);

// The stand-in's own control calls.
struct StandIn
{
    QLibrary library{StandInPath};
    FakeD2xxReset reset = nullptr;
    FakeD2xxClear clear = nullptr;
    FakeD2xxAddChip addChip = nullptr;
    FakeD2xxFailNextCall failNextCall = nullptr;
    FakeD2xxLimitNextRead limitNextRead = nullptr;
    FakeD2xxQueueToHost queueToHost = nullptr;
    FakeD2xxCalls callsText = nullptr;
    FakeD2xxChipOf chipOf = nullptr;

    // Resolves each control function by its exported name and returns true only if all eight
    // resolved, so no test calls through a null pointer.
    bool load()
    {
        reset = reinterpret_cast<FakeD2xxReset>(library.resolve("FakeD2xx_reset"));
        clear = reinterpret_cast<FakeD2xxClear>(library.resolve("FakeD2xx_clear"));
        addChip = reinterpret_cast<FakeD2xxAddChip>(library.resolve("FakeD2xx_addChip"));
        failNextCall = reinterpret_cast<FakeD2xxFailNextCall>(library.resolve("FakeD2xx_failNextCall"));
        limitNextRead = reinterpret_cast<FakeD2xxLimitNextRead>(library.resolve("FakeD2xx_limitNextRead"));
        queueToHost = reinterpret_cast<FakeD2xxQueueToHost>(library.resolve("FakeD2xx_queueToHost"));
        callsText = reinterpret_cast<FakeD2xxCalls>(library.resolve("FakeD2xx_calls"));
        chipOf = reinterpret_cast<FakeD2xxChipOf>(library.resolve("FakeD2xx_chipOf"));
        return reset && clear && addChip && failNextCall && limitNextRead && queueToHost && callsText && chipOf;
    }

    // Reads the call log in two passes. The first call, with no buffer, yields the text length;
    // the buffer gets one byte more for the terminator, and the second call fills it. Empty lines
    // are dropped, so each entry is one call such as SetTimeouts(1000, 1000).
    QStringList calls(int chip, int channel = 0) const
    {
        QByteArray text(callsText(chip, channel, nullptr, 0) + 1, '\0');
        callsText(chip, channel, text.data(), text.size());
        return QString::fromLatin1(text.constData()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Shows nothing; keeps the first message a procedure would show.
class QuietObserver : public KAVITransferObserver
{
public:
    void beginProgress(int, const QString &, bool) override {}
    void setProgressLabel(const QString &) override {}
    void setProgressValue(int) override {}
    void processEvents() override {}
    void endProgress() override {}
    // Only the first critical message is kept and later ones are dropped; uploadAndDownload prints
    // this text when a transfer fails.
    void critical(const QString &title, const QString &text) override
    {
        if (message.isEmpty())
            message = title + QStringLiteral(": ") + text;
    }
    QString message;
};

// Linear search of the current backend's listing by exact serial; it returns null when no device
// matches.
std::shared_ptr<Device> listedUnit(const QString &serialNumber)
{
    for (const auto &pDevice : USBFtdiDevice::getAvailableDevices(false)) {
        if (pDevice->getSerialNumber() == serialNumber)
            return pDevice;
    }
    return nullptr;
}

// Connects the unit as the tool does and reads its signature; the first failure's text.
QString connectAndSign(DeviceDriver &driver, const QString &serialNumber, ProductSignature &signature)
{
    const auto pDevice = listedUnit(serialNumber);
    if (!pDevice)
        return QStringLiteral("not listed");
    // Each step runs only if the one before succeeded: open with 500000, then the connection
    // check, then reading the signature through the bootloader. A full success gives an empty
    // string, which the callers test with isEmpty.
    DeviceResult result = driver.open(pDevice, 500000);
    if (result.isSuccess())
        result = driver.checkConnection();
    if (result.isSuccess())
        result = Bootloader().readSignature(driver, signature);
    return result.isSuccess() ? QString() : result.message();
}

QStringList listed(USBFtdiILibrary &library)
{
    quint32 count = 0;
    QVector<USBFtdiListEntry> entries;
    // Lists in two calls, create then get. A failure of either gives a one-entry list, so
    // listsAsTheBusDoes cannot pass by comparing two empty lists.
    if (library.createDeviceInfoList(count) != USBFtdiStatus::Ok || library.getDeviceInfoList(entries) != USBFtdiStatus::Ok)
        return {QStringLiteral("listing failed")};
    return describe(entries);
}

} // namespace

class tst_FtdiD2xx : public QObject
{
    Q_OBJECT

    StandIn m_standIn;
    // The backend under test. init recreates it before each test, and cleanup releases it after
    // uninstalling it as the current library.
    std::shared_ptr<USBFtdiD2xxLibrary> m_pLibrary;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resolvesEveryCall();
    void missingLibraryOrCall_data();
    void missingLibraryOrCall();
    void backendChoice_data();
    void backendChoice();
    void fallsBackWhenTheLibraryIsMissing();

    void listsAsTheBusDoes();
    void opensEachUnitAsOnTheBus_data();
    void opensEachUnitAsOnTheBus();
    void configurationMemorySerial_data();
    void configurationMemorySerial();
    void uploadAndDownload_data();
    void uploadAndDownload();
    void failingCallsReadAsTheirStatus_data();
    void failingCallsReadAsTheirStatus();
    void readsQueueAndPurge();
    void releaseEndsTransfersBeforeClosing();
};

void tst_FtdiD2xx::initTestCase()
{
    // The control library must load here, because init calls its reset before the first test.
    QVERIFY2(m_standIn.library.load(), qPrintable(m_standIn.library.errorString()));
    QVERIFY(m_standIn.load());
}

void tst_FtdiD2xx::init()
{
    // reset brings back the library's default chips, the demo units the listing tests compare
    // with. The backend is then loaded over the same file, so m_standIn's failure and queue
    // settings act on the calls the backend makes.
    m_standIn.reset();
    QString error;
    m_pLibrary = USBFtdiD2xxLibrary::load(StandInPath, error);
    QVERIFY2(m_pLibrary, qPrintable(error));
    // The name D2XX is what the wire log reports when a device opens, as opensEachUnitAsOnTheBus
    // checks.
    USBFtdiLibrary::setCurrent(m_pLibrary, QStringLiteral("D2XX"));
}

void tst_FtdiD2xx::cleanup()
{
    USBFtdiLibrary::setCurrent(nullptr);
    m_pLibrary.reset();
    // The backend tests set both variables; unsetting them keeps later tests on the default
    // library choice.
    qunsetenv(USBFtdiD2xxLibrary::LibraryVariable);
    qunsetenv(USBFtdiBackend::EnvironmentVariable);
}

void tst_FtdiD2xx::resolvesEveryCall()
{
    // Every D2XX entry point in the API table must be non-null after load. The library's file name
    // must resolve to the file passed in, compared canonically so symlinks and relative parts do
    // not matter.
    const USBFtdiD2xxApi &api = m_pLibrary->api();
    QVERIFY(api.createDeviceInfoList && api.getDeviceInfoDetail && api.open && api.close && api.read && api.write);
    QVERIFY(api.getQueueStatus && api.getStatus && api.purge && api.setTimeouts && api.setBaudRate);
    QVERIFY(api.setDataCharacteristics && api.setFlowControl && api.setBitMode && api.setLatencyTimer);
    QVERIFY(api.setUSBParameters && api.getDeviceInfo && api.eeRead && api.eepromRead && api.cancelIo);
    QCOMPARE(QFileInfo(m_pLibrary->fileName()).canonicalFilePath(), QFileInfo(StandInPath).canonicalFilePath());
}

void tst_FtdiD2xx::missingLibraryOrCall_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::newRow("no library") << QStringLiteral("/nonexistent/libftd2xx.so")
                                << int(USBFtdiD2xxLibrary::LoadError::LibraryMissing)
                                << QStringLiteral("The FTDI D2XX driver library was not found (");
    // A file that exists but is not a shared library is reported the same way as a missing one.
    QTest::newRow("not a library") << QString::fromLocal8Bit(qgetenv("ZOLT_SOURCE_DIR")) + "/README.md"
                                   << int(USBFtdiD2xxLibrary::LoadError::LibraryMissing)
                                   << QStringLiteral("The FTDI D2XX driver library was not found (");
    // A library that loads but lacks one call gives SymbolMissing, and the text names the function
    // and how to recover.
    QTest::newRow("a call missing") << IncompletePath << int(USBFtdiD2xxLibrary::LoadError::SymbolMissing)
                                    << QStringLiteral("is missing the function FT_SetUSBParameters. "
                                                      "Install the current driver of the unit.");
}

void tst_FtdiD2xx::missingLibraryOrCall()
{
    QFETCH(QString, fileName);
    QFETCH(int, error);
    QFETCH(QString, text);
    QString errorText;
    USBFtdiD2xxLibrary::LoadError loadError = USBFtdiD2xxLibrary::LoadError::None;
    // load returns null on failure and reports the kind through the optional out-pointer. The text
    // is matched as a substring because the part after the opening parenthesis varies.
    QVERIFY(!USBFtdiD2xxLibrary::load(fileName, errorText, &loadError));
    QCOMPARE(int(loadError), error);
    QVERIFY2(errorText.contains(text), qPrintable(errorText));
}

void tst_FtdiD2xx::backendChoice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    using B = USBFtdiBackend;
    // The rows cover precedence and parsing. A command-line switch, in either the --name=value or
    // the separate-value form, wins over the environment variable. Values match regardless of case
    // (LibFtdi, libftdi), an empty or unknown value is invalid, and anything after -- is not read
    // as a switch.
    QTest::newRow("nothing") << QStringList{"prog"} << QString() << true << int(B::Platform);
    QTest::newRow("switch") << QStringList{"prog", "--ftdi-backend=d2xx"} << QString() << true << int(B::D2xx);
    QTest::newRow("switch, separate value") << QStringList{"prog", "--ftdi-backend", "LibFtdi"} << QString() << true
                                            << int(B::LibFtdi);
    QTest::newRow("environment") << QStringList{"prog"} << "d2xx" << true << int(B::D2xx);
    QTest::newRow("switch over environment") << QStringList{"prog", "--ftdi-backend=libftdi"} << "d2xx" << true
                                             << int(B::LibFtdi);
    QTest::newRow("unknown value") << QStringList{"prog", "--ftdi-backend=usb"} << QString() << false << 0;
    QTest::newRow("no value") << QStringList{"prog", "--ftdi-backend="} << QString() << false << 0;
    QTest::newRow("unknown in environment") << QStringList{"prog"} << "serial" << false << 0;
    QTest::newRow("after --") << QStringList{"prog", "--", "--ftdi-backend=usb"} << QString() << true
                              << int(B::Platform);
}

void tst_FtdiD2xx::backendChoice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(bool, valid);
    QFETCH(int, kind);
    if (!environment.isEmpty())
        qputenv(USBFtdiBackend::EnvironmentVariable, environment.toUtf8());
    // chosen is preset to Platform; the nothing and after -- rows expect Platform back.
    USBFtdiBackend::Kind chosen = USBFtdiBackend::Platform;
    QString errorText;
    QCOMPARE(USBFtdiBackend::requested(arguments, chosen, errorText), valid);
    if (valid)
        QCOMPARE(int(chosen), kind);
    else
        QVERIFY2(errorText.startsWith("Unknown FTDI backend") && errorText.endsWith("use d2xx or libftdi."),
                 qPrintable(errorText));
}

void tst_FtdiD2xx::fallsBackWhenTheLibraryIsMissing()
{
    // Whether libftdi1 is present on this machine decides the expected first platform choice on
    // Linux. It also decides which backend takes over when D2XX fails to load.
    const bool libFtdi = USBFtdiLibFtdiApi::system() != nullptr;
    // the platform's order on this machine
#if defined(Q_OS_LINUX)
    QCOMPARE(USBFtdiBackend::order(USBFtdiBackend::Platform).first(),
             libFtdi ? USBFtdiBackend::LibFtdi : USBFtdiBackend::D2xx);
#else
    QCOMPARE(USBFtdiBackend::order(USBFtdiBackend::Platform).first(), USBFtdiBackend::D2xx);
#endif

    // The library variable points install at the file under test, so installing D2XX succeeds
    // without a warning. Its name, which starts with D2XX (, becomes the current library name and
    // the last wire-log line.
    qputenv(USBFtdiD2xxLibrary::LibraryVariable, StandInPath.toLocal8Bit());
    USBFtdiBackend::Outcome outcome = USBFtdiBackend::install(USBFtdiBackend::D2xx);
    QCOMPARE(outcome.installed, USBFtdiBackend::D2xx);
    QVERIFY2(outcome.warning.isEmpty(), qPrintable(outcome.warning));
    QVERIFY2(outcome.name.startsWith("D2XX (") && outcome.name.contains("libftd2xx"), qPrintable(outcome.name));
    QCOMPARE(USBFtdiLibrary::currentName(), outcome.name);
    QCOMPARE(USBFtdiDevice::getAvailableDevices(true).count(), 6); // the demo units the stand-in carries
    QVERIFY(DeviceWireLog::lines().last().endsWith("FTDI backend: " + outcome.name));

    // a missing library is said, and the next backend takes over
    qputenv(USBFtdiD2xxLibrary::LibraryVariable, "/nonexistent/libftd2xx.so");
    // With a path that does not exist, install falls back to libftdi1 when it is present and
    // otherwise to Platform. The warning and the wire log say which of the two happened.
    outcome = USBFtdiBackend::install(USBFtdiBackend::D2xx);
    QCOMPARE(outcome.installed, libFtdi ? USBFtdiBackend::LibFtdi : USBFtdiBackend::Platform);
    QVERIFY2(outcome.warning.startsWith("The FTDI D2XX driver library was not found ("), qPrintable(outcome.warning));
    QVERIFY2(outcome.warning.endsWith(libFtdi ? "Units are reached through libftdi1 instead."
                                              : "No units can be reached."),
             qPrintable(outcome.warning));
    QVERIFY(DeviceWireLog::lines().last().endsWith(libFtdi ? "FTDI backend: libftdi1" : "FTDI backend: none"));

    // a library without one of the calls
    qputenv(USBFtdiD2xxLibrary::LibraryVariable, IncompletePath.toLocal8Bit());
    // The incomplete library is rejected too, and the warning names the missing function.
    outcome = USBFtdiBackend::install(USBFtdiBackend::D2xx);
    QVERIFY2(outcome.warning.contains("is missing the function FT_SetUSBParameters"), qPrintable(outcome.warning));
}

void tst_FtdiD2xx::listsAsTheBusDoes()
{
    // The emulated demo bus is the reference: the D2XX library's default listing must equal its
    // listing line for line.
    const auto pBus = KAVDemoUnits::createBus();
    const QStringList expected = listed(*pBus);
    QCOMPARE(expected.count(), 7); // six chips, the FT2232H twice
    QCOMPARE(listed(*m_pLibrary), expected);

    // the devices the tool builds from the list
    QStringList throughD2xx;
    // Devices are built from the listing through each backend in turn and compared by serial and
    // description. The order must match too, since QStringList comparison is positional.
    for (const auto &pDevice : USBFtdiDevice::getAvailableDevices(false))
        throughD2xx << pDevice->getSerialNumber() + " " + pDevice->getDescription();
    USBFtdiLibrary::setCurrent(pBus);
    QStringList onTheBus;
    for (const auto &pDevice : USBFtdiDevice::getAvailableDevices(false))
        onTheBus << pDevice->getSerialNumber() + " " + pDevice->getDescription();
    QCOMPARE(throughD2xx, onTheBus);
    QVERIFY(throughD2xx.contains("VKbh016010004 KAV-III"));

    // a failing list call is an empty list
    USBFtdiLibrary::setCurrent(m_pLibrary);
    m_standIn.failNextCall("FT_CreateDeviceInfoList", USBFtdiStatus::IoError);
    QVERIFY(USBFtdiDevice::getAvailableDevices(false).isEmpty());
    m_standIn.failNextCall("FT_GetDeviceInfoDetail", USBFtdiStatus::IoError);
    QVERIFY(USBFtdiDevice::getAvailableDevices(false).isEmpty());
    QCOMPARE(USBFtdiDevice::getAvailableDevices(false).count(), 6);
}

void tst_FtdiD2xx::opensEachUnitAsOnTheBus_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("firmware");
    // The rows pick one unit of each chip kind. The firmware column is the version text the
    // signature read from that unit must give.
    QTest::newRow("FT232R, first generation") << "VKah009010001" << "1.4";
    QTest::newRow("X series") << "VKbh009020002" << "2.1";
    QTest::newRow("FT232H, synchronous FIFO") << "VKch032010003" << "1.2";
    QTest::newRow("FT2232H, both channels") << "VKbh016010004" << "3.1";
    QTest::newRow("older generation") << "VKah022010005" << "1.0";
}

void tst_FtdiD2xx::opensEachUnitAsOnTheBus()
{
    QFETCH(QString, serial);
    QFETCH(QString, firmware);
    // chipOf maps a serial to the library's chip index, which is needed to fetch that chip's call
    // logs; a negative value means the serial is unknown.
    const int chip = m_standIn.chipOf(serial.toLatin1().constData());
    QVERIFY(chip >= 0);

    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    ProductSignature signature;
    // The log is cleared first, so the filter below only sees lines written by this open.
    DeviceWireLog::clear();
    const QString failure = connectAndSign(driver, serial, signature);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(signature.serialNumber, serial);
    QCOMPARE(signature.getFirmwareVersionText(), firmware);
    // the wire log names the backend each unit is opened through
    QVERIFY(DeviceWireLog::lines().filter(QRegularExpression("device \\d+ opened through D2XX$")).count() >= 1);
    driver.close();
    // The channel 0 and channel 1 logs are joined with a | marker, so a call that moved from one
    // channel to the other still shows up as a difference.
    const QStringList throughD2xx = m_standIn.calls(chip, 0) + QStringList{"|"} + m_standIn.calls(chip, 1);

    // the same road on the emulated bus itself
    const auto pBus = KAVDemoUnits::createBus();
    USBFtdiLibrary::setCurrent(pBus);
    ProductSignature direct;
    QVERIFY(connectAndSign(driver, serial, direct).isEmpty());
    driver.close();
    const QStringList onTheBus = pBus->calls(chip, 0) + QStringList{"|"} + pBus->calls(chip, 1);

    QCOMPARE(throughD2xx, onTheBus);
    // Besides equality, the log must show the time-outs being set and channel 0 ending with Close,
    // so a match of two empty logs cannot pass.
    QVERIFY(throughD2xx.contains("SetTimeouts(1000, 1000)"));
    QVERIFY(m_standIn.calls(chip, 0).endsWith("Close"));
}

void tst_FtdiD2xx::configurationMemorySerial_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QByteArray>("programmed");
    QTest::addColumn<QString>("result");
    const uint r = USBFtdiILibrary::ChipFT232R, h = USBFtdiILibrary::ChipFT232H, x = USBFtdiILibrary::ChipFTX;
    // the program-data versions 2 and 5 and the 56-byte X-series structure
    QTest::newRow("FT232R") << r << 0x04036001u << QByteArray("VKah009010007") << QString("Success");
    QTest::newRow("FT232H") << h << 0x04036014u << QByteArray("VKch032010007") << QString("Success");
    QTest::newRow("X series") << x << 0x04036015u << QByteArray("VKbh009020007") << QString("Success");
    QTest::newRow("FT232R, short serial") << r << 0x04036001u << QByteArray("VKah012")
                                          << QString("Unknown USB serial number");
    QTest::newRow("X series, short serial") << x << 0x04036015u << QByteArray("VKah012")
                                            << QString("Unknown USB serial number");
}

void tst_FtdiD2xx::configurationMemorySerial()
{
    QFETCH(uint, type);
    QFETCH(uint, id);
    QFETCH(QByteArray, programmed);
    QFETCH(QString, result);
    // clear empties the chip list, so socket 0 is the one chip added here; the next init's reset
    // brings the demo units back. The listed serial is VKbh009029999, while the programmed column
    // fills the configuration memory. A thirteen-character programmed serial opens, and the
    // seven-character VKah012 fails as an unknown serial on both layouts.
    m_standIn.clear();
    m_standIn.addChip(type, id, "VKbh009029999", "KAV-I", programmed.constData());
    USBFtdiSocket socket(0);
    QCOMPARE(USBFtdiDevice::getAvailableDevices(false).count(), 1);
    const DeviceResult opened = socket.open(500000);
    QCOMPARE(opened.message(), result);
    // The socket must be open exactly when opening succeeded, so a rejected serial leaves nothing
    // open.
    QCOMPARE(socket.isOpen(), opened.isSuccess());
    socket.close();
}

void tst_FtdiD2xx::uploadAndDownload_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("table");
    // Each table is parsed, uploaded to the unit and downloaded again, and both documents must
    // print the same text. The KAV-III row adds suffixes after :: and a third program.
    QTest::newRow("KAV-I, table format I") << "VKbh009020002" << "Alpha\t10:60\t20.5:30\nBeta\t100:5\t0.02:65535";
    QTest::newRow("KAV-III, table format III")
        << "VKbh016010004" << "Alpha::bm\t10:60\t20.5:30\nBeta::d\t100:5\t4294967.29:1\nGamma\t7.83";
}

void tst_FtdiD2xx::uploadAndDownload()
{
    QFETCH(QString, serial);
    QFETCH(QString, table);
    KAVDocument document;
    QString error;
    QVERIFY2(document.parseText(table, error), qPrintable(error));
    KAVVirtualClock clock;

    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    ProductSignature signature;
    const QString failure = connectAndSign(driver, serial, signature);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    {
        QuietObserver observer;
        KAVTransfer transfer(driver, observer, clock);
        QVERIFY2(transfer.uploadPrograms(document), qPrintable(observer.message));
    }
    KAVDocument readBack;
    {
        QuietObserver observer;
        KAVTransfer transfer(driver, observer, clock);
        QVERIFY2(transfer.downloadPrograms(readBack), qPrintable(observer.message));
    }
    driver.close();
    QCOMPARE(readBack.toText(), document.toText());
}

void tst_FtdiD2xx::failingCallsReadAsTheirStatus_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("text");
    // each status through the connection check
    const char *const texts[] = {nullptr,
                                 "Invalid handle", "Device not found", "Device not opened", "Communication error",
                                 "Insufficient resources", "Invalid parameter", "Invalid BAUD rate",
                                 "Unable to erase", "Unable to write", "Unable to write", "Unable to read EEPROM",
                                 "Unable to write EEPROM", "Unable to erase EEPROM", "EEPROM not present",
                                 "EEPROM not programmed", "Invalid arguments", "Unsupported devices",
                                 "Unknown error"};
    // The texts array is indexed by status, with index 0 unused. Statuses 9 and 10 share the text
    // Unable to write, and status 42 reads as Unknown error, the same text as 18.
    for (uint status = 1; status <= 18; ++status)
        QTest::addRow("FT_GetStatus %u", status) << "FT_GetStatus" << status << QString(texts[status]);
    QTest::newRow("FT_GetStatus 42") << "FT_GetStatus" << 42u << "Unknown error";
    // and one failing call of each step of connecting and talking
    QTest::newRow("FT_Open") << "FT_Open" << 3u << "Device not opened";
    QTest::newRow("FT_GetDeviceInfo") << "FT_GetDeviceInfo" << 4u << "Communication error";
    QTest::newRow("FT_EE_Read") << "FT_EE_Read" << 11u << "Unable to read EEPROM";
    QTest::newRow("FT_SetBaudRate") << "FT_SetBaudRate" << 7u << "Invalid BAUD rate";
    QTest::newRow("FT_SetFlowControl") << "FT_SetFlowControl" << 6u << "Invalid parameter";
    QTest::newRow("FT_SetDataCharacteristics") << "FT_SetDataCharacteristics" << 16u << "Invalid arguments";
    QTest::newRow("FT_SetLatencyTimer") << "FT_SetLatencyTimer" << 17u << "Unsupported devices";
    QTest::newRow("FT_SetUSBParameters") << "FT_SetUSBParameters" << 5u << "Insufficient resources";
    QTest::newRow("FT_Purge") << "FT_Purge" << 4u << "Communication error";
    QTest::newRow("FT_Write") << "FT_Write" << 10u << "Unable to write";
    QTest::newRow("FT_Read") << "FT_Read" << 4u << "Communication error";
}

void tst_FtdiD2xx::failingCallsReadAsTheirStatus()
{
    QFETCH(QString, call);
    QFETCH(uint, status);
    QFETCH(QString, text);
    // The failure is armed before connecting, so it hits the first matching call; the compared
    // text is the first failure's message from connectAndSign.
    m_standIn.failNextCall(call.toLatin1().constData(), status);
    DeviceDriver driver;
    driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
    ProductSignature signature;
    QCOMPARE(connectAndSign(driver, QStringLiteral("VKah009010001"), signature), text);
    driver.close();
}

void tst_FtdiD2xx::readsQueueAndPurge()
{
    const int chip = m_standIn.chipOf("VKah009010001");
    USBFtdiSocket socket(chip); // single-channel chips list in chip order before the dual chip
    QVERIFY(socket.open(500000).isSuccess());
    socket.setDefaultTimeouts();

    // Four bytes queued for the host show up both in bytesAvailable and as the first argument of
    // status(). Reading two of them leaves two queued.
    m_standIn.queueToHost(chip, 0, "\x01\x02\x03\x04", 4);
    QCOMPARE(socket.bytesAvailable(), 4);
    QCOMPARE(socket.status().getArg1(), 4); // receive queue
    QCOMPARE(socket.read(2), QByteArray("\x01\x02"));

    // fewer bytes than asked within the read time-out
    QElapsedTimer timer;
    timer.start();
    // Two bytes remain but three are asked for, so read throws once the read time-out ends.
    // thrownMessage returns the thrown text, and the timer must show at least 900 ms.
    QCOMPARE(thrownMessage([&] { socket.read(3); }), QString("Communication timed out"));
    QVERIFY(timer.elapsed() >= 900);

    // a read the driver cuts short
    m_standIn.queueToHost(chip, 0, "\x05\x06\x07", 3);
    // limitNextRead makes the next read deliver only one byte of the three queued. The read
    // throws, the other two stay queued, and purge empties them; the log must show Purge(3).
    m_standIn.limitNextRead(chip, 0, 1);
    QCOMPARE(thrownMessage([&] { socket.read(3); }), QString("Communication timed out"));
    QCOMPARE(socket.bytesAvailable(), 2);
    socket.purge();
    QCOMPARE(socket.bytesAvailable(), 0);
    QVERIFY(m_standIn.calls(chip).contains("Purge(3)"));
    socket.close();
}

void tst_FtdiD2xx::releaseEndsTransfersBeforeClosing()
{
    const int chip = m_standIn.chipOf("VKah009010001");
    USBFtdiSocket socket(chip);
    QVERIFY(socket.open(500000).isSuccess());
    // releaseHandle leaves the socket closed, and the last two logged calls must be Release
    // followed by Close.
    socket.releaseHandle();
    QVERIFY(!socket.isOpen());
    QCOMPARE(m_standIn.calls(chip).mid(m_standIn.calls(chip).count() - 2), (QStringList{"Release", "Close"}));
    // the handle is gone in the library too
    QCOMPARE(m_pLibrary->close(1), quint32(USBFtdiStatus::InvalidHandle));
}

// QTEST_GUILESS_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_FtdiD2xx)
#include "tst_ftdid2xx.moc"
