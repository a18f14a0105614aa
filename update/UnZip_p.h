#pragma once

#include "UnZip.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <zlib.h>

#include <vector>

class QFileDevice;

// One record of the central directory, completed by the local header when the
// entry is first extracted.
struct UnzipEntry
{
    quint32 headerOffset = 0;
    quint16 gpFlag = 0;
    quint16 compMethod = 0;
    quint16 modTime = 0;
    quint16 modDate = 0;
    quint32 crc = 0;
    quint32 compSize = 0;
    quint32 uncompSize = 0;
    QString comment;
    bool lhEntryChecked = false;
    qint64 dataOffset = 0;

    bool isEncrypted() const { return gpFlag & 0x0001; }
    bool hasDataDescriptor() const { return gpFlag & 0x0008; }
};

class UnzipPrivate : public QObject
{
    Q_OBJECT

public:
    // Input and output blocks are each this large.
    static constexpr int BufferSize = 256 * 1024;

    UnzipPrivate();
    ~UnzipPrivate() override;

    UnZip::ErrorCode openArchive(QIODevice *pDevice, bool ownsDevice);
    void closeArchive();
    UnZip::ErrorCode extractFile(const QString &entryPath, const QString &dirname,
                                 UnZip::ExtractionOptions options);

    // True when writing the entry below a folder cannot leave that folder.
    static bool isSafeEntryPath(const QString &entryPath);

    QString m_password;
    QPointer<QIODevice> m_pDevice;
    bool m_ownsDevice = false;
    quint32 m_cdOffset = 0;
    quint16 m_cdEntryCount = 0;
    QString m_comment;
    QMap<QString, UnzipEntry> m_entries;

private slots:
    void onDeviceGone();

private:
    UnZip::ErrorCode seekToCentralDirectory();
    UnZip::ErrorCode parseCentralDirectoryRecord();
    UnZip::ErrorCode parseLocalHeaderRecord(const QString &entryPath, UnzipEntry &entry);
    UnZip::ErrorCode readDataDescriptor(UnzipEntry &entry);
    UnZip::ErrorCode extractData(const QString &entryPath, UnzipEntry &entry, QFileDevice &out);
    UnZip::ErrorCode checkPassword(const UnzipEntry &entry, const QString &entryPath);
    UnZip::ErrorCode writeBlock(QFileDevice &out, const char *pData, qint64 size,
                                qint64 &written, quint32 limit, uLong &crc);
    void forgetArchive();

    // Traditional PKWARE stream cipher.
    void initKeys(const QByteArray &password);
    void updateKeys(quint8 c);
    quint8 decryptByte() const;
    void decrypt(char *pData, qint64 size);

    std::vector<char> m_buffer; // input block followed by output block
    const z_crc_t *m_pCrcTable = nullptr;
    quint32 m_keys[3] = {0, 0, 0};
};
