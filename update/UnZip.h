#pragma once

#include <QCoreApplication>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class UnzipPrivate;

// Reads a zip archive (stored and deflated entries, optionally with the
// traditional PKWARE encryption) and writes chosen entries below a directory.
// Every operation answers one of the codes below; formatError() turns a code
// into the text the user reads.
class UnZip
{
    Q_DECLARE_TR_FUNCTIONS(UnZip)

public:
    enum ErrorCode
    {
        Ok = 0,
        ZlibInit = 1,
        ZlibError = 2,
        OpenFailed = 3,
        PartiallyCorrupted = 4,
        Corrupted = 5,
        WrongPassword = 6,
        NoOpenArchive = 7,
        FileNotFound = 8,
        ReadFailed = 9,
        WriteFailed = 10,
        SeekFailed = 11,
        CreateDirFailed = 12,
        InvalidDevice = 13,
        InvalidArchive = 14,
        HeaderConsistencyError = 15
    };

    enum ExtractionOption
    {
        // Recreate the entry's folders below the target directory.
        ExtractPaths = 0x01,
        // Write the entry's file name straight into the target directory.
        SkipPaths = 0x02
    };
    Q_DECLARE_FLAGS(ExtractionOptions, ExtractionOption)

    UnZip();
    ~UnZip();
    UnZip(const UnZip &) = delete;
    UnZip &operator=(const UnZip &) = delete;

    bool isOpen() const;

    // An archive already open is closed first.
    ErrorCode openArchive(const QString &filename);
    // The device stays the caller's; it must be open for reading.
    ErrorCode openArchive(QIODevice *pDevice);
    void closeArchive();

    QString archiveComment() const;
    QStringList fileList() const;
    bool contains(const QString &entryPath) const;

    void setPassword(const QString &password);

    ErrorCode extractFile(const QString &entryPath, const QString &dirname,
                          ExtractionOptions options = ExtractPaths);

    static QString formatError(int code);

private:
    std::unique_ptr<UnzipPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UnZip::ExtractionOptions)
