#pragma once

#include "USBFtdiEmulatedUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A unit of the KAV families as the tool meets it over USB: the application and
// the bootloader command sets, flash memory and the product signature. Attach
// it to a channel of a USBFtdiEmulatedBus (see KAVDemoUnits::addUnit).
//
// Flash (NOR): erasing sets bytes to 0xFF, programming ANDs the page buffer into
// the page, so data written over unerased flash reads back wrong.
//   program-table area  Setup::tablePages pages; sector s (from 13) holds pages
//                       (s - 13) * 256 … + 255
//   style area          Setup::stylePages pages
// Every page is Setup::pageSize bytes; 0x29 reads 256-byte blocks of the table area.
//
// Commands (status 0 unless said otherwise):
//   0x20 / 0x21   enter / leave programming mode
//   0x22 / 0x24   erase the style / program-table area
//   0x23 / 0x25   program the page buffer into the style / table page set by SetPage
//                 (the older generation erases the page itself before programming it)
//   0x26 s, 0x27  select sector s, then erase it (status 1 for a sector outside the area)
//   0x28          clear session data (counted)
//   0x29          reply: the 256-byte table block set by SetPage
//   0x2A          older generation only: reply the busy count, which then runs down by one;
//                 after each 0x25 it starts at Setup::busyAfterPage, and every other
//                 command meanwhile answers status 2
//   0x11 WritePage   data: one page into the page buffer
//   0x12 ReadPage    reply: the page set by SetPage (or the signature after
//                    SelectSignature), then FF FF
//   0x13 SetPage     data: page number, big-endian
//   0x14 GetBootloaderInfo  reply: page size (2 bytes) or FF, page size, flags
//   0x15 SelectSignature
//   0x19 GetSecondaryPageSize  reply: page size (2 bytes)
//   raw bytes 02 03 04 06 07 08 09 0A are taken silently
// Outside programming mode the erase and program commands answer status 1 and
// WritePage answers 3 ("not unlocked for write").
//
// Tests read the flash back with getTableFlash() / getStyleFlash() and may
// preset it with setTableFlash() / setStyleFlash(). keepMemoryIn() makes the
// flash outlive the process (the demo units' memory folder). Faults, packet mode and the
// command log come from USBFtdiEmulatedUnit.
class KAVEmulatedUnit : public USBFtdiEmulatedUnit
{
public:
    struct Module
    {
        QByteArray name;
        quint16 words[4] = {0, 0, 0, 0};
    };

    struct Setup
    {
        // product signature
        QByteArray serialNumber = "VKbh016010001";
        QByteArray productText = "Ondra";
        int signatureLayout = 2;
        int firmwareMajor = 1;
        int firmwareMinor = 0;
        int dateFirst = 10; // shown first: 10/6/2020
        int dateSecond = 6;
        int dateThird = 2020;
        quint16 firstWord = 0;
        quint16 secondWord = 0;
        quint16 layoutWord = 0;
        QList<Module> modules; // layout 2 only
        // bootloader and flash
        int pageSize = 256;
        bool longInfo = false; // GetBootloaderInfo in its 4-byte form
        bool infoFlag = false;
        int tablePages = 1024;
        int stylePages = 4096;
        bool olderGeneration = false; // answers 0x2A
        int busyAfterPage = 3;
    };

    static constexpr int FirstTableSector = 13;
    static constexpr int SectorPages = 256;
    static constexpr int BlockSize = 256;

    KAVEmulatedUnit();
    explicit KAVEmulatedUnit(const Setup &setup);
    ~KAVEmulatedUnit() override;

    Setup getSetup() const;
    // The signature page as the unit sends it (without the two trailing bytes).
    QByteArray getSignaturePage() const;

    QByteArray getTableFlash() const;
    QByteArray getStyleFlash() const;
    void setTableFlash(const QByteArray &bytes); // cut or padded with 0xFF to the area
    void setStyleFlash(const QByteArray &bytes);
    bool isProgramming() const;
    int getSessionClearCount() const;
    // Sectors erased by 0x26 + 0x27, in order.
    QList<int> getErasedSectors() const;

    // The n-th program-table page programmed from now on (1-based, 0x25) is
    // stored with one bit flipped, as a failing flash cell would store it.
    void corruptProgrammedPage(int n);
    // Table pages programmed so far.
    int getProgrammedPageCount() const;

    // Keeps the flash in folder as "SERIAL.table" and "SERIAL.style": reads
    // them now (a missing file is erased flash) and writes them back, without
    // their trailing 0xFF bytes, whenever the unit leaves programming mode
    // after a change and when it is destroyed with changes unsaved.
    void keepMemoryIn(const QString &folder);
    QString getMemoryFile(bool style) const;

private:
    void buildCommands();
    // Status 2 while the older generation is busy, 1 outside programming mode.
    quint8 gate(bool needsProgramming) const;
    static void program(QByteArray &area, int offset, const QByteArray &buffer);
    void saveMemory();

    Setup m_setup;
    QByteArray m_tableFlash;
    QByteArray m_styleFlash;
    QByteArray m_pageBuffer;
    int m_page = 0;
    bool m_signatureSelected = false;
    bool m_programming = false;
    int m_pendingSector = -1;
    int m_busy = 0;
    int m_sessionClears = 0;
    int m_programmedPages = 0;
    int m_corruptedPage = 0; // counted as m_programmedPages; 0 for none
    QList<int> m_erasedSectors;
    QString m_memoryFolder;
    bool m_memoryChanged = false;
};
