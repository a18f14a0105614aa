#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Helpers shared by the update tests: running Info-ZIP and friends, files on
// disk, and byte surgery on zip archives.
namespace UpdateTestTools {

// Runs a program to its end; false with *pError filled when it cannot start,
// crashes or exits with a code other than 0.
bool run(const QString &program, const QStringList &arguments, const QString &workingDirectory,
         QString *pError, const QByteArray &input = {}, QByteArray *pOutput = nullptr);

// Info-ZIP zip in workingDirectory; output archive and inputs are in arguments.
bool zip(const QString &workingDirectory, const QStringList &arguments, QString *pError,
         const QByteArray &input = {});

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);

// Compressible bytes of the given size, the same for the same seed.
QByteArray sampleData(int size, quint32 seed);

// A file package as the server holds it: one entry named fileName, zipped
// by Info-ZIP with the password. Empty on failure (*pError filled).
QByteArray packageArchive(const QString &fileName, const QByteArray &content, const QString &password,
                          QString *pError);

quint32 crc32Of(const QByteArray &data);

// The key pair the tests sign with (a fixed seed per name), and the same made
// known to the program through ZOLT_UPDATE_PUBLIC_KEY.
QByteArray testSecretKey(const QByteArray &name = "maker");
QByteArray testPublicKey(const QByteArray &name = "maker");
void useTestKey(const QByteArray &name = "maker");
QByteArray signWithTestKey(const QByteArray &data, const QByteArray &name = "maker");
// Stores a manifest in the update store as a check that verified it would.
bool storeSignedManifest(const QString &dataDirectory, const QString &applicationName, const QByteArray &manifest);

// Little-endian fields inside an archive.
quint16 getU16(const QByteArray &data, int offset);
quint32 getU32(const QByteArray &data, int offset);
void setU16(QByteArray &data, int offset, quint16 value);
void setU32(QByteArray &data, int offset, quint32 value);

// Offsets of the records of an archive without a trailing comment.
int endRecordOffset(const QByteArray &archive);
int centralDirectoryOffset(const QByteArray &archive);
// Offset of the n-th central record (0 based).
int centralRecordOffset(const QByteArray &archive, int index);

} // namespace UpdateTestTools
