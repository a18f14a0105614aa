#pragma once

#include "DeviceResult.h"
#include "KAVDocument.h"
#include "USBConnectionState.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class KAVApplicationTraits;
class KAVTableTab;
class KAV_III_UiTab;
class KAV_I_UiTab;
class QLabel;
class QTabWidget;

// The program's main window: the tabs, the status bar and everything that
// lives as long as the program.
class KAVMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit KAVMainWindow(QWidget *pParent = nullptr);
    ~KAVMainWindow() override;

    // True when the arguments hold "--super-user" exactly, as a whole argument.
    static bool isSuperUser(const QStringList &arguments);

    KAVDocument &getDocument() { return m_document; }
    QTabWidget *getTabWidget() const { return m_pTabWidget; }
    KAVTableTab *getTableTab() const { return m_pTableTab; }
    // The interface tabs exist only with "--super-user".
    KAV_I_UiTab *getUiTab_I() const { return m_pUiTab_I; }
    KAV_III_UiTab *getUiTab_III() const { return m_pUiTab_III; }
    QLabel *getConnectionIcon() const { return m_pConnectionIcon; }
    USBConnectionState &getConnectionState() { return m_connectionState; }

public slots:
    // "Operation failed: %1" for code 1, "Warning: %1" otherwise, for 3 seconds.
    void onStatusMessage(const DeviceResult &result);
    void onConnectionStatusChanged();
    void onAvailableDevicesChanged();
    // Asks for a file and writes the last exchanges with units into it.
    void onSaveWireLog();

protected:
    // Unsaved changes of the program table are offered for saving first,
    // then a staged update, before the window closes.
    void closeEvent(QCloseEvent *pEvent) override;

private:
    // Save / Discard / Cancel; true when the window may close.
    bool askToSaveChanges();

    USBConnectionState m_connectionState{USBConnectionState::HandshakeProtocol}; // owns the one driver
    std::shared_ptr<KAVApplicationTraits> m_pTraits; // shared with the watcher
    KAVDocument m_document; // the programs and both stylings; tabs hold its address
    QTabWidget *m_pTabWidget = nullptr;
    KAVTableTab *m_pTableTab = nullptr;
    KAV_I_UiTab *m_pUiTab_I = nullptr;
    KAV_III_UiTab *m_pUiTab_III = nullptr;
    QLabel *m_pConnectionIcon = nullptr;
};
