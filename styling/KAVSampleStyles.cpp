#include "KAVSampleStyles.h"

#include "KAVStyling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString KAVSampleStyles::folder(const QString &family)
{
    if (family.isEmpty())
        return QString();
    const QStringList roots = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zoltprogrammer/styles"),
        QStringLiteral(ZOLT_SAMPLE_STYLES_DIR),
    };
    for (const QString &root : roots) {
        const QDir dir(root + QLatin1Char('/') + family);
        if (QFileInfo::exists(dir.filePath(QLatin1String(KAVStyling::StyleFileName))))
            return QDir::cleanPath(dir.absolutePath());
    }
    return QString();
}
