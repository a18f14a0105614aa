#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class Device;
class QLabel;
class QPushButton;
class USBConnectionState;

// The programs tab's device row: the units the watcher lists, "Connect" /
// "Disconnect", the connected unit's signature and the two transfer buttons.
// The row connects and disconnects units itself; the transfers work on the
// document, so it only asks for them (uploadRequested, downloadRequested).
class KAVDeviceRow : public QWidget
{
    Q_OBJECT

public:
    // The watcher belongs to the main window; without one the row stays empty.
    KAVDeviceRow(QWidget *pParent, USBConnectionState *pConnectionState);
    ~KAVDeviceRow() override;

    // The model name shown for a device name ("KAV-I" is "Ondra Vesta").
    static QString modelName(const QString &deviceName);
    // What the list shows for a unit: its model name and serial number.
    static QString unitText(const Device &device);

    // Both transfer buttons are off while a transfer runs; afterwards they
    // follow the connection again (the unit may have gone meanwhile).
    void setTransferRunning(bool running);

    USBConnectionState *getConnectionState() const { return m_pConnectionState; }
    QComboBox *getDeviceCombo() const { return m_pDeviceCombo; }
    QPushButton *getConnectButton() const { return m_pConnectButton; }
    QLabel *getDeviceInfoLabel() const { return m_pDeviceInfoLabel; }
    QPushButton *getUploadButton() const { return m_pUploadButton; }
    QPushButton *getDownloadButton() const { return m_pDownloadButton; }
    // "verify" beside "to device": read the written table back.
    QCheckBox *getVerifyCheck() const { return m_pVerifyCheck; }

signals:
    void uploadRequested();   // "to device" pressed
    void downloadRequested(); // "from device" pressed

public slots:
    // Reads the signature of a unit just opened, switches the button text and
    // the transfer buttons, and refills the combo box.
    void onConnectionStatusChanged();
    // Refills the combo box from the watcher's list, marking the open unit.
    void onAvailableDevicesChanged();
    // Disconnects the open unit, or connects the one chosen in the combo box.
    void onConnectClicked();
    void onDisconnect();

private:
    bool isConnected() const;
    // "from device" is on while a unit is connected that can send its table
    // back; otherwise its tool tip says why not.
    void updateDownloadButton(bool running);

    USBConnectionState *m_pConnectionState;
    QComboBox *m_pDeviceCombo = nullptr;
    QPushButton *m_pConnectButton = nullptr;
    QLabel *m_pDeviceInfoLabel = nullptr;
    QPushButton *m_pUploadButton = nullptr;
    QPushButton *m_pDownloadButton = nullptr;
    QCheckBox *m_pVerifyCheck = nullptr;
};
