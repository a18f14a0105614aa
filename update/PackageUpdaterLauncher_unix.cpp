/*
 * Starts the updater detached, with the data folder as its argument.
 */
#include "PackageUpdaterLauncher.h"

#include <QProcess>

bool PackageUpdaterLauncher::start(const QString &updater, const QString &dataDirectory)
{
    return QProcess::startDetached(updater, {dataDirectory});
}
