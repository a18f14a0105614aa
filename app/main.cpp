#include "KAVDemoUnits.h"
#include "KAVMainWindow.h"
#include "KAVSplash.h"
#include "USBFtdiBackend.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zolt"));
    QApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
    // ties the windows to the desktop entry (its icon and name on Wayland)
    QApplication::setDesktopFileName(QStringLiteral("zoltprogrammer"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/rc/zolt.png")));

    const QDate buildDate = KAVSplash::buildDate();
    const QImage picture(QStringLiteral(":splash.png"));
    const QImage painted = KAVSplash::paint(picture, KAVSplash::texts(buildDate));

    auto *pSplash = new QSplashScreen(QPixmap::fromImage(painted), Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    pSplash->show();
    app.processEvents();

    // emulated units instead of USB hardware, for trying the tool out
    // (with --demo-units=FOLDER they keep their memory in FOLDER between runs)
    QString demoFolder;
    QString backendWarning;
    if (KAVDemoUnits::isRequested(QCoreApplication::arguments(), &demoFolder)) {
        KAVDemoUnits::install(demoFolder);
    } else {
        // real units through the FTDI library chosen by --ftdi-backend, ZOLT_FTDI_BACKEND or the platform
        USBFtdiBackend::Kind backend = USBFtdiBackend::Platform;
        if (!USBFtdiBackend::requested(QCoreApplication::arguments(), backend, backendWarning))
            backend = USBFtdiBackend::Platform;
        const QString fallback = USBFtdiBackend::install(backend).warning;
        if (!fallback.isEmpty())
            backendWarning = backendWarning.isEmpty() ? fallback : backendWarning + QLatin1Char('\n') + fallback;
    }

    auto *pWindow = new KAVMainWindow;
    pWindow->show();
    QTimer::singleShot(3000, pSplash, &QWidget::close);
    if (!backendWarning.isEmpty()) {
        qWarning("%s", qPrintable(backendWarning));
        // shown once the splash screen, which stays on top, is gone
        QTimer::singleShot(3000, pWindow, [pWindow, backendWarning] {
            auto *pBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("USB units"), backendWarning,
                                         QMessageBox::Ok, pWindow);
            pBox->setAttribute(Qt::WA_DeleteOnClose);
            pBox->open();
        });
    }

    const int result = app.exec();
    delete pWindow;
    delete pSplash;
    return result;
}
