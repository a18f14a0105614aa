/*
 * Finds a family's sample style folder, makes the user's own copy of it and tells whether a path
 * is a sample folder. Two roots are searched in order: the share folder beside the application's
 * directory, then a folder fixed at build time. A family folder counts only when it holds the
 * style file.
 */
#include "KAVSampleStyles.h"

#include "KAVStyling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QStringList sampleRoots()
{
    return {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zoltprogrammer/styles"),
        QStringLiteral(ZOLT_SAMPLE_STYLES_DIR),
    };
}

} // namespace

QString KAVSampleStyles::folder(const QString &family)
{
    if (family.isEmpty())
        return QString();
    for (const QString &root : sampleRoots()) {
        const QDir dir(root + QLatin1Char('/') + family);
        if (QFileInfo::exists(dir.filePath(QLatin1String(KAVStyling::StyleFileName))))
            return QDir::cleanPath(dir.absolutePath());
    }
    return QString();
}

QString KAVSampleStyles::userCopy(const QString &family)
{
    const QString sample = folder(family);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (sample.isEmpty() || data.isEmpty())
        return QString();
    const QString copy = QDir::cleanPath(data + QStringLiteral("/styles/") + family);
    const QString styleFile = QLatin1String(KAVStyling::StyleFileName);
    // The style file is always copied last, so its presence marks a finished copy and the sample
    // is not read again.
    if (QFileInfo::exists(QDir(copy).filePath(styleFile)))
        return copy;
    if (!QDir().mkpath(copy))
        return QString();
    // The style file goes last: a copy cut short is completed on the next start.
    const QDir from(sample);
    QStringList names = from.entryList(QDir::Files);
    names.removeAll(styleFile);
    names << styleFile;
    for (const QString &name : names) {
        const QString target = QDir(copy).filePath(name);
        // Files already present are kept, so a resumed copy only adds what is missing and never
        // overwrites the user's changes.
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::copy(from.filePath(name), target))
            return QString();
        // An installed sample may be read-only; the copy is the user's to change.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    }
    return copy;
}

bool KAVSampleStyles::isSampleFolder(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (const QString &root : sampleRoots()) {
        const QString rootPath = QFileInfo(root).canonicalFilePath();
        // Only a folder directly under a root counts; both sides are canonical, so links and
        // relative paths compare by their real location.
        if (!rootPath.isEmpty() && QFileInfo(canonical).dir().canonicalPath() == rootPath)
            return true;
    }
    return false;
}
