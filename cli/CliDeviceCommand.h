#pragma once

#include "CliCommand.h"

#include <QList>

#include <memory>

class Device;
class ProductSignature;
class USBConnectionState;
class USBFtdiEmulatedBus;
class USBFtdiILibrary;

// A command that talks to units. It takes the demo switch as the tool does:
//   --demo-units           the emulated demo units instead of USB
//   --demo-units=FOLDER    the same, keeping their flash memory in FOLDER
// and lists and connects units through the tool's own connection watcher.
class CliDeviceCommand : public CliCommand
{
public:
    CliDeviceCommand(const QString &name, const QString &arguments, const QString &summary);
    ~CliDeviceCommand() override;

    // The FTDI chip type as a name ("FT232R", "FT2232H", ...).
    static QString chipName(quint32 chipType);

protected:
    void setUpParser(QCommandLineParser &parser) final;
    QStringList prepareArguments(const QStringList &arguments) final;
    int run(const QCommandLineParser &parser, CliConsole &console) final;

    virtual void setUpDeviceParser(QCommandLineParser &parser) = 0;
    virtual int runDevice(const QCommandLineParser &parser, CliConsole &console) = 0;

    // The units the tool would offer (attached, the maker's, of a supported product).
    QList<std::shared_ptr<Device>> supportedUnits() const;
    // Every attached unit of the maker, supported or not.
    QList<std::shared_ptr<Device>> attachedUnits() const;
    // The chip of a listed unit, by its list entries; empty when unknown.
    QString chipOf(const Device &device) const;

    // The supported unit of that serial number (any case); prints why there is none.
    std::shared_ptr<Device> findUnit(const QString &serialNumber, CliConsole &console) const;
    // Connects as the tool's "Connect" does and reads the product signature,
    // which also sets the firmware version the procedures go by. A refused
    // connection is printed as "Error connecting: ..." and gives false. A
    // failed signature read is printed as the tool's device label shows it
    // and leaves the unit connected, as in the tool (signatureRead false).
    bool connectUnit(const std::shared_ptr<Device> &pDevice, CliConsole &console, ProductSignature &signature,
                     bool &signatureRead);
    void disconnectUnit();
    USBConnectionState &getWatcher() const { return *m_pWatcher; }

    static QString modelName(const Device &device);

private:
    int startBus(const QCommandLineParser &parser, CliConsole &console);
    void stopBus();

    QString m_demoFolder;
    std::shared_ptr<USBFtdiILibrary> m_pPreviousLibrary;
    std::shared_ptr<USBFtdiEmulatedBus> m_pDemoBus;
    std::unique_ptr<USBConnectionState> m_pWatcher;
};
