#pragma once

#include "BootloaderIData.h"

// An image built into one byte array; valid while no building error was
// recorded. The program tables and the screen styles are such images.
class BootloaderImageData : public BootloaderIData
{
public:
    bool isValid() const override { return m_error.isEmpty(); }
    QString errorString() const override { return m_error; }
    int pageCount(int pageSize) const override { return pageCountOf(m_image, pageSize); }
    QByteArray pageData(int pageSize, int pageIndex) const override
    {
        return pageOf(m_image, pageSize, pageIndex);
    }
    bool isWritable() const override { return true; }

    const QByteArray &getImage() const { return m_image; }

protected:
    // Records the first failure only; later checks of a failed image are moot.
    void fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    QByteArray m_image;
    QString m_error;
};
