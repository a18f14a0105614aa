/*
 * Reads ZIP archives from a seekable device and extracts single entries that are stored or
 * deflated, optionally with the traditional password encryption. openArchive finds the end record
 * in the file's tail, seeks to the central directory and keeps each usable entry in m_entries by
 * name. extractFile checks the entry's path, its folders and its local header, then extractData
 * streams, decrypts and inflates the data into a save file while counting bytes and CRC.
 * UnzipPrivate owns the device only when it opened the file itself, and forgets the archive if the
 * device closes or is destroyed.
 */
#include "UnZip.h"
#include "UnZip_p.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

// Record signatures, little-endian on disk.
constexpr quint32 LocalHeaderSignature = 0x04034b50;     // PK\3\4
constexpr quint32 CentralRecordSignature = 0x02014b50;   // PK\1\2
constexpr quint32 EndRecordSignature = 0x06054b50;       // PK\5\6
constexpr quint32 DataDescriptorSignature = 0x08074b50;  // PK\7\8

// The end record size includes its signature; the central and local sizes exclude theirs.
constexpr int EndRecordSize = 22;
constexpr int CentralRecordSize = 42;     // after the signature
constexpr int LocalHeaderSize = 26;       // after the signature
constexpr int EncryptionHeaderSize = 12;
// A comment length is a 16-bit field, so the end record lies within the last 22 + 65535 bytes.
constexpr int MaxCommentSize = 0xffff;

constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflated = 8;
constexpr quint16 FlagUtf8Names = 0x0800;

// Entries that need a newer reader (Zip64, strong encryption ...) are skipped.
constexpr int MaxVersionNeeded = 21;

// Each byte is cast to unsigned first so a high byte does not sign-extend into the result.
quint16 getUShort(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 getULong(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
           | (quint32(quint8(p[3])) << 24);
}

// Log lines carry this file name and the function; they never reach the user.
#define UNZIP_LOG() QMessageLogger("src\\unzip", __LINE__, Q_FUNC_INFO).debug().noquote()

// DOS dates pack years since 1980 in bits 9-15, the month in 5-8 and the day in 0-4; times store
// seconds halved. Example: time 0x6000 gives 12:00:00.
QDateTime dosDateTime(quint16 date, quint16 time)
{
    const QDate d(1980 + (date >> 9), (date >> 5) & 0x0f, date & 0x1f);
    const QTime t(time >> 11, (time >> 5) & 0x3f, (time & 0x1f) * 2);
    return QDateTime(d, t, Qt::LocalTime);
}

// Bit 11 of the general-purpose flag marks UTF-8 names; otherwise the bytes are read as Latin-1.
QString decodeName(const QByteArray &raw, quint16 gpFlag)
{
    return (gpFlag & FlagUtf8Names) ? QString::fromUtf8(raw) : QString::fromLatin1(raw);
}

} // namespace

// ---------------------------------------------------------------------------
// UnZip

UnZip::UnZip()
    : d(new UnzipPrivate)
{
}

// closeArchive deletes the device only when the archive opened it itself.
UnZip::~UnZip()
{
    d->closeArchive();
}

bool UnZip::isOpen() const
{
    return d->m_pDevice != nullptr;
}

// Any open archive is closed first; the QFile is handed over with ownership, so closeArchive later
// deletes it.
UnZip::ErrorCode UnZip::openArchive(const QString &filename)
{
    closeArchive();
    if (!QFile::exists(filename))
        return FileNotFound;
    auto *pFile = new QFile(filename);
    if (!pFile->open(QIODevice::ReadOnly)) {
        delete pFile;
        return OpenFailed;
    }
    return d->openArchive(pFile, true);
}

UnZip::ErrorCode UnZip::openArchive(QIODevice *pDevice)
{
    closeArchive();
    // A sequential device is refused because reading needs seeks to the end record and back.
    if (!pDevice || !pDevice->isReadable() || pDevice->isSequential())
        return InvalidDevice;
    return d->openArchive(pDevice, false);
}

void UnZip::closeArchive()
{
    d->closeArchive();
}

QString UnZip::archiveComment() const
{
    return d->m_comment;
}

QStringList UnZip::fileList() const
{
    // Only entries kept by parseCentralDirectoryRecord are listed; skipped ones are absent.
    return d->m_entries.keys();
}

bool UnZip::contains(const QString &entryPath) const
{
    return d->m_entries.contains(entryPath);
}

void UnZip::setPassword(const QString &password)
{
    d->m_password = password;
}

UnZip::ErrorCode UnZip::extractFile(const QString &entryPath, const QString &dirname, ExtractionOptions options)
{
    if (!d->m_pDevice)
        return NoOpenArchive;
    return d->extractFile(entryPath, dirname, options);
}

QString UnZip::formatError(int code)
{
    switch (code) {
    case Ok: return tr("ZIP operation completed successfully.");
    case ZlibInit: return tr("Failed to initialize or load zlib library.");
    case ZlibError: return tr("zlib library error.");
    case OpenFailed: return tr("Unable to create or open file.");
    case PartiallyCorrupted: return tr("Partially corrupted archive. Some files might be extracted.");
    case Corrupted: return tr("Corrupted archive.");
    case WrongPassword: return tr("Wrong password.");
    case NoOpenArchive: return tr("No archive has been created yet.");
    case FileNotFound: return tr("File or directory does not exist.");
    case ReadFailed: return tr("File read error.");
    case WriteFailed: return tr("File write error.");
    case SeekFailed: return tr("File seek error.");
    case CreateDirFailed: return tr("Unable to create a directory.");
    case InvalidDevice: return tr("Invalid device.");
    case InvalidArchive: return tr("Invalid or incompatible zip archive.");
    case HeaderConsistencyError: return tr("Inconsistent headers. Archive might be corrupted.");
    default: return tr("Unknown error.");
    }
}

// ---------------------------------------------------------------------------
// UnzipPrivate

UnzipPrivate::UnzipPrivate()
    : m_buffer(2 * BufferSize)
    , m_pCrcTable(get_crc_table())
{
}

UnzipPrivate::~UnzipPrivate() = default;

// The device's destruction and closing are connected to onDeviceGone first, so a device that
// disappears later does not leave a dangling pointer behind.
UnZip::ErrorCode UnzipPrivate::openArchive(QIODevice *pDevice, bool ownsDevice)
{
    m_pDevice = pDevice;
    m_ownsDevice = ownsDevice;
    connect(pDevice, &QObject::destroyed, this, &UnzipPrivate::onDeviceGone);
    connect(pDevice, &QIODevice::aboutToClose, this, &UnzipPrivate::onDeviceGone);

    UnZip::ErrorCode ec = seekToCentralDirectory();
    if (ec != UnZip::Ok) {
        closeArchive();
        return ec;
    }
    if (m_cdEntryCount == 0)
        return UnZip::Ok;

    // Reads records until a signature other than the central record's or a short read; the entry
    // count only decides whether to read at all.
    char signature[4];
    for (;;) {
        // A signature or a record cut short ends the directory early.
        bool cut = m_pDevice->read(signature, 4) != 4;
        if (!cut) {
            if (getULong(signature) != CentralRecordSignature)
                break;
            ec = parseCentralDirectoryRecord();
            if (ec != UnZip::Ok && ec != UnZip::Corrupted) {
                closeArchive();
                return ec;
            }
            // A short record is treated like a short signature: with entries already read the
            // archive stays open as PartiallyCorrupted, with none it is closed.
            cut = ec == UnZip::Corrupted;
        }
        if (!cut)
            continue;
        if (!m_entries.isEmpty()) {
            UNZIP_LOG() << "Corrupted zip archive. Some files might be extracted.";
            return UnZip::PartiallyCorrupted;
        }
        UNZIP_LOG() << "Corrupted or invalid zip archive. Closing.";
        closeArchive();
        return UnZip::Corrupted;
    }
    return UnZip::Ok;
}

UnZip::ErrorCode UnzipPrivate::seekToCentralDirectory()
{
    const qint64 length = m_pDevice->size();
    if (length < EndRecordSize)
        return UnZip::InvalidArchive;

    // The end record sits at the very end unless an archive comment follows
    // it; then look backwards through the largest tail a comment can make.
    const qint64 tailSize = std::min<qint64>(length, EndRecordSize + MaxCommentSize);
    if (!m_pDevice->seek(length - tailSize))
        return UnZip::SeekFailed;
    const QByteArray tail = m_pDevice->read(tailSize);
    if (tail.size() != tailSize)
        return UnZip::ReadFailed;

    qint64 pos = -1;
    // Searches backwards from the last position where a whole record fits, so the signature
    // nearest the end wins even if the comment contains the same bytes.
    for (qint64 i = tailSize - EndRecordSize; i >= 0; --i) {
        if (getULong(tail.constData() + i) == EndRecordSignature) {
            pos = i;
            break;
        }
    }
    if (pos < 0)
        return UnZip::InvalidArchive;

    const char *pRecord = tail.constData() + pos;
    // Offsets 10, 16 and 20 of the end record hold the total entry count, the directory offset and
    // the comment length.
    m_cdEntryCount = getUShort(pRecord + 10);
    m_cdOffset = getULong(pRecord + 16);
    const int commentLength = getUShort(pRecord + 20);
    // A comment claimed longer than the bytes after the record means the file is cut short.
    if (pos + EndRecordSize + commentLength > tailSize)
        return UnZip::ReadFailed;
    m_comment = QString::fromLatin1(tail.mid(int(pos) + EndRecordSize, commentLength));

    if (!m_pDevice->seek(m_cdOffset))
        return UnZip::SeekFailed;
    return UnZip::Ok;
}

UnZip::ErrorCode UnzipPrivate::parseCentralDirectoryRecord()
{
    // The bytes after the signature hold flags, method, DOS time and date, CRC, both sizes, the
    // three variable lengths and, at offset 38, the local header offset.
    char record[CentralRecordSize];
    if (m_pDevice->read(record, CentralRecordSize) != CentralRecordSize)
        return UnZip::Corrupted;

    // Only the low byte of version needed is used; 21 reads as 2.1, so any entry needing 2.1 or
    // later is skipped.
    const int versionNeeded = quint8(record[2]);
    UnzipEntry entry;
    entry.gpFlag = getUShort(record + 4);
    entry.compMethod = getUShort(record + 6);
    entry.modTime = getUShort(record + 8);
    entry.modDate = getUShort(record + 10);
    entry.crc = getULong(record + 12);
    entry.compSize = getULong(record + 16);
    entry.uncompSize = getULong(record + 20);
    const int nameLength = getUShort(record + 24);
    const int extraLength = getUShort(record + 26);
    const int commentLength = getUShort(record + 28);
    entry.headerOffset = getULong(record + 38);

    // The variable fields are consumed even for a skipped entry, so the next
    // record starts where it should.
    const QByteArray rawName = m_pDevice->read(nameLength);
    if (rawName.size() != nameLength)
        return UnZip::Corrupted;
    if (extraLength > 0 && !m_pDevice->seek(m_pDevice->pos() + extraLength))
        return UnZip::SeekFailed;
    const QByteArray rawComment = m_pDevice->read(commentLength);
    if (rawComment.size() != commentLength)
        return UnZip::Corrupted;

    const QString name = decodeName(rawName, entry.gpFlag);
    entry.comment = decodeName(rawComment, entry.gpFlag);

    // A skipped entry returns Ok so the directory loop goes on; it simply never enters m_entries.
    if (entry.compMethod != MethodStored && entry.compMethod != MethodDeflated) {
        UNZIP_LOG() << "Unsupported compression method. Skipping file.";
        return UnZip::Ok;
    }
    if (name.isEmpty()) {
        UNZIP_LOG() << "Skipping file with no name.";
        return UnZip::Ok;
    }
    if (versionNeeded >= MaxVersionNeeded) {
        const QString version = QStringLiteral("%1.%2").arg(versionNeeded / 10).arg(versionNeeded % 10);
        UNZIP_LOG() << QStringLiteral("Unsupported PKZip version (%1). Skipping file: %2").arg(version, name);
        return UnZip::Ok;
    }
    m_entries.insert(name, entry);
    return UnZip::Ok;
}

// Checks the local header against the directory entry before any data is read, and computes where
// the data starts. Sizes and CRC are compared here only when no data descriptor carries them.
UnZip::ErrorCode UnzipPrivate::parseLocalHeaderRecord(const QString &entryPath, UnzipEntry &entry)
{
    if (!m_pDevice->seek(entry.headerOffset))
        return UnZip::SeekFailed;

    char signature[4];
    if (m_pDevice->read(signature, 4) != 4 || getULong(signature) != LocalHeaderSignature)
        return UnZip::InvalidArchive;

    char header[LocalHeaderSize];
    if (m_pDevice->read(header, LocalHeaderSize) != LocalHeaderSize)
        return UnZip::ReadFailed;

    const quint16 gpFlag = getUShort(header + 2);
    const quint16 compMethod = getUShort(header + 4);
    const quint16 modTime = getUShort(header + 6);
    const quint16 modDate = getUShort(header + 8);
    if (gpFlag != entry.gpFlag || compMethod != entry.compMethod || modTime != entry.modTime
        || modDate != entry.modDate)
        return UnZip::HeaderConsistencyError;

    if (!entry.hasDataDescriptor()) {
        if (getULong(header + 10) != entry.crc || getULong(header + 14) != entry.compSize
            || getULong(header + 18) != entry.uncompSize)
            return UnZip::HeaderConsistencyError;
    }

    const int nameLength = getUShort(header + 22);
    const int extraLength = getUShort(header + 24);
    if (nameLength == 0)
        return UnZip::HeaderConsistencyError;

    const QByteArray rawName = m_pDevice->read(nameLength);
    if (rawName.size() != nameLength)
        return UnZip::ReadFailed;
    // The local name must decode to exactly the path the caller asked for; any other name means
    // the headers disagree.
    if (decodeName(rawName, gpFlag) != entryPath) {
        UNZIP_LOG() << "Filename in local header mismatches.";
        return UnZip::HeaderConsistencyError;
    }

    // Example: header at 1000 with an 8-byte name and 4 bytes of extra gives 1000 + 4 + 26 + 8 + 4
    // = 1042; the local extra length is used because it may differ from the central one.
    entry.dataOffset = qint64(entry.headerOffset) + 4 + LocalHeaderSize + nameLength + extraLength;
    if (entry.hasDataDescriptor())
        return readDataDescriptor(entry);
    return UnZip::Ok;
}

UnZip::ErrorCode UnzipPrivate::readDataDescriptor(UnzipEntry &entry)
{
    // The descriptor follows the compressed data, so it is found through compSize from the central
    // directory.
    if (!m_pDevice->seek(entry.dataOffset + entry.compSize))
        return UnZip::SeekFailed;

    // The descriptor's own signature is optional.
    char descriptor[16];
    // Twelve bytes are read first; if they start with the signature, four more complete the
    // fields, which then begin four bytes in.
    if (m_pDevice->read(descriptor, 12) != 12)
        return UnZip::HeaderConsistencyError;
    const char *pFields = descriptor;
    if (getULong(descriptor) == DataDescriptorSignature) {
        if (m_pDevice->read(descriptor + 12, 4) != 4)
            return UnZip::HeaderConsistencyError;
        pFields = descriptor + 4;
    }
    if (getULong(pFields) != entry.crc || getULong(pFields + 4) != entry.compSize
        || getULong(pFields + 8) != entry.uncompSize)
        return UnZip::HeaderConsistencyError;
    return UnZip::Ok;
}

// Example: "a\..\b" becomes "a/../b" and fails on its ".." part; "C:x" fails the drive check.
bool UnzipPrivate::isSafeEntryPath(const QString &entryPath)
{
    // Both separators count: an archive made on Windows may use either.
    QString path = entryPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(path).hasMatch())
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Empty parts and "." pass; only ".." is refused here.
    return !parts.contains(QStringLiteral(".."));
}

UnZip::ErrorCode UnzipPrivate::extractFile(const QString &entryPath, const QString &dirname,
                                           UnZip::ExtractionOptions options)
{
    auto it = m_entries.find(entryPath);
    if (it == m_entries.end())
        return UnZip::FileNotFound;
    UnzipEntry &entry = it.value();

    if (!isSafeEntryPath(entryPath)) {
        UNZIP_LOG() << QStringLiteral("Entry leaves the target directory: %1").arg(entryPath);
        return UnZip::InvalidArchive;
    }

    QString name = entryPath;
    if (options.testFlag(UnZip::SkipPaths))
        name = entryPath.mid(entryPath.lastIndexOf(QLatin1Char('/')) + 1);
    const bool directoryOnly = name.endsWith(QLatin1Char('/'));
    const QString outPath = QStringLiteral("%1/%2").arg(dirname, name);

    // Every folder on the way is checked before anything is created: a link
    // already standing in the target directory must not carry the entry (or
    // the folders made for it) elsewhere.
    const QString folder = directoryOnly ? outPath : QFileInfo(outPath).path();
    QString partial = dirname;
    // Walks from dirname down to the entry's folder; for "a/b/c.txt" it checks dirname/a, then
    // dirname/a/b.
    const QStringList folders = QDir(dirname).relativeFilePath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : folders) {
        if (part == QLatin1String("."))
            continue;
        partial += QLatin1Char('/') + part;
        if (QFileInfo(partial).isSymLink()) {
            UNZIP_LOG() << QStringLiteral("Entry leaves the target directory through a link: %1").arg(entryPath);
            return UnZip::InvalidArchive;
        }
    }
    // mkpath also succeeds when the folders already exist.
    if (!QDir().mkpath(folder)) {
        UNZIP_LOG() << QStringLiteral("Unable to create directory: %1").arg(folder);
        return UnZip::CreateDirFailed;
    }
    if (directoryOnly || name.isEmpty())
        return UnZip::Ok;

    // The local header is checked once per entry; lhEntryChecked keeps the dataOffset it set for
    // later extractions.
    if (!entry.lhEntryChecked) {
        const UnZip::ErrorCode ec = parseLocalHeaderRecord(entryPath, entry);
        if (ec != UnZip::Ok)
            return ec;
        entry.lhEntryChecked = true;
    }

    // A link standing where the file goes is replaced, never written through
    // (a save file would write to the link's target).
    if (QFileInfo(outPath).isSymLink() && !QFile::remove(outPath)) {
        UNZIP_LOG() << QStringLiteral("Unable to replace the link %1").arg(outPath);
        return UnZip::OpenFailed;
    }

    // Written beside the target and renamed over it only when complete, so a
    // failure leaves no output and never harms a file already there.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        UNZIP_LOG() << QStringLiteral("Unable to open %1 for writing").arg(outPath);
        return UnZip::OpenFailed;
    }

    UnZip::ErrorCode ec = extractData(entryPath, entry, out);
    if (ec == UnZip::Ok) {
        // A failure to set the time is only logged; the file is still committed.
        if (!out.flush() || !out.setFileTime(dosDateTime(entry.modDate, entry.modTime), QFileDevice::FileModificationTime))
            UNZIP_LOG() << QStringLiteral("Unable to set last modified time on file: %1").arg(outPath);
        if (!out.commit()) {
            UNZIP_LOG() << QStringLiteral("Unable to write %1: %2").arg(outPath, out.errorString());
            ec = UnZip::WriteFailed;
        }
    } else {
        // Drops the partly written temporary file.
        out.cancelWriting();
    }
    return ec;
}

// Decrypts the 12-byte encryption header with keys built from the password. Its last byte must
// match the CRC's high byte, or the DOS time's high byte when a data descriptor is used. The keys
// are left in the state the header leaves them, ready for the data that follows.
UnZip::ErrorCode UnzipPrivate::checkPassword(const UnzipEntry &entry, const QString &entryPath)
{
    char header[EncryptionHeaderSize];
    if (m_pDevice->read(header, EncryptionHeaderSize) != EncryptionHeaderSize)
        return UnZip::Corrupted;
    // The password goes through toLatin1, so characters outside Latin-1 do not reach the keys as
    // typed.
    initKeys(m_password.toLatin1());
    decrypt(header, EncryptionHeaderSize);

    // With a data descriptor the CRC was not known when the header was made.
    const quint8 expected = entry.hasDataDescriptor() ? quint8(entry.modTime >> 8) : quint8(entry.crc >> 24);
    if (quint8(header[EncryptionHeaderSize - 1]) != expected) {
        UNZIP_LOG() << QStringLiteral("Unable to decrypt %1").arg(entryPath);
        return UnZip::WrongPassword;
    }
    return UnZip::Ok;
}

// Writes at most limit - written bytes and advances the running CRC over what was written.
// Example: limit 100, written 90 and size 30 write 10 bytes and return Corrupted, since the data
// would run past the declared size.
UnZip::ErrorCode UnzipPrivate::writeBlock(QFileDevice &out, const char *pData, qint64 size,
                                          qint64 &written, quint32 limit, uLong &crc)
{
    // Never write past the declared size: a lying header must not fill the disk.
    const qint64 room = qint64(limit) - written;
    const qint64 count = std::min(size, room);
    if (count > 0) {
        if (out.write(pData, count) != count)
            return UnZip::WriteFailed;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(pData), uInt(count));
        written += count;
    }
    return count < size ? UnZip::Corrupted : UnZip::Ok;
}

UnZip::ErrorCode UnzipPrivate::extractData(const QString &entryPath, UnzipEntry &entry, QFileDevice &out)
{
    if (!m_pDevice->seek(entry.dataOffset))
        return UnZip::SeekFailed;

    // remaining counts the compressed bytes still to read, so reading never passes the entry's
    // compressed size.
    qint64 remaining = entry.compSize;
    if (entry.isEncrypted()) {
        // An encrypted entry's data begins with the 12-byte header, which is checked and never
        // written out.
        if (remaining < EncryptionHeaderSize)
            return UnZip::Corrupted;
        const UnZip::ErrorCode ec = checkPassword(entry, entryPath);
        if (ec != UnZip::Ok)
            return ec;
        remaining -= EncryptionHeaderSize;
    }

    char *pIn = m_buffer.data();
    char *pOut = m_buffer.data() + BufferSize;
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 written = 0;

    z_stream zs{};
    // An entry without data is complete as it stands (an empty file).
    bool streamEnded = entry.compMethod == MethodStored || remaining == 0;
    // Negative window bits select raw deflate data without a zlib header, as ZIP stores it.
    if (entry.compMethod == MethodDeflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return UnZip::ZlibInit;
    // Ends the inflate stream on every return path once it was initialised.
    struct InflateGuard
    {
        z_stream *p;
        ~InflateGuard()
        {
            if (p)
                inflateEnd(p);
        }
    } guard{entry.compMethod == MethodDeflated ? &zs : nullptr};

    // Deflated data stops at the stream end even if compressed bytes remain; stored data runs
    // until remaining reaches zero.
    while (remaining > 0 && !(entry.compMethod == MethodDeflated && streamEnded)) {
        const qint64 want = std::min<qint64>(remaining, BufferSize);
        const qint64 got = m_pDevice->read(pIn, want);
        if (got < 0)
            return UnZip::ReadFailed;
        if (got != want)
            return UnZip::Corrupted; // data ends inside the archive
        remaining -= got;
        // Blocks are decrypted in the order read, as the keys advance with each byte.
        if (entry.isEncrypted())
            decrypt(pIn, got);

        if (entry.compMethod == MethodStored) {
            const UnZip::ErrorCode ec = writeBlock(out, pIn, got, written, entry.uncompSize, crc);
            if (ec != UnZip::Ok)
                return ec;
            continue;
        }

        zs.next_in = reinterpret_cast<Bytef *>(pIn);
        zs.avail_in = uInt(got);
        do {
            zs.next_out = reinterpret_cast<Bytef *>(pOut);
            zs.avail_out = BufferSize;
            const int ret = inflate(&zs, Z_NO_FLUSH);
            if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
                return UnZip::ZlibError;
            // One inflate call fills at most one output buffer; the inner loop repeats while the
            // buffer came back full or input is left.
            const UnZip::ErrorCode ec = writeBlock(out, pOut, BufferSize - zs.avail_out, written, entry.uncompSize, crc);
            if (ec != UnZip::Ok)
                return ec;
            if (ret == Z_STREAM_END) {
                streamEnded = true;
                break;
            }
            // Z_BUF_ERROR means no progress was possible with this input, so the outer loop reads
            // the next block.
            if (ret == Z_BUF_ERROR)
                break; // needs more input
        } while (zs.avail_out == 0 || zs.avail_in > 0);
    }

    // The output must match the declared uncompressed size and CRC exactly, and a deflated stream
    // must have reached its end.
    if (!streamEnded || written != entry.uncompSize || crc != entry.crc)
        return UnZip::Corrupted;
    return UnZip::Ok;
}

void UnzipPrivate::closeArchive()
{
    if (!m_pDevice)
        return;
    // Disconnecting first keeps the device's own destruction from calling onDeviceGone during the
    // delete.
    disconnect(m_pDevice, nullptr, this, nullptr);
    if (m_ownsDevice)
        delete m_pDevice.data();
    forgetArchive();
}

void UnzipPrivate::forgetArchive()
{
    m_pDevice = nullptr;
    m_ownsDevice = false;
    m_cdOffset = 0;
    m_cdEntryCount = 0;
    m_comment.clear();
    m_entries.clear();
}

// The device is already closing or being destroyed, so it is only forgotten, never deleted.
void UnzipPrivate::onDeviceGone()
{
    UNZIP_LOG() << "Unexpected device destruction detected.";
    if (m_pDevice)
        disconnect(m_pDevice, nullptr, this, nullptr);
    forgetArchive();
}

// Sets the three keys to fixed start values and feeds each password byte through updateKeys;
// checkPassword calls it for every entry, so each entry starts from the same state.
void UnzipPrivate::initKeys(const QByteArray &password)
{
    m_keys[0] = 0x12345678;
    m_keys[1] = 0x23456789;
    m_keys[2] = 0x34567890;
    for (char c : password)
        updateKeys(quint8(c));
}

void UnzipPrivate::updateKeys(quint8 c)
{
    m_keys[0] = m_pCrcTable[(m_keys[0] ^ c) & 0xff] ^ (m_keys[0] >> 8);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
    m_keys[2] = m_pCrcTable[(m_keys[2] ^ (m_keys[1] >> 24)) & 0xff] ^ (m_keys[2] >> 8);
}

// The keystream byte depends only on the low 16 bits of the third key, with bit 1 always set.
quint8 UnzipPrivate::decryptByte() const
{
    const quint32 temp = (m_keys[2] & 0xffff) | 2;
    return quint8((temp * (temp ^ 1)) >> 8);
}

// Each byte, once decrypted, feeds updateKeys, so the keystream depends on all data before it.
void UnzipPrivate::decrypt(char *pData, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const quint8 c = quint8(pData[i]) ^ decryptByte();
        updateKeys(c);
        pData[i] = char(c);
    }
}
