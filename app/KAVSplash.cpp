/*
 * Builds the splash screen's text and draws it. The build date is parsed from fixed text and
 * turned into four lines, which are painted right-aligned onto a copy of the picture.
 */
#include "KAVSplash.h"

#include "PackageUpdateServer.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

const char *const KAVSplash::BuildDateText = "Jun 10 2020";
const char *const KAVSplash::MakerText = "Powered by Brevonix Designs";
const char *const KAVSplash::WebAddress = PackageUpdateServer::MakerWebAddress;

QDate KAVSplash::buildDate()
{
    // Month names are English whatever the user's locale is.
    return QLocale::c().toDate(QString::fromLatin1(BuildDateText).simplified(), QStringLiteral("MMM d yyyy"));
}

QStringList KAVSplash::texts(const QDate &date)
{
    // The first line reads "Version 3.1." followed by the build day, month and two-digit year run
    // together with no separator.
    return {
        QStringLiteral("Version %1.%2.%3%4%5")
            .arg(VersionMajor)
            .arg(VersionMinor)
            .arg(date.toString(QStringLiteral("dd")), date.toString(QStringLiteral("MM")), date.toString(QStringLiteral("yy"))),
        QStringLiteral("Build date %1").arg(date.toString(QStringLiteral("dd/MM/yyyy"))),
        QString::fromLatin1(MakerText),
        QString::fromLatin1(WebAddress),
    };
}

QImage KAVSplash::paint(const QImage &picture, const QStringList &lines)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    // Each line ends at RightEdge, and baselines step by the font's height, so a height of 14 puts
    // them at 40, 54, 68 and 82.
    for (int k = 0; k < lines.count(); ++k)
        painter.drawText(RightEdge - metrics.horizontalAdvance(lines[k]), FirstBaseline + k * lineHeight, lines[k]);
    return image;
}
