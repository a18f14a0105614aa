#pragma once

#include "CliDeviceCommand.h"
#include "KAVTransfer.h"

class KAVDocument;

// zolt-cli upload --unit SERIAL|all (FILE | --builtin): "to device" on one
// unit, or on every unit the tool lists, one after another with one result
// line each.
class CliUploadCommand : public CliDeviceCommand
{
public:
    CliUploadCommand();

protected:
    void setUpDeviceParser(QCommandLineParser &parser) override;
    int runDevice(const QCommandLineParser &parser, CliConsole &console) override;
    QString helpEpilogue() const override;

private:
    // Connects, reads the signature and runs the upload; the failure text is
    // empty on success.
    QString upload(const std::shared_ptr<Device> &pDevice, const KAVDocument &document,
                   const QCommandLineParser &parser, CliConsole &console, KAVTransfer::Outcome &outcome);
    static QString programsText(int count);
};
