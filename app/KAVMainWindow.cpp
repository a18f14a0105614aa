#include "KAVMainWindow.h"

#include "KAVApplicationTraits.h"
#include "KAVTableTab.h"
#include "PackageInfoWidget.h"
#include "KAV_III_UiTab.h"
#include "KAV_I_UiTab.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>

KAVMainWindow::KAVMainWindow(QWidget *pParent)
    : QMainWindow(pParent)
{
    m_pTraits = std::make_shared<KAVApplicationTraits>();
    m_connectionState.setTraits(m_pTraits);

    m_pTabWidget = new QTabWidget(this);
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

    resize(850, 600);
    setWindowTitle(tr("Zolt Ondra Programmer"));

    connect(&m_connectionState, &USBConnectionState::connectionStatusChanged, this,
            &KAVMainWindow::onConnectionStatusChanged);
    connect(&m_connectionState, &USBConnectionState::availableDevicesChanged, this,
            &KAVMainWindow::onAvailableDevicesChanged);
    m_connectionState.startWatching();

    m_pTableTab->getUpdatePanel()->startCheck();
}

KAVMainWindow::~KAVMainWindow() = default;

bool KAVMainWindow::isSuperUser(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--super-user"), Qt::CaseSensitive);
}

void KAVMainWindow::closeEvent(QCloseEvent *pEvent)
{
    m_pTableTab->getUpdatePanel()->offerUpdate();
    QMainWindow::closeEvent(pEvent);
}

void KAVMainWindow::onStatusMessage(const DeviceResult &result)
{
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
