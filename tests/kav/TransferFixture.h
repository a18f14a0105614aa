/*
 * Test fixtures for transfer procedures. RecordingObserver stands in for the user interface: it
 * keeps counts and texts of each progress call, error and upload question, and answers upload
 * questions with acceptUnfit. EmulatedConnection puts one emulated KAV unit on a new bus, makes
 * that bus the current FTDI library, opens it through DeviceDriver with a handshake protocol and
 * reads the product signature as connecting does. A failure at any step is kept as text, and the
 * unit's command log length is noted at the end, so commands() shows only what a test itself
 * caused.
 */
#pragma once

#include "Bootloader.h"
#include "DeviceDriver.h"
#include "DeviceHandshakeProtocol.h"
#include "KAVDemoUnits.h"
#include "KAVEmulatedUnit.h"
#include "KAVITransferObserver.h"
#include "KAVTableFit.h"
#include "ProductSignature.h"
#include "USBFtdiDevice.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QStringList>

// Notes what a procedure shows instead of showing it.
class RecordingObserver : public KAVITransferObserver
{
public:
    void beginProgress(int maximum, const QString &label, bool showNow) override
    {
        ++begun;
        this->maximum = maximum;
        shownNow = showNow;
        if (!label.isEmpty())
            labels << label;
    }
    void setProgressLabel(const QString &label) override { labels << label; }
    void setProgressValue(int value) override { values << value; }
    void processEvents() override { ++eventSlices; }
    void endProgress() override { ++ended; }
    void critical(const QString &title, const QString &text) override { messages << title + ": " + text; }
    // Records the fit as described for the model and answers with acceptUnfit, so tests can take
    // either branch.
    bool confirmUpload(const QString &model, const KAVTableFit &fit) override
    {
        questions << fit.describe(model);
        return acceptUnfit;
    }

    int begun = 0;
    int ended = 0;
    int maximum = -1;
    bool shownNow = false;
    int eventSlices = 0;
    QStringList labels;
    QList<int> values;
    QStringList messages;
    QStringList questions;
    bool acceptUnfit = true; // as a user pressing "Upload without them"
};

// One emulated unit on a fresh bus, opened through the real driver and the
// handshake protocol, its signature read as on connecting.
class EmulatedConnection
{
public:
    explicit EmulatedConnection(const KAVEmulatedUnit::Setup &setup)
        : m_pBus(std::make_shared<USBFtdiEmulatedBus>())
    {
        // m_chip is handed over by address for addUnit to fill in.
        m_pUnit = KAVDemoUnits::addUnit(*m_pBus, USBFtdiILibrary::ChipFT232R, "KAV", setup, &m_chip);
        USBFtdiLibrary::setCurrent(m_pBus);
        m_driver.setProtocol(std::make_shared<DeviceHandshakeProtocol>(), 0);
        const auto devices = USBFtdiDevice::getAvailableDevices(true);
        // Only this unit was added to the new bus, so exactly one device must be listed; otherwise
        // the connection stays unopened and m_commandsBefore stays 0.
        if (devices.count() != 1) {
            m_error = QStringLiteral("unit not listed");
            return;
        }
        DeviceResult result = m_driver.open(devices.first(), 500000);
        if (result.isSuccess()) {
            ProductSignature signature;
            result = Bootloader().readSignature(m_driver, signature);
        }
        if (!result.isSuccess())
            m_error = result.message();
        // Taken after the signature read, so commands() leaves out the traffic of connecting.
        m_commandsBefore = m_pUnit->commandLog().size();
    }

    ~EmulatedConnection()
    {
        m_driver.close();
        USBFtdiLibrary::setCurrent(nullptr);
    }

    static KAVEmulatedUnit::Setup setup(const QByteArray &serial, int major, int minor)
    {
        KAVEmulatedUnit::Setup setup;
        setup.serialNumber = serial;
        setup.firmwareMajor = major;
        setup.firmwareMinor = minor;
        // The older generation is chosen by the serial alone: its characters 4 to 6 must read 022,
        // as in a serial of the form xxxx022....
        setup.olderGeneration = serial.mid(4, 3) == "022";
        return setup;
    }

    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    DeviceDriver &driver() { return m_driver; }
    KAVEmulatedUnit &unit() { return *m_pUnit; }
    USBFtdiEmulatedBus &bus() { return *m_pBus; }
    int chip() const { return m_chip; }
    // Command bytes the unit received since it was connected.
    QByteArray commands() const { return m_pUnit->commandLog().mid(m_commandsBefore); }

private:
    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    std::shared_ptr<KAVEmulatedUnit> m_pUnit;
    DeviceDriver m_driver;
    int m_chip = -1;
    int m_commandsBefore = 0;
    QString m_error;
};
