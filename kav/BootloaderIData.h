#pragma once

#include <QByteArray>
#include <QString>

// An image that the flash-writing procedures send to a unit page by page.
// Program tables and screen styles implement it; most hold their image as one
// byte array and answer pageCount/pageData through the two helpers below.
class BootloaderIData
{
public:
    virtual ~BootloaderIData() = default;

    // Whether the image was built without error.
    virtual bool isValid() const = 0;
    // What went wrong while building the image.
    virtual QString errorString() const = 0;
    // Pages of pageSize bytes needed to hold the image; 0 for an empty image.
    virtual int pageCount(int pageSize) const = 0;
    // pageSize bytes starting at pageSize * pageIndex, 0xFF past the image's end.
    virtual QByteArray pageData(int pageSize, int pageIndex) const = 0;
    virtual bool isWritable() const = 0;

    static int pageCountOf(const QByteArray &image, int pageSize);
    static QByteArray pageOf(const QByteArray &image, int pageSize, int pageIndex);
};
