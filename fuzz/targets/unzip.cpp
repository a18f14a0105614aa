// Update packages: the archive is opened from a file and every entry is
// extracted with the package password, as the update store unpacks a
// downloaded package. Nothing may be written outside the target folder, and
// an entry that fails leaves no file behind.

#include "FuzzSupport.h"
#include "PackageAppData.h"
#include "UnZip.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

namespace {

QString g_work;    // holds only the archive and the target folder
QString g_archive;
QString g_target;

// Every file below root with its size and modification time, and every folder.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A folder's own time changes with its contents; only its presence counts.
        entries.insert(info.filePath(), info.isDir() ? QStringLiteral("dir")
                                                     : QStringLiteral("file %1 %2")
                                                           .arg(info.size())
                                                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return entries;
}

QMap<QString, QString> outsideTarget(QMap<QString, QString> entries)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it.key() == g_target || it.key().startsWith(g_target + QLatin1Char('/')))
            it = entries.erase(it);
        else
            ++it;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    g_work = FuzzSupport::scratchPath() + QStringLiteral("/work");
    g_archive = g_work + QStringLiteral("/package.pkz");
    g_target = g_work + QStringLiteral("/target");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString scratch = FuzzSupport::scratchPath();
    QDir(g_work).removeRecursively();
    QDir().mkpath(g_target);
    FuzzSupport::writeFile(g_archive, FuzzSupport::bytes(data, size));
    const QMap<QString, QString> scratchBefore = snapshot(scratch);

    UnZip unzip;
    const UnZip::ErrorCode opened = unzip.openArchive(g_archive);
    if (opened == UnZip::Ok || opened == UnZip::PartiallyCorrupted) {
        unzip.setPassword(QLatin1String(PackageAppData::PackagePassword));
        const QStringList entries = unzip.fileList();
        for (const QString &entry : entries) {
            // An absolute name could reach any folder; none may appear there.
            const bool absolute = QFileInfo(entry).isAbsolute();
            const bool existed = absolute && QFileInfo::exists(entry);
            const QMap<QString, QString> before = snapshot(g_target);
            const UnZip::ErrorCode ec = unzip.extractFile(entry, g_target, UnZip::ExtractPaths);
            FUZZ_CHECK(!absolute || existed || !QFileInfo::exists(entry), entry);

            // Folders may stay behind a failure, files may not.
            QMap<QString, QString> after = snapshot(g_target);
            for (auto it = after.begin(); it != after.end();) {
                if (!before.contains(it.key()) && it.value() == QLatin1String("dir"))
                    it = after.erase(it);
                else
                    ++it;
            }
            if (ec != UnZip::Ok) {
                FUZZ_CHECK(after == before, entry);
            } else {
                // At most the entry's own file is new or changed.
                int changed = 0;
                for (auto it = after.constBegin(); it != after.constEnd(); ++it)
                    changed += before.value(it.key()) != it.value() ? 1 : 0;
                FUZZ_CHECK(changed <= 1, entry);
                FUZZ_CHECK(before.size() <= after.size(), entry);
            }
        }
    }

    // Below the scratch folder only the target folder may have changed.
    FUZZ_CHECK(outsideTarget(snapshot(scratch)) == outsideTarget(scratchBefore), QString());
    return 0;
}
