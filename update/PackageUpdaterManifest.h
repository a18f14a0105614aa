#pragma once

#include "PackageUpdaterResult.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

// Reads an update manifest: the application version and its file packages,
// the release notes (version 2) and the device packages.
class PackageUpdaterManifest
{
    Q_DECLARE_TR_FUNCTIONS(PackageUpdaterManifest)

public:
    // Never throws: a failure comes back as a result that is not ok.
    static PackageUpdaterResult read(const QByteArray &manifest, const QString &applicationName);

    // Far beyond any real manifest; a download claiming more is refused.
    static constexpr int MaxSize = 4 * 1024 * 1024;
};
