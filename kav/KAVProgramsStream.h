#pragma once

#include "BootloaderImageData.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class DeviceDriver;
class DeviceResult;
class KAVDocument;
class KAVSimpleProgram;
struct KAVFrequencyEntry;

// A program table encoded for a unit's flash. The three table writers build
// their image into m_image at construction; a program the unit could not
// store as the user sees it makes the image invalid, with a message naming
// the program and the limit, so nothing is sent.
class KAVProgramsStream : public BootloaderImageData
{
public:
    using FirmwareVersion = QPair<int, int>; // major, minor
    using ProductIdentity = QPair<int, int>; // product number, variant number

    static constexpr int NameFieldSize = 50;
    static constexpr int EntrySize = 6;       // millihertz (32 bits), seconds (16 bits)
    static constexpr int MaxEntryCount = 255; // one count byte per program
    static constexpr int MaxProgramCount = 0xFFFF;
    static constexpr int MaxDuration = 0xFFFF;

    using Programs = QList<std::shared_ptr<KAVSimpleProgram>>;

    // Decodes table format I (magic AB 73 E3) or III (5B 7C E3, withOptions);
    // false when the magic differs or the table runs past the bytes given.
    static bool decodeCountedTable(const QByteArray &table, const char *magic, bool withOptions, Programs &programs);
    // The length of a format I or III table as far as the bytes held tell:
    // the header with its counts while they are not all held, then the whole table.
    static qint64 countedTableLength(const QByteArray &held, bool withOptions);
    // A name field's text up to its first zero byte.
    static QString decodeName(const char *field);
    // Adds, in order, each program whose name the document does not hold yet.
    static void addNewPrograms(KAVDocument &document, const Programs &programs);

    static bool isAtLeast(const FirmwareVersion &firmware, int major, int minor);
    static DeviceResult unsupportedFirmware();
    static DeviceResult corruptedTable();
    // The table area starts with erased flash: the unit was never given a
    // table, or an upload stopped after its first erase.
    static DeviceResult noTable();
    static bool isErasedHeader(const QByteArray &table);

protected:
    using ProgressFunction = std::function<void(int percent)>;
    // Reads a format I or III table: 100 blocks whatever its size, then as
    // many more as its counts ask for; adds programs only once all arrived.
    static DeviceResult readCountedTable(KAVDocument &document, DeviceDriver &driver, const char *magic,
                                         bool withOptions, const ProgressFunction &progress);

    static void appendUInt16(QByteArray &out, quint16 value);
    static void appendUInt32(QByteArray &out, quint32 value);
    // The 50-byte name field: one byte per character (0 above U+00FF), zero padded.
    static void appendNameField(QByteArray &out, const QString &name, int maxLength);

    // A 6-byte entry; empty when it fits, otherwise the refusal text.
    static QString appendEntry(QByteArray &out, const KAVFrequencyEntry &entry, const QString &programName);
    static QString frequencyRefusal(const QString &programName, double frequency, double maximum);
    static QString checkDuration(const KAVFrequencyEntry &entry, const QString &programName);
    static QString checkEntryCount(int count, const QString &programName);
    static QString checkProgramCount(int count);

    // Table formats I and III: counts first, then the bodies. withOptions
    // adds the option byte of format III and cuts names to nameLength.
    void encodeCountedTable(const KAVDocument &document, const char *magic, bool withOptions, int nameLength);
};
