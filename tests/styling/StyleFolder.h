#pragma once

#include "KAVApplicationStream.h"
#include "KAVStyling.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

// A style folder in a temporary directory holding every image of a family
// at its required size, each a solid colour of its own. Colours use only the
// bits a 16-bit 565 pixel keeps, so both encodings can be checked exactly.
class StyleFolder
{
public:
    explicit StyleFolder(const QVector<KAVApplicationStream::Asset> &assets,
                         const QString &splashName = QStringLiteral("splashScreen.png"))
    {
        int index = 1;
        for (const KAVApplicationStream::Asset &asset : assets) {
            const QString name = asset.fileName ? QString::fromLatin1(asset.fileName) : splashName;
            writeImage(name, asset.width, asset.height, distinctColour(index++));
        }
    }

    static QColor distinctColour(int index)
    {
        return QColor((index * 8) & 0xF8, ((index / 32) * 64 + 4 * (index % 7)) & 0xFC, (0xF8 - index * 8) & 0xF8);
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return QDir(m_dir.path()).absoluteFilePath(name); }
    QColor colourOf(const QString &name) const { return m_colours.value(name); }

    bool writeImage(const QString &name, int width, int height, const QColor &colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        m_colours.insert(name, colour);
        return image.save(filePath(name), "PNG");
    }

    bool writeBytes(const QString &name, const QByteArray &bytes)
    {
        QFile file(filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    bool remove(const QString &name) { return QFile::remove(filePath(name)); }

    // Points the style at this folder.
    void applyTo(KAVStyling &styling) const { styling.setValue(KAVStyling::StyleFolder, path()); }

private:
    QTemporaryDir m_dir;
    QHash<QString, QColor> m_colours;
};
