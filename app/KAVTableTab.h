#pragma once

#include <QWidget>

class KAVDeviceRow;
class KAVDocument;
class PackageInfoWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUndoCommand;
class QUndoStack;
class QTableWidget;
class QTableWidgetItem;
class QTextEdit;
class USBConnectionState;

// The "Programs" tab: the table of the document's programs with their
// options, the panel of the selected program, loading and saving of
// frequency tables and program editing, with undo and redo of every change
// and a filter over the names. The device row (KAVDeviceRow) and the update
// panel sit above the table; the transfers it asks for run here, as they work
// on the document.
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
    // Shows the first row holding the program of that name, if any; a filter
    // that hides it is cleared.
    void selectProgram(const QString &name);
    int getCurrentRow() const { return m_currentRow; }

    // The work behind "Import list" and "Save to file" once a file is chosen;
    // a failure is shown in a message box. replace drops the present programs.
    bool loadFrequencyTable(const QString &fileName, bool replace);
    bool saveFrequencyTable(const QString &fileName);
    // "Save to file": asks for the file, then saves; false when cancelled or failed.
    bool saveWithDialog();

    // Every change of the document goes through this stack. Its clean state
    // is the document as last saved or loaded.
    QUndoStack *getUndoStack() const { return m_pUndoStack; }
    bool isModified() const;

    KAVDocument *getDocument() const { return m_pDocument; }
    USBConnectionState *getConnectionState() const { return m_pConnectionState; }
    QTableWidget *getTable() const { return m_pTable; }
    QTextEdit *getInfoView() const { return m_pInfoView; }
    KAVDeviceRow *getDeviceRow() const { return m_pDeviceRow; }
    // shortcuts to the device row's widgets
    QComboBox *getDeviceCombo() const;
    QLabel *getDeviceInfoLabel() const;
    QPushButton *getConnectButton() const;
    QPushButton *getUploadButton() const;
    QPushButton *getDownloadButton() const;
    PackageInfoWidget *getUpdatePanel() const { return m_pUpdatePanel; }
    QPushButton *getUndoButton() const { return m_pUndoButton; }
    QPushButton *getRedoButton() const { return m_pRedoButton; }
    QLineEdit *getFilterEdit() const { return m_pFilterEdit; }
    QLabel *getFilterCountLabel() const { return m_pFilterCountLabel; }
    QPushButton *getClearButton() const { return m_pClearButton; }
    QPushButton *getBuiltinsButton() const { return m_pBuiltinsButton; }
    QPushButton *getImportButton() const { return m_pImportButton; }
    QPushButton *getSaveButton() const { return m_pSaveButton; }
    QPushButton *getAddButton() const { return m_pAddButton; }
    QPushButton *getEditButton() const { return m_pEditButton; }
    QPushButton *getDeleteButton() const { return m_pDeleteButton; }

signals:
    void statusMessage(const QString &text, int timeout);

public slots:
    // The device slots hand over to the device row.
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
    void buildUndo();
    // Pushes a command already carried out (its first redo changes nothing).
    void push(QUndoCommand *pCommand);
    // After an undo or a redo: the table again, the same program if it is still there.
    void onUndoIndexChanged();
    void onFilterTextChanged();
    // Hides the rows the filter text does not match and counts the rest.
    void applyFilter();
    // row if it is shown, else the next shown row, else the one before; -1 if none.
    int nearestShownRow(int row) const;
    QString currentName() const;
    // Names of the combinations that list the program.
    QStringList combinationsUsing(const QString &name) const;
    void openExternal(bool replace);
    void showLoaded();
    void setRowMarked(int row, bool marked);
    void setEditingEnabled(bool enabled);

    KAVDocument *m_pDocument;
    USBConnectionState *m_pConnectionState;
    QTableWidget *m_pTable = nullptr;
    QTextEdit *m_pInfoView = nullptr;
    KAVDeviceRow *m_pDeviceRow = nullptr;
    PackageInfoWidget *m_pUpdatePanel = nullptr;
    QUndoStack *m_pUndoStack = nullptr;
    bool m_pushing = false;
    QPushButton *m_pUndoButton = nullptr;
    QPushButton *m_pRedoButton = nullptr;
    QLineEdit *m_pFilterEdit = nullptr;
    QLabel *m_pFilterCountLabel = nullptr;
    QPushButton *m_pClearButton = nullptr;
    QPushButton *m_pBuiltinsButton = nullptr;
    QPushButton *m_pImportButton = nullptr;
    QPushButton *m_pSaveButton = nullptr;
    QPushButton *m_pAddButton = nullptr;
    QPushButton *m_pEditButton = nullptr;
    QPushButton *m_pDeleteButton = nullptr;
    int m_currentRow = -1;
    QString m_lastFolder; // where the file dialogs start, for this run
};
