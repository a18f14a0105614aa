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
    // The manifest as the server keeps it, in Qt's compressed form (length as
    // 32 bits big-endian, then a zlib stream), unpacked; empty when it is not
    // in that form or would unpack to more than MaxSize bytes.
    static QByteArray uncompress(const QByteArray &compressed);
};
