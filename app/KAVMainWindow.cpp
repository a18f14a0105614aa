/*
 * Builds the main window around one document and one connection state: the program table tab
 * always, the two interface tabs only with "--super-user", and a status bar with messages and a
 * connection icon. The table tab's undo stack drives the unsaved-changes mark in the title.
 * Closing asks to save, then runs the update panel's offer, unless a device procedure is running.
 */
#include "KAVMainWindow.h"

#include "KAVProcedureGuard.h"

#include <QCloseEvent>

#include "DeviceWireLog.h"
#include "KAVApplicationTraits.h"
#include "KAVTableTab.h"
#include "PackageInfoWidget.h"
#include "KAV_III_UiTab.h"
#include "KAV_I_UiTab.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QPushButton>
#include <QTabWidget>
#include <QUndoStack>

KAVMainWindow::KAVMainWindow(QWidget *pParent)
    : QMainWindow(pParent)
{
    m_pTraits = std::make_shared<KAVApplicationTraits>();
    // The traits are made first, so the connection state has them before watching starts below.
    m_connectionState.setTraits(m_pTraits);

    m_pTabWidget = new QTabWidget(this);
    // Tabs receive the addresses of m_document and m_connectionState, which are members built
    // before the constructor body runs.
    m_pTableTab = new KAVTableTab(m_pTabWidget, &m_document, &m_connectionState);
    m_pTabWidget->addTab(m_pTableTab, tr("Programs"));
    connect(m_pTableTab, &KAVTableTab::statusMessage, statusBar(), &QStatusBar::showMessage);
    if (isSuperUser(QCoreApplication::arguments())) {
        m_pUiTab_I = new KAV_I_UiTab(m_pTabWidget, &m_document, &m_connectionState);
        m_pTabWidget->addTab(m_pUiTab_I, tr("KAV-I UI"));
        m_pUiTab_III = new KAV_III_UiTab(m_pTabWidget, &m_document, &m_connectionState);
        m_pTabWidget->addTab(m_pUiTab_III, tr("KAV-III UI"));
    }
    setCentralWidget(m_pTabWidget);

    m_pConnectionIcon = new QLabel(this);
    m_pConnectionIcon->setPixmap(QPixmap(QStringLiteral(":disconnect.png")));
    statusBar()->addPermanentWidget(m_pConnectionIcon);

    // the last exchanges with units, for a support request: a shortcut and the icon's context menu
    auto *pSaveWireLog = new QAction(tr("Save wire log..."), this);
    pSaveWireLog->setObjectName(QStringLiteral("saveWireLog"));
    pSaveWireLog->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    connect(pSaveWireLog, &QAction::triggered, this, &KAVMainWindow::onSaveWireLog);
    // Added to the window so the shortcut works anywhere in it, and to the icon so right-clicking
    // the icon offers the same action.
    addAction(pSaveWireLog);
    m_pConnectionIcon->addAction(pSaveWireLog);
    m_pConnectionIcon->setContextMenuPolicy(Qt::ActionsContextMenu);

    resize(850, 600);
    // "[*]": the platform's mark while the program table holds unsaved changes
    setWindowTitle(tr("Zolt Ondra Programmer") + QStringLiteral("[*]"));
    // A clean undo stack clears the title mark, and any other index sets it.
    connect(m_pTableTab->getUndoStack(), &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });

    connect(&m_connectionState, &USBConnectionState::connectionStatusChanged, this,
            &KAVMainWindow::onConnectionStatusChanged);
    connect(&m_connectionState, &USBConnectionState::availableDevicesChanged, this,
            &KAVMainWindow::onAvailableDevicesChanged);
    // Watching starts only after both signals are connected, so no early change goes unseen.
    m_connectionState.startWatching();

    m_pTableTab->getUpdatePanel()->startCheck();
}

KAVMainWindow::~KAVMainWindow() = default;

bool KAVMainWindow::isSuperUser(const QStringList &arguments)
{
    // Only a whole, exact argument counts: "--Super-User" and "--super-user=1" do not.
    return arguments.contains(QStringLiteral("--super-user"), Qt::CaseSensitive);
}

bool KAVMainWindow::askToSaveChanges()
{
    // An unmodified table closes without asking.
    if (!m_pTableTab->isModified())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Zolt Ondra Programmer"),
                    tr("Save changes to the program table before closing?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Save);
    // Escape and the message box's close button answer Cancel, which keeps the window open.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return m_pTableTab->saveWithDialog(); // a failed or cancelled save keeps the window
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void KAVMainWindow::closeEvent(QCloseEvent *pEvent)
{
    // a procedure keeps its unit half-written if the window goes now
    if (KAVProcedureGuard::isActive()) {
        pEvent->ignore();
        return;
    }
    if (!askToSaveChanges()) {
        pEvent->ignore();
        return;
    }
    // The update offer runs only once the close is certain, after any save.
    m_pTableTab->getUpdatePanel()->offerUpdate();
    QMainWindow::closeEvent(pEvent);
}

void KAVMainWindow::onStatusMessage(const DeviceResult &result)
{
    // A failure to open a device reads as an error, and every other code reads as a warning.
    const QString text = result.getCode() == DeviceResult::NotOpen ? tr("Operation failed: %1") : tr("Warning: %1");
    statusBar()->showMessage(text.arg(result.message()), 3000);
}

void KAVMainWindow::onConnectionStatusChanged()
{
    const bool connected = m_connectionState.isConnected();
    m_pConnectionIcon->setPixmap(QPixmap(connected ? QStringLiteral(":connect.png") : QStringLiteral(":disconnect.png")));
    statusBar()->showMessage(connected ? tr("Connected") : tr("Disconnected"), 2000);
}

void KAVMainWindow::onAvailableDevicesChanged()
{
    statusBar()->showMessage(tr("Devices added/removed"), 2000);
}

void KAVMainWindow::onSaveWireLog()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save wire log"), QStringLiteral("zolt-wire.log"));
    if (path.isEmpty())
        return;
    QString error;
    // On failure, save fills error with the text shown to the user.
    if (!DeviceWireLog::save(path, error))
        QMessageBox::critical(this, tr("Save wire log"), error);
}
