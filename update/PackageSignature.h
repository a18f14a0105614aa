#pragma once

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures of update files. The maker signs every file the
// server offers; "NAME.sig" beside "NAME" holds the raw 64-byte signature of
// its bytes. The store keeps each verified signature beside the file so the
// file can be checked again before it is used.
class PackageSignature
{
public:
    static constexpr int SignatureSize = 64;
    static constexpr int PublicKeySize = 32;
    static constexpr int SecretKeySize = 64;

    // The 32-byte key from 64 hex digits; empty for anything else.
    static QByteArray parsePublicKey(const QString &hex);

    // True only for a well-formed signature of data made with the secret key
    // that belongs to publicKey.
    static bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);
    // Checks path against path + ".sig".
    static bool verifyFile(const QString &path, const QByteArray &publicKey);
    static QString signaturePath(const QString &path) { return path + QStringLiteral(".sig"); }

    // The maker's side: a new key pair, and the signature of data.
    static bool generateKeyPair(QByteArray *pPublicKey, QByteArray *pSecretKey);
    static QByteArray sign(const QByteArray &data, const QByteArray &secretKey);
};
