#pragma once

#include <QDate>
#include <QImage>
#include <QStringList>

// The start-up splash: the product picture with version, build date, maker
// and web address painted right-aligned at x = 555.
class KAVSplash
{
public:
    static constexpr int VersionMajor = 3;
    static constexpr int VersionMinor = 1;
    static constexpr int RightEdge = 555;
    static constexpr int FirstBaseline = 40;
    static const char *const BuildDateText; // as the compiler would spell it
    static const char *const MakerText;
    static const char *const WebAddress;

    static QDate buildDate();
    // The four lines in painting order.
    static QStringList texts(const QDate &buildDate);
    // Paints the lines onto a copy of the picture.
    static QImage paint(const QImage &picture, const QStringList &lines);
};
