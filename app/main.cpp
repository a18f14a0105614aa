#include "KAVDemoUnits.h"
#include "KAVMainWindow.h"
#include "KAVSplash.h"
#include "USBFtdiLibFtdiLibrary.h"

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zolt"));
    QApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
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
    if (KAVDemoUnits::isRequested(QCoreApplication::arguments(), &demoFolder))
        KAVDemoUnits::install(demoFolder);
    else
        USBFtdiLibFtdiLibrary::installSystem(); // real units through libftdi1 when built with it

    auto *pWindow = new KAVMainWindow;
    pWindow->show();
    QTimer::singleShot(3000, pSplash, &QWidget::close);

    const int result = app.exec();
    delete pWindow;
    delete pSplash;
    return result;
}
