/*
 * Launches the updater through ShellExecuteW, quoting the data folder so a path with spaces
 * reaches it as one argument.
 */
#include "PackageUpdaterLauncher.h"

#include <QDir>

#include <qt_windows.h>
#include <shellapi.h>

bool PackageUpdaterLauncher::start(const QString &updater, const QString &dataDirectory)
{
    // Backslashes are used because the path goes to the Windows shell.
    const QString file = QDir::toNativeSeparators(updater);
    const QString parameters = QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(dataDirectory));
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(file.utf16()),
                                           reinterpret_cast<LPCWSTR>(parameters.utf16()), L"", SW_SHOWNORMAL);
    // the shell reports failure with a value of 32 or less
    return reinterpret_cast<INT_PTR>(result) > 32;
}
