#include "KAVUpdaterWindow.h"
#include "UpdaterAppData.h"

#include <QApplication>

// Replaces ZoltProgrammer's executable with the staged new version. The main
// program passes its data directory as the argument, which is not needed:
// the same organisation and application names lead to the same folder.
// ZOLT_UPDATER_APP_DIR and ZOLT_UPDATER_DATA_DIR replace the two folders
// (tests, or an installation kept elsewhere).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zolt"));
    QApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));

    QString applicationDirectory = qEnvironmentVariable("ZOLT_UPDATER_APP_DIR");
    if (applicationDirectory.isEmpty())
        applicationDirectory = QCoreApplication::applicationDirPath();
    QString dataDirectory = qEnvironmentVariable("ZOLT_UPDATER_DATA_DIR");
    if (dataDirectory.isEmpty())
        dataDirectory = UpdaterAppData(QApplication::applicationName(), QString()).getDataDirectory();

    KAVUpdaterWindow window(applicationDirectory, dataDirectory);
    window.show();
    return app.exec();
}
