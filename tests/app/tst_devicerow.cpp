/*
 * Drives the programs tab's device row and the main window's status bar through the real widgets.
 * Every test gets a fresh emulated bus of demo units and a new main window. init installs the bus
 * as the current library before the window exists and forces one connection poll, so the device
 * combo is already filled when a test starts. cleanup tears everything down in the reverse order.
 * Helpers read the combo, the status text and the connection icon, and connectRow selects a row
 * and clicks Connect.
 */
#include "KAVDemoUnits.h"
#include "KAVDeviceRow.h"
#include "KAVEmulatedUnit.h"
#include "KAVMainWindow.h"
#include "KAVTableTab.h"
#include "ModalAnswer.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

// The device row of the programs tab and the main window's status bar, driven
// through the real widgets against the demo units.
class tst_DeviceRow : public QObject
{
    Q_OBJECT

    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    std::unique_ptr<KAVMainWindow> m_pWindow;

    KAVTableTab &tab() { return *m_pWindow->getTableTab(); }
    QString status() { return m_pWindow->statusBar()->currentMessage(); }
    bool iconIs(const char *resource)
    {
        // QPixmap has no equality operator, so both pictures are converted to QImage and compared
        // pixel by pixel.
        return m_pWindow->getConnectionIcon()->pixmap(Qt::ReturnByValue).toImage()
            == QPixmap(QString::fromLatin1(resource)).toImage();
    }
    QStringList comboTexts()
    {
        QStringList texts;
        for (int i = 0; i < tab().getDeviceCombo()->count(); ++i)
            texts << tab().getDeviceCombo()->itemText(i);
        return texts;
    }
    std::shared_ptr<KAVEmulatedUnit> unit(int chip)
    {
        // A unit may be registered at either position on its chip, so position 0 is tried before
        // 1; if neither holds a KAVEmulatedUnit, the cast yields null.
        auto pUnit = m_pBus->getUnit(chip, 0);
        if (!pUnit)
            pUnit = m_pBus->getUnit(chip, 1);
        return std::dynamic_pointer_cast<KAVEmulatedUnit>(pUnit);
    }
    void connectRow(int row)
    {
        // The row is made current before the click, so the click acts on that row.
        tab().getDeviceCombo()->setCurrentIndex(row);
        tab().getConnectButton()->click();
    }

private slots:
    void init()
    {
        m_pBus = KAVDemoUnits::createBus();
        // Installed before the window is built, so the window's connection watcher already sees
        // the demo bus.
        USBFtdiLibrary::setCurrent(m_pBus);
        m_pWindow = std::make_unique<KAVMainWindow>();
        m_pWindow->getConnectionState().onTimeout(); // the first poll, without waiting for the timer
    }

    void cleanup()
    {
        // The window goes first and the library is unset before the bus is dropped, the reverse of
        // init.
        m_pWindow.reset();
        USBFtdiLibrary::setCurrent(nullptr);
        m_pBus.reset();
    }

    void switchIsExact()
    {
        // Preset to a non-empty value, so the next check proves that isRequested wrote an empty
        // folder for the bare switch.
        QString folder = "unset";
        QVERIFY(KAVDemoUnits::isRequested({"ZoltProgrammer", "--demo-units"}, &folder));
        QCOMPARE(folder, QString());
        // Matching is exact and case-sensitive; a different case or trailing characters are
        // refused.
        QVERIFY(!KAVDemoUnits::isRequested({"ZoltProgrammer", "--Demo-units"}));
        QVERIFY(!KAVDemoUnits::isRequested({"ZoltProgrammer", "--demo-unitsX"}));
        // the units keep their memory in the folder given
        QVERIFY(KAVDemoUnits::isRequested({"ZoltProgrammer", "--demo-units=my units"}, &folder));
        QCOMPARE(folder, QString("my units"));
    }

    void listsTheDemoUnits()
    {
        // units of one model are told apart by their serial numbers
        QCOMPARE(comboTexts(), (QStringList{"Ondra Vesta VKah009010001", "Ondra Vesta VKbh009020002",
                                            "Ondra Vesta VKch032010003", "Ondra Castor VKbh016010004",
                                            "Ondra (older generation) VKah022010005"}));
        // On start the first row is selected but nothing is connected, so both transfer buttons
        // stay disabled.
        QCOMPARE(tab().getDeviceCombo()->currentIndex(), 0);
        QCOMPARE(status(), QStringLiteral("Devices added/removed"));
        QVERIFY(iconIs(":disconnect.png"));
        QVERIFY(!tab().getUploadButton()->isEnabled());
        QVERIFY(!tab().getDownloadButton()->isEnabled());
    }

    void connectShowsIdentity_data()
    {
        // One row per demo unit, with the serial number, firmware version and firmware date that
        // connecting must show.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::newRow("product 9, firmware 1.x") << 0 << "VKah009010001" << "1.4" << "10/6/2020";
        QTest::newRow("product 9, firmware 2.1") << 1 << "VKbh009020002" << "2.1" << "10/6/2020";
        QTest::newRow("product 32 on an FT232H") << 2 << "VKch032010003" << "1.2" << "10/6/2020";
        QTest::newRow("product 16 on an FT2232H") << 3 << "VKbh016010004" << "3.1" << "14/3/2022";
        QTest::newRow("product 22") << 4 << "VKah022010005" << "1.0" << "10/6/2016";
    }

    void connectShowsIdentity()
    {
        QFETCH(int, row);
        QFETCH(QString, serial);
        QFETCH(QString, version);
        QFETCH(QString, date);
        // Read before connecting, because afterwards the combo text gains the " (Connected)"
        // suffix checked further down.
        const QString model = comboTexts().at(row);
        connectRow(row);

        // Each label row is built from this cell template, with the field name in bold and the
        // value after it.
        const QString cell = QStringLiteral("<tr><td><b>&nbsp;&nbsp;%1</b></td><td>&nbsp;&nbsp;%2</td></tr>");
        QCOMPARE(tab().getDeviceInfoLabel()->text(),
                 QStringLiteral("<table width=0>") + cell.arg("Serial number", serial)
                     + cell.arg("Firmware version", version) + cell.arg("Firmware date", date)
                     + QStringLiteral("</table>"));
        QVERIFY(tab().getUploadButton()->isEnabled());
        // "from device" only where the unit can send its table back; otherwise its tip says why
        const bool download = row != 0 && row != 2;
        // Rows 0 and 2 are the ones whose download button stays disabled, and only there does its
        // tooltip start with the extra explanation.
        QCOMPARE(tab().getDownloadButton()->isEnabled(), download);
        QCOMPARE(tab().getDownloadButton()->toolTip().startsWith("Download programs.\n"), !download);
        QCOMPARE(tab().getConnectButton()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(tab().getDeviceCombo()->currentIndex(), row);
        QCOMPARE(tab().getDeviceCombo()->currentText(), model + QStringLiteral(" (Connected)"));
        QCOMPARE(status(), QStringLiteral("Connected"));
        QVERIFY(iconIs(":connect.png"));
        // A version such as "2.1" splits into the pair (2, 1), which must equal what the connected
        // device reports.
        const QStringList parts = version.split('.');
        QCOMPARE(m_pWindow->getConnectionState().getDevice()->getFirmwareVersion(),
                 qMakePair(parts.at(0).toInt(), parts.at(1).toInt()));

        // The same button now reads Disconnect, so a second click disconnects.
        tab().getConnectButton()->click();
        QVERIFY(!m_pWindow->getConnectionState().isConnected());
        QVERIFY(tab().getDeviceInfoLabel()->text().isEmpty());
        QVERIFY(!tab().getUploadButton()->isEnabled());
        QVERIFY(!tab().getDownloadButton()->isEnabled());
        QCOMPARE(tab().getConnectButton()->text(), QStringLiteral("Connect"));
        // After disconnecting, the selection goes back to the first row whichever row was
        // connected.
        QCOMPARE(tab().getDeviceCombo()->currentIndex(), 0);
        QVERIFY(!comboTexts().join(QString()).contains(QStringLiteral("(Connected)")));
        QCOMPARE(status(), QStringLiteral("Disconnected"));
        QVERIFY(iconIs(":disconnect.png"));
    }

    // A failed signature read is no connection failure: the unit stays connected.
    void signatureFailureStaysConnected()
    {
        // Armed before connecting, so the fault hits the command sent during connect; the test
        // expects this value to come back as the busy message.
        KAVEmulatedUnit::Fault busy;
        busy.commandByte = 0x14; // GetBootloaderInfo
        busy.value = 2;
        unit(3)->injectFault(busy);
        connectRow(3);
        QVERIFY(m_pWindow->getConnectionState().isConnected());
        QCOMPARE(tab().getDeviceInfoLabel()->text(),
                 QStringLiteral("<B>Unable to obtaining product signature:\nTarget device is busy</b>"));
        QVERIFY(tab().getUploadButton()->isEnabled());
        // with the version unknown both buttons answer with the advice to reconnect
        QVERIFY(tab().getDownloadButton()->isEnabled());
        QCOMPARE(tab().getConnectButton()->text(), QStringLiteral("Disconnect"));
    }

    void connectFailureShowsBox()
    {
        // Only the next baud-rate call fails, so this connect attempt is the one that fails.
        m_pBus->failNextCall(USBFtdiEmulatedBus::Call::SetBaudRate, 7);
        ModalAnswer box;
        connectRow(0);
        // The box may appear after the click returns, so QTRY_VERIFY keeps running the event loop
        // until it has been shown or the wait times out.
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Error connecting"));
        QCOMPARE(box.text(), QStringLiteral("Invalid BAUD rate"));
        QVERIFY(!m_pWindow->getConnectionState().isConnected());
        QVERIFY(!tab().getUploadButton()->isEnabled());
    }

    void unplugWhileConnected()
    {
        connectRow(1);
        QVERIFY(tab().getUploadButton()->isEnabled());
        // Unplugging alone changes nothing visible; the forced poll that follows is what notices
        // the unit is gone, disconnects and removes its row from the combo.
        m_pBus->unplug(1);
        m_pWindow->getConnectionState().onTimeout();
        QVERIFY(!m_pWindow->getConnectionState().isConnected());
        QVERIFY(!tab().getUploadButton()->isEnabled());
        QVERIFY(tab().getDeviceInfoLabel()->text().isEmpty());
        QCOMPARE(comboTexts(), (QStringList{"Ondra Vesta VKah009010001", "Ondra Vesta VKch032010003",
                                            "Ondra Castor VKbh016010004", "Ondra (older generation) VKah022010005"}));
    }

    void statusMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("not open") << 1 << "Operation failed: ";
        QTest::newRow("failure") << 2 << "Warning: Target device is busy";
    }

    void statusMessages()
    {
        QFETCH(int, code);
        // Code 1 gets an empty text, so its expected message is the bare "Operation failed: "
        // prefix; code 2 carries the busy text and is shown as a warning.
        m_pWindow->onStatusMessage(DeviceResult(code == 1 ? QString() : QStringLiteral("Target device is busy"), code,
                                                3, 0));
        // QTEST compares against the "text" column of the current data row.
        QTEST(status(), "text");
    }

    void deviceNames_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("model");
        QTest::newRow("KAV-I") << "KAV-I" << "Ondra Vesta";
        QTest::newRow("KAV-III") << "KAV-III" << "Ondra Castor";
        // Only the exact family names map to a model; anything else, including a different case,
        // comes back unchanged.
        QTest::newRow("other") << "KAV-II" << "KAV-II";
        QTest::newRow("case") << "kav-i" << "kav-i";
    }

    void deviceNames()
    {
        QFETCH(QString, device);
        QFETCH(QString, model);
        QCOMPARE(KAVDeviceRow::modelName(device), model);
    }
};

QTEST_MAIN(tst_DeviceRow)
#include "tst_devicerow.moc"
