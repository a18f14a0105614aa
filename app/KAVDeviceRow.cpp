/*
 * Builds and runs the device row: a combo box of attached units, a button that connects the chosen
 * unit or disconnects the open one, a label with the open unit's signature, and the upload and
 * download buttons with a verify check box. The row follows the watcher's signals. A status change
 * reads the signature, renames the connect button, resets the transfer buttons and refills the
 * list. A change in the device list refills the combo box and selects the connected unit. The
 * transfer buttons only emit requests; callers bracket a transfer with setTransferRunning to
 * switch the buttons off and back on.
 */
#include "KAVDeviceRow.h"

#include "Bootloader.h"
#include "Device.h"
#include "KAVTransfer.h"
#include "KAVUnitFamily.h"
#include "ProductSignature.h"
#include "USBConnectionState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Icon edge length in pixels for both transfer buttons.
constexpr int IconSize = 32;

QPushButton *makeTransferButton(QWidget *pParent, const QString &text, const char *icon, const QString &toolTip,
                                const char *objectName)
{
    auto *pButton = new QPushButton(QIcon(QString::fromLatin1(icon)), text, pParent);
    pButton->setIconSize(QSize(IconSize, IconSize));
    pButton->setToolTip(toolTip);
    pButton->setObjectName(QLatin1String(objectName));
    // enabled while a device is open
    pButton->setEnabled(false);
    return pButton;
}

// The unit's identity as the device information label shows it.
QString signatureTable(const ProductSignature &signature)
{
    // One table row per field: a bold label cell and a value cell, each padded with two
    // non-breaking spaces.
    const QString row = QStringLiteral("<tr><td><b>&nbsp;&nbsp;%1</b></td><td>&nbsp;&nbsp;%2</td></tr>");
    return QStringLiteral("<table width=0>")
        + row.arg(KAVDeviceRow::tr("Serial number"), signature.serialNumber)
        + row.arg(KAVDeviceRow::tr("Firmware version"), signature.getFirmwareVersionText())
        + row.arg(KAVDeviceRow::tr("Firmware date"), signature.getFirmwareDate()) + QStringLiteral("</table>");
}

} // namespace

KAVDeviceRow::KAVDeviceRow(QWidget *pParent, USBConnectionState *pConnectionState)
    : QWidget(pParent)
    , m_pConnectionState(pConnectionState)
{
    auto *pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(5);

    auto *pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(tr("Devices"), this));
    m_pDeviceCombo = new QComboBox(this);
    m_pDeviceCombo->setObjectName(QStringLiteral("deviceCombo"));
    m_pDeviceCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pRow->addWidget(m_pDeviceCombo, 1);
    m_pConnectButton = new QPushButton(tr("Connect"), this);
    m_pConnectButton->setObjectName(QStringLiteral("connectButton"));
    pRow->addWidget(m_pConnectButton);
    pRow->addSpacing(10);
    m_pUploadButton = makeTransferButton(this, tr("to device"), ":commit.png", tr("Upload programs."), "uploadButton");
    m_pDownloadButton = makeTransferButton(this, tr("from device"), ":import.png", tr("Download programs."),
                                           "downloadButton");
    m_pVerifyCheck = new QCheckBox(tr("verify"), this);
    m_pVerifyCheck->setObjectName(QStringLiteral("verifyCheck"));
    m_pVerifyCheck->setToolTip(tr("Read the table back after writing it and compare it with what was sent."));
    m_pVerifyCheck->setChecked(true);
    pRow->addWidget(m_pUploadButton);
    pRow->addWidget(m_pVerifyCheck);
    pRow->addWidget(m_pDownloadButton);
    pLayout->addLayout(pRow);

    m_pDeviceInfoLabel = new QLabel(this);
    m_pDeviceInfoLabel->setObjectName(QStringLiteral("deviceInfoLabel"));
    pLayout->addWidget(m_pDeviceInfoLabel, 0, Qt::AlignCenter);

    connect(m_pConnectButton, &QPushButton::clicked, this, &KAVDeviceRow::onConnectClicked);
    connect(m_pUploadButton, &QPushButton::clicked, this, &KAVDeviceRow::uploadRequested);
    connect(m_pDownloadButton, &QPushButton::clicked, this, &KAVDeviceRow::downloadRequested);
    // Without a watcher no signal is connected, so the list stays empty and the transfer buttons
    // stay disabled.
    if (m_pConnectionState) {
        connect(m_pConnectionState, &USBConnectionState::connectionStatusChanged, this,
                &KAVDeviceRow::onConnectionStatusChanged);
        connect(m_pConnectionState, &USBConnectionState::availableDevicesChanged, this,
                &KAVDeviceRow::onAvailableDevicesChanged);
    }
}

KAVDeviceRow::~KAVDeviceRow() = default;

QString KAVDeviceRow::modelName(const QString &deviceName)
{
    return KAVUnitFamily::modelNameOf(deviceName);
}

QString KAVDeviceRow::unitText(const Device &device)
{
    // several units of one model are told apart by their serial numbers
    return QStringLiteral("%1 %2").arg(KAVUnitFamily::modelName(device.getSerialInfo(), device.getDescription()),
                                       device.getSerialNumber());
}

bool KAVDeviceRow::isConnected() const
{
    // The null test lets a row built without a watcher report itself as disconnected.
    return m_pConnectionState && m_pConnectionState->isConnected();
}

void KAVDeviceRow::setTransferRunning(bool running)
{
    // After a transfer, upload comes back only if the unit is still connected.
    const bool enabled = !running && isConnected();
    m_pUploadButton->setEnabled(enabled);
    updateDownloadButton(running);
}

void KAVDeviceRow::updateDownloadButton(bool running)
{
    // An empty refusal allows the download; a non-empty one disables the button and is added to
    // its tool tip.
    QString refusal;
    if (isConnected()) {
        const auto pDevice = m_pConnectionState->getDevice();
        // an unknown version is refused with its advice when the button is pressed
        if (pDevice && pDevice->isFirmwareVersionKnown())
            refusal = KAVTransfer::downloadRefusal(pDevice->getSerialInfo(), pDevice->getFirmwareVersion());
    }
    m_pDownloadButton->setEnabled(!running && isConnected() && refusal.isEmpty());
    m_pDownloadButton->setToolTip(refusal.isEmpty() ? tr("Download programs.")
                                                    : tr("Download programs.") + QLatin1Char('\n') + refusal);
}

void KAVDeviceRow::onConnectionStatusChanged()
{
    const bool connected = isConnected();
    if (connected) {
        // reading the signature also sets the firmware version the transfers go by
        ProductSignature signature;
        // If reading fails, the label shows the returned message instead of the table, and the
        // button still reads "Disconnect" because the unit is open.
        const DeviceResult result = Bootloader(1).readSignature(m_pConnectionState->getDriver(), signature);
        m_pDeviceInfoLabel->setText(result.isSuccess()
                                        ? signatureTable(signature)
                                        : tr("<B>Unable to obtaining product signature:\n%1</b>").arg(result.message()));
        m_pConnectButton->setText(tr("Disconnect"));
    } else {
        m_pConnectButton->setText(tr("Connect"));
        m_pDeviceInfoLabel->clear();
    }
    // Upload follows the connection alone; download also needs the firmware check. Neither can be
    // running at this point, so false is passed.
    m_pUploadButton->setEnabled(connected);
    updateDownloadButton(false);
    // Refilled so the "(Connected)" mark moves to or leaves the right unit.
    onAvailableDevicesChanged();
}

void KAVDeviceRow::onAvailableDevicesChanged()
{
    m_pDeviceCombo->clear();
    if (!m_pConnectionState)
        return;
    // Example: three units with the second connected gives index 1 as current. With none connected
    // the first entry is selected, and an empty list selects -1.
    int current = 0;
    const auto devices = m_pConnectionState->getAvailableDevices();
    for (int i = 0; i < devices.count(); ++i) {
        QString text = unitText(*devices.at(i));
        if (m_pConnectionState->isConnectedDevice(devices.at(i))) {
            text += tr(" (Connected)");
            current = i;
        }
        m_pDeviceCombo->addItem(text);
    }
    m_pDeviceCombo->setCurrentIndex(devices.isEmpty() ? -1 : current);
}

void KAVDeviceRow::onDisconnect()
{
    // Does nothing when no unit is open, so it can be called at any time.
    if (isConnected())
        m_pConnectionState->disconnect();
}

void KAVDeviceRow::onConnectClicked()
{
    if (!m_pConnectionState)
        return;
    // A press while connected only disconnects; no unit is chosen or opened in the same press.
    if (m_pConnectionState->isConnected()) {
        m_pConnectionState->disconnect();
        return;
    }
    const auto devices = m_pConnectionState->getAvailableDevices();
    const int index = m_pDeviceCombo->currentIndex();
    // The empty list is checked before the index so that the user gets advice rather than a silent
    // return.
    if (devices.isEmpty()) {
        QMessageBox::critical(this, tr("Error connecting"),
                              tr("No unit is attached.\nPlug a unit in and wait until it is listed beside "
                                 "\"Devices\", then press \"Connect\"."));
        return;
    }
    // An index out of range, such as -1 when nothing is selected, is ignored without a message.
    if (index < 0 || index >= devices.count())
        return;
    const DeviceResult result = m_pConnectionState->connect(devices.at(index), USBConnectionState::UnitBaudRate);
    // Only a failure is reported here; a successful connection is not reported in this method.
    if (!result.isSuccess())
        QMessageBox::critical(this, tr("Error connecting"), result.message());
}
