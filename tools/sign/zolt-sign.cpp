// zolt-sign: the maker's tool for publishing updates. It makes the key pair
// whose public half is built into the program, signs the files of the
// server folder (each FILE gets FILE.sig, the raw 64-byte Ed25519 signature
// of its bytes), checks signatures, and helps with the manifest: the CRC-32
// its Checksum attributes take and the compressed form the server keeps.
#include "PackageChecksum.h"
#include "PackageSignature.h"
#include "PackageUpdateServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace {

// Key file used by keygen and sign when no --key is given; a relative name resolves against the
// working directory.
constexpr char DefaultKeyFile[] = "zolt-update.key";

// Static, so every command writes into one buffer that main flushes before the process exits.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns 2, the exit code for wrong usage, which main and each command pass straight back; a
// failed file gives 1 instead.
int usage()
{
    err() << "usage: zolt-sign keygen [--key SECRET_KEY_FILE]\n"
             "       zolt-sign sign [--key SECRET_KEY_FILE] FILE...\n"
             "       zolt-sign verify [--public-key HEX] FILE...\n"
             "       zolt-sign checksum FILE...\n"
             "       zolt-sign compress MANIFEST.xml OUTPUT.pkm\n"
             "\n"
             "keygen   makes a key pair: the secret key goes to the file (default "
          << DefaultKeyFile
          << ", never overwritten,\n"
             "         readable by you only), the public key is printed as the 64 hex digits\n"
             "         of the CMake setting ZOLT_UPDATE_PUBLIC_KEY.\n"
             "sign     writes FILE.sig beside each FILE.\n"
             "verify   checks each FILE against FILE.sig; the key is this build's unless given.\n"
             "checksum prints each file's CRC-32 in decimal, as the manifest's Checksum takes it.\n"
             "compress writes the manifest in the compressed form the server keeps.\n";
    err().flush();
    return 2;
}

// Takes "--name VALUE" out of the arguments.
QString takeOption(QStringList &arguments, const QString &name, const QString &fallback)
{
    // Only the first occurrence is taken. When the name is the last argument, with no value after
    // it, the fallback is returned and the name stays in the list.
    const int at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    const QString value = arguments.at(at + 1);
    // Name and value both leave the list, so what remains are the command's operands.
    arguments.erase(arguments.begin() + at, arguments.begin() + at + 2);
    return value;
}

bool readFile(const QString &path, QByteArray *pData)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << path << ": " << file.errorString() << "\n";
        return false;
    }
    *pData = file.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        err() << path << ": " << file.errorString() << "\n";
        return false;
    }
    return true;
}

int keygen(QStringList arguments)
{
    const QString keyFile = takeOption(arguments, QStringLiteral("--key"), QString::fromLatin1(DefaultKeyFile));
    // keygen takes no operands; any argument left after --key is a usage error.
    if (!arguments.isEmpty())
        return usage();
    QByteArray publicKey;
    QByteArray secretKey;
    if (!PackageSignature::generateKeyPair(&publicKey, &secretKey)) {
        err() << "zolt-sign: no key pair could be made\n";
        return 1;
    }
    // A new file only, closed to everyone else before the key is in it.
    QFile file(keyFile);
    // NewOnly makes open fail when the file already exists, and the message below uses exists() to
    // tell that case from other errors.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        err() << keyFile << ": " << (file.exists() ? QStringLiteral("exists; a key is never overwritten") : file.errorString())
              << "\n";
        return 1;
    }
    // Permissions are set while the file is still empty. If any step fails, the partly written
    // file is removed so no half key remains.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(secretKey) != secretKey.size() || !file.flush()) {
        err() << keyFile << ": " << file.errorString() << "\n";
        file.close();
        file.remove();
        return 1;
    }
    // Both lines carry the same hex, once for reading and once as the CMake option to copy.
    out() << "Secret key: " << keyFile << " (keep it off the update server)\n"
          << "Public key: " << publicKey.toHex() << "\n"
          << "Build with: -DZOLT_UPDATE_PUBLIC_KEY=" << publicKey.toHex() << "\n";
    return 0;
}

int sign(QStringList arguments)
{
    const QString keyFile = takeOption(arguments, QStringLiteral("--key"), QString::fromLatin1(DefaultKeyFile));
    if (arguments.isEmpty())
        return usage();
    QByteArray secretKey;
    if (!readFile(keyFile, &secretKey))
        return 1;
    // A file of the wrong length is refused before any file is signed.
    if (secretKey.size() != PackageSignature::SecretKeySize) {
        err() << keyFile << ": not a secret key made by zolt-sign keygen\n";
        return 1;
    }
    // Each file is handled on its own: a failed read, signature or write is counted and the loop
    // goes on, and the exit code is 1 if any failed.
    int failures = 0;
    for (const QString &path : qAsConst(arguments)) {
        QByteArray data;
        if (!readFile(path, &data)) {
            ++failures;
            continue;
        }
        const QByteArray signature = PackageSignature::sign(data, secretKey);
        // An empty signature from PackageSignature::sign is counted as a failure and nothing is
        // written.
        if (signature.isEmpty() || !writeFile(PackageSignature::signaturePath(path), signature)) {
            ++failures;
            continue;
        }
        out() << PackageSignature::signaturePath(path) << "\n";
    }
    return failures == 0 ? 0 : 1;
}

int verify(QStringList arguments)
{
    const QString hex = takeOption(arguments, QStringLiteral("--public-key"), QString());
    // Without --public-key, the key built into this program is used.
    const QByteArray publicKey = hex.isEmpty() ? PackageUpdateServer::publicKey() : PackageSignature::parsePublicKey(hex);
    if (arguments.isEmpty())
        return usage();
    // An empty key, whether none is built in or parsePublicKey gave nothing for the hex, ends with
    // 2 before any file is checked.
    if (publicKey.isEmpty()) {
        err() << "zolt-sign: no public key (64 hex digits) given, and this build has none\n";
        return 2;
    }
    int failures = 0;
    for (const QString &path : qAsConst(arguments)) {
        // Every kind of failure prints the same NOT signed line and counts once.
        const bool ok = PackageSignature::verifyFile(path, publicKey);
        out() << path << (ok ? ": signature OK\n" : ": NOT signed with this key\n");
        if (!ok)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

int checksum(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usage();
    int failures = 0;
    for (const QString &path : arguments) {
        bool ok = false;
        const quint32 crc = PackageChecksum::ofFile(path, &ok);
        // Printed in decimal, then two spaces and the path, the form the manifest's Checksum
        // attribute takes.
        if (ok)
            out() << crc << "  " << path << "\n";
        else
            err() << path << ": cannot be read\n";
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int compress(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return usage();
    QByteArray manifest;
    if (!readFile(arguments.at(0), &manifest))
        return 1;
    // qCompress puts the uncompressed length, as 4 big-endian bytes, before the zlib stream;
    // PackageAppData::uncompressManifest reads that header back.
    return writeFile(arguments.at(1), qCompress(manifest)) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, leaving the command first.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    // Every branch that reaches the flush below assigns result; unknown commands return usage()
    // directly.
    int result = 2;
    if (command == QLatin1String("keygen"))
        result = keygen(arguments);
    else if (command == QLatin1String("sign"))
        result = sign(arguments);
    else if (command == QLatin1String("verify"))
        result = verify(arguments);
    else if (command == QLatin1String("checksum"))
        result = checksum(arguments);
    else if (command == QLatin1String("compress"))
        result = compress(arguments);
    else
        return usage();
    // Flushed here because the statics would otherwise hold queued text until the program is torn
    // down.
    out().flush();
    err().flush();
    return result;
}
