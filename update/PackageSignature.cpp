/*
 * Wraps libsodium's Ed25519 detached signatures. The static_asserts tie the class's size constants
 * to the library's. verify() and sign() check argument sizes and library readiness before calling
 * into it. verifyFile() reads a file and its ".sig" neighbour whole. Key parsing accepts only hex
 * of the exact length, and every failure shows as false or an empty array.
 */
#include "PackageSignature.h"

#include <QFile>

#include <sodium.h>

namespace {

bool sodiumReady()
{
    // sodium_init() may be called more than once; -1 means no usable library.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray readAll(const QString &path, bool *pOk)
{
    QFile file(path);
    *pOk = file.open(QIODevice::ReadOnly);
    // An unreadable file yields an empty array with *pOk false, so verifyFile can tell it apart
    // from a file that is merely empty.
    return *pOk ? file.readAll() : QByteArray();
}

} // namespace

static_assert(PackageSignature::SignatureSize == crypto_sign_BYTES, "Ed25519 signature size");
static_assert(PackageSignature::PublicKeySize == crypto_sign_PUBLICKEYBYTES, "Ed25519 public key size");
static_assert(PackageSignature::SecretKeySize == crypto_sign_SECRETKEYBYTES, "Ed25519 secret key size");

QByteArray PackageSignature::parsePublicKey(const QString &hex)
{
    const QString trimmed = hex.trimmed();
    // Length is checked first, and the loop below rejects any non-hex character, so the conversion
    // only ever sees 64 hex digits.
    if (trimmed.size() != 2 * PublicKeySize)
        return {};
    for (const QChar c : trimmed) {
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            return {};
    }
    return QByteArray::fromHex(trimmed.toLatin1());
}

bool PackageSignature::verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    // Wrong sizes are refused before libsodium sees the pointers, since the library reads fixed
    // byte counts from signature and key.
    if (signature.size() != SignatureSize || publicKey.size() != PublicKeySize || !sodiumReady())
        return false;
    // The call returns 0 only for a valid signature, so any other result, errors included, reads
    // as false.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       quint64(data.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
           == 0;
}

bool PackageSignature::verifyFile(const QString &path, const QByteArray &publicKey)
{
    bool dataOk = false;
    bool signatureOk = false;
    const QByteArray data = readAll(path, &dataOk);
    const QByteArray signature = readAll(signaturePath(path), &signatureOk);
    // Both files are read first; a missing data or signature file fails without calling verify().
    return dataOk && signatureOk && verify(data, signature, publicKey);
}

bool PackageSignature::generateKeyPair(QByteArray *pPublicKey, QByteArray *pSecretKey)
{
    if (!sodiumReady())
        return false;
    // The buffers are sized before libsodium writes its fixed byte counts into them.
    pPublicKey->resize(PublicKeySize);
    pSecretKey->resize(SecretKeySize);
    return crypto_sign_keypair(reinterpret_cast<unsigned char *>(pPublicKey->data()),
                               reinterpret_cast<unsigned char *>(pSecretKey->data()))
           == 0;
}

QByteArray PackageSignature::sign(const QByteArray &data, const QByteArray &secretKey)
{
    if (secretKey.size() != SecretKeySize || !sodiumReady())
        return {};
    QByteArray signature(SignatureSize, Qt::Uninitialized);
    // The length out-pointer is null because a detached signature is always SignatureSize bytes.
    if (crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()))
        != 0)
        return {};
    return signature;
}
