/*
 * Test helpers that run zip, read and write files, and generate reproducible data. They also
 * compute CRC-32 with zlib, derive fixed Ed25519 key pairs with libsodium, and read or patch
 * little-endian fields of zip archives. Key pairs come from a seed per name, so signatures from
 * signWithTestKey() verify against the public key that useTestKey() puts into the environment. The
 * archive offset helpers build on each other: the end record locates the central directory, whose
 * records are walked by their variable lengths.
 */
#include "UpdateTestTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "PackageSignature.h"

#include <sodium.h>
#include <zlib.h>

namespace UpdateTestTools {

bool run(const QString &program, const QStringList &arguments, const QString &workingDirectory,
         QString *pError, const QByteArray &input, QByteArray *pOutput)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        *pError = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    // The write channel is closed even without input, so a program reading standard input sees end
    // of file instead of waiting.
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // Two minutes at most; a timeout, a crash or a non-zero exit all report the exit code and
    // standard error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *pError = QStringLiteral("%1 %2 failed (%3): %4")
                      .arg(program, arguments.join(QLatin1Char(' ')))
                      .arg(process.exitCode())
                      .arg(QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    if (pOutput)
        *pOutput = process.readAllStandardOutput();
    return true;
}

bool zip(const QString &workingDirectory, const QStringList &arguments, QString *pError, const QByteArray &input)
{
    return run(QStringLiteral("zip"), QStringList{QStringLiteral("-q")} + arguments, workingDirectory, pError, input);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Parent folders are made first so callers can name nested paths such as
    // downloads/linux/x.pkm; a short write counts as failure.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray sampleData(int size, quint32 seed)
{
    // Words from a small vocabulary: compresses well, yet not trivially.
    static const char *const words[] = {"frequency ", "program ", "dwell ", "bipolar ", "entry\n",
                                        "Ondra ", "table ", "hertz ", "seconds ", "unit "};
    QRandomGenerator random(seed);
    QByteArray data;
    data.reserve(size + 16);
    while (data.size() < size) {
        // About one pick in sixteen is a random byte, which keeps the data from compressing
        // trivially; a word may overshoot size, hence the 16 spare bytes reserved and the
        // truncate.
        if (random.bounded(16) == 0)
            data.append(char(random.bounded(256)));
        else
            data.append(words[random.bounded(10)]);
    }
    data.truncate(size);
    return data;
}

QByteArray packageArchive(const QString &fileName, const QByteArray &content, const QString &password,
                          QString *pError)
{
    QTemporaryDir dir;
    // The content is written under its bare name inside a temporary folder, zipped there, and read
    // back; the folder is removed when dir goes out of scope.
    if (!writeFile(dir.filePath(fileName), content)
        || !zip(dir.path(), {QStringLiteral("-P"), password, QStringLiteral("package.zip"), fileName}, pError))
        return {};
    return readFile(dir.filePath(QStringLiteral("package.zip")));
}

quint32 crc32Of(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

namespace {

void keyPair(const QByteArray &name, QByteArray *pPublic, QByteArray *pSecret)
{
    // Pads the name with dots, or cuts it, to exactly the seed length, so the same name such as
    // "maker" always yields the same key pair.
    QByteArray seed = name.leftJustified(crypto_sign_SEEDBYTES, '.', true);
    pPublic->resize(crypto_sign_PUBLICKEYBYTES);
    pSecret->resize(crypto_sign_SECRETKEYBYTES);
    // qFatal ends the whole test run, since no test can sign without a key.
    if (sodium_init() < 0
        || crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(pPublic->data()),
                                    reinterpret_cast<unsigned char *>(pSecret->data()),
                                    reinterpret_cast<const unsigned char *>(seed.constData()))
               != 0)
        qFatal("libsodium cannot make the test key");
}

} // namespace

QByteArray testSecretKey(const QByteArray &name)
{
    QByteArray publicKey, secretKey;
    keyPair(name, &publicKey, &secretKey);
    return secretKey;
}

QByteArray testPublicKey(const QByteArray &name)
{
    QByteArray publicKey, secretKey;
    keyPair(name, &publicKey, &secretKey);
    return publicKey;
}

void useTestKey(const QByteArray &name)
{
    qputenv("ZOLT_UPDATE_PUBLIC_KEY", testPublicKey(name).toHex());
}

QByteArray signWithTestKey(const QByteArray &data, const QByteArray &name)
{
    return PackageSignature::sign(data, testSecretKey(name));
}

bool storeSignedManifest(const QString &dataDirectory, const QString &applicationName, const QByteArray &manifest)
{
    const QString path = dataDirectory + QLatin1Char('/') + applicationName + QStringLiteral(".pkm");
    const QByteArray compressed = qCompress(manifest);
    // Writes the plain manifest, its qCompress form as the .qz copy, and a signature over the
    // compressed bytes, stopping at the first failed write.
    return writeFile(path, manifest) && writeFile(path + ".qz", compressed)
           && writeFile(path + ".qz.sig", signWithTestKey(compressed));
}

quint16 getU16(const QByteArray &data, int offset)
{
    // Low byte first: bytes 0x34 0x12 read as 0x1234.
    return quint16(quint8(data[offset]) | (quint8(data[offset + 1]) << 8));
}

quint32 getU32(const QByteArray &data, int offset)
{
    return quint32(getU16(data, offset)) | (quint32(getU16(data, offset + 2)) << 16);
}

void setU16(QByteArray &data, int offset, quint16 value)
{
    data[offset] = char(value & 0xff);
    data[offset + 1] = char(value >> 8);
}

void setU32(QByteArray &data, int offset, quint32 value)
{
    setU16(data, offset, quint16(value & 0xffff));
    setU16(data, offset + 2, quint16(value >> 16));
}

int endRecordOffset(const QByteArray &archive)
{
    // Last occurrence of the end-of-central-directory signature; a trailing comment could hold
    // those bytes, hence the restriction to archives without one.
    return archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

int centralDirectoryOffset(const QByteArray &archive)
{
    // The end record keeps the central directory's start offset 16 bytes in.
    return int(getU32(archive, endRecordOffset(archive) + 16));
}

int centralRecordOffset(const QByteArray &archive, int index)
{
    int offset = centralDirectoryOffset(archive);
    for (int i = 0; i < index; ++i)
        offset += 46 + getU16(archive, offset + 28) + getU16(archive, offset + 30) + getU16(archive, offset + 32);
    return offset;
}

} // namespace UpdateTestTools
