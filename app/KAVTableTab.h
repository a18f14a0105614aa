#pragma once

#include <QWidget>

class KAVDocument;
class PackageInfoWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class USBConnectionState;

// The "Programs" tab: the table of the document's programs with their
// options, the panel of the selected program, loading and saving of
// frequency tables, program editing, the device row, the transfer buttons
// and the update panel.
class KAVTableTab : public QWidget
{
    Q_OBJECT

public:
    // The document and the connection watcher belong to the main window.
    KAVTableTab(QWidget *pParent, KAVDocument *pDocument, USBConnectionState *pConnectionState);
    ~KAVTableTab() override;

    // Rebuilds the table from the document, reusing its rows.
    void refreshTable();
    // Marks row and shows its program; a row outside the table shows nothing.
    void showProgram(int row);
    // Shows the first row holding the program of that name, if any.
    void selectProgram(const QString &name);
    int getCurrentRow() const { return m_currentRow; }

    // The work behind "Import list" and "Save to file" once a file is chosen;
    // a failure is shown in a message box. replace drops the present programs.
    bool loadFrequencyTable(const QString &fileName, bool replace);
    bool saveFrequencyTable(const QString &fileName);

    // The model name shown for a device name ("KAV-I" is "Ondra Vesta").
    static QString modelName(const QString &deviceName);

    KAVDocument *getDocument() const { return m_pDocument; }
    USBConnectionState *getConnectionState() const { return m_pConnectionState; }
    QTableWidget *getTable() const { return m_pTable; }
    QTextEdit *getInfoView() const { return m_pInfoView; }
    QComboBox *getDeviceCombo() const { return m_pDeviceCombo; }
    QLabel *getDeviceInfoLabel() const { return m_pDeviceInfoLabel; }
    PackageInfoWidget *getUpdatePanel() const { return m_pUpdatePanel; }
    QPushButton *getClearButton() const { return m_pClearButton; }
    QPushButton *getBuiltinsButton() const { return m_pBuiltinsButton; }
    QPushButton *getImportButton() const { return m_pImportButton; }
    QPushButton *getSaveButton() const { return m_pSaveButton; }
    QPushButton *getConnectButton() const { return m_pConnectButton; }
    QPushButton *getUploadButton() const { return m_pUploadButton; }
    QPushButton *getDownloadButton() const { return m_pDownloadButton; }
    QPushButton *getAddButton() const { return m_pAddButton; }
    QPushButton *getEditButton() const { return m_pEditButton; }
    QPushButton *getDeleteButton() const { return m_pDeleteButton; }

signals:
    void statusMessage(const QString &text, int timeout);

public slots:
    void onConnectionStatusChanged();
    void onAvailableDevicesChanged();
    void onClearClicked();
    void onOpenBuiltinsClicked();
    void onOpenExternalClicked();
    void onOpenAddExternalClicked();
    void onSaveExternalClicked();
    void onDisconnect();
    void onConnectClicked();
    void onConfigureClicked();
    void onDownloadClicked();
    void onItemClicked(QTableWidgetItem *pItem);
    void onAddProgramClicked();
    void onEditProgramClicked();
    void onRemoveProgramClicked();

protected:
    void dragEnterEvent(QDragEnterEvent *pEvent) override;
    void dropEvent(QDropEvent *pEvent) override;

private:
    void buildLayout();
    void openExternal(bool replace);
    void showLoaded();
    void setRowMarked(int row, bool marked);
    void setEditingEnabled(bool enabled);
    // "to device" and "from device"
    void setTransferEnabled(bool enabled);

    KAVDocument *m_pDocument;
    USBConnectionState *m_pConnectionState;
    QTableWidget *m_pTable = nullptr;
    QTextEdit *m_pInfoView = nullptr;
    QComboBox *m_pDeviceCombo = nullptr;
    QLabel *m_pDeviceInfoLabel = nullptr;
    PackageInfoWidget *m_pUpdatePanel = nullptr;
    QPushButton *m_pClearButton = nullptr;
    QPushButton *m_pBuiltinsButton = nullptr;
    QPushButton *m_pImportButton = nullptr;
    QPushButton *m_pSaveButton = nullptr;
    QPushButton *m_pConnectButton = nullptr;
    QPushButton *m_pUploadButton = nullptr;
    QPushButton *m_pDownloadButton = nullptr;
    QPushButton *m_pAddButton = nullptr;
    QPushButton *m_pEditButton = nullptr;
    QPushButton *m_pDeleteButton = nullptr;
    int m_currentRow = -1;
    QString m_lastFolder; // where the file dialogs start, for this run
};
