#include "KAVMainWindow.h"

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
    m_pTabWidget = new QTabWidget(this);
    m_pTableTab = new KAVTableTab(m_pTabWidget, &m_document, nullptr);
    m_pTabWidget->addTab(m_pTableTab, tr("Programs"));
    connect(m_pTableTab, &KAVTableTab::statusMessage, statusBar(), &QStatusBar::showMessage);
    if (isSuperUser(QCoreApplication::arguments())) {
        m_pUiTab_I = new KAV_I_UiTab(m_pTabWidget, &m_document, nullptr);
        m_pTabWidget->addTab(m_pUiTab_I, tr("KAV-I UI"));
        m_pUiTab_III = new KAV_III_UiTab(m_pTabWidget, &m_document, nullptr);
        m_pTabWidget->addTab(m_pUiTab_III, tr("KAV-III UI"));
    }
    setCentralWidget(m_pTabWidget);

    m_pConnectionIcon = new QLabel(this);
    m_pConnectionIcon->setPixmap(QPixmap(QStringLiteral(":disconnect.png")));
    statusBar()->addPermanentWidget(m_pConnectionIcon);

    resize(850, 600);
    setWindowTitle(tr("Zolt Ondra Programmer"));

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

void KAVMainWindow::onAvailableDevicesChanged()
{
    statusBar()->showMessage(tr("Devices added/removed"), 2000);
}
