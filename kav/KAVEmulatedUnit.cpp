/*
 * Emulates a KAV unit sitting behind a channel of a USBFtdiEmulatedBus. The constructor fills the
 * table flash, style flash and page buffer with 0xFF, and buildCommands registers a Command for
 * each command byte the unit knows. The handlers share several pieces of state: the page number
 * from SetPage, the buffer from WritePage, the programming flag, the pending sector and the busy
 * count. A page is therefore programmed by SetPage, then WritePage, then 0x23 or 0x25, inside 0x20
 * and 0x21. keepMemoryIn and saveMemory mirror both flash areas to files.
 */
#include "KAVEmulatedUnit.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace {

// Application commands.
constexpr quint8 EnterProgramming = 0x20;
constexpr quint8 LeaveProgramming = 0x21;
constexpr quint8 EraseStyle = 0x22;
constexpr quint8 ProgramStylePage = 0x23;
constexpr quint8 EraseTable = 0x24;
constexpr quint8 ProgramTablePage = 0x25;
constexpr quint8 SelectSector = 0x26;
constexpr quint8 EraseSector = 0x27;
constexpr quint8 ClearSession = 0x28;
constexpr quint8 ReadBlock = 0x29;
constexpr quint8 BusyCount = 0x2A;

// Bootloader commands (numeric mode).
constexpr quint8 WritePage = 0x11;
constexpr quint8 ReadPage = 0x12;
constexpr quint8 SetPage = 0x13;
constexpr quint8 GetBootloaderInfo = 0x14;
constexpr quint8 SelectSignature = 0x15;
constexpr quint8 GetSecondaryPageSize = 0x19;
constexpr quint8 RawCommands[] = {0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A};

constexpr quint8 Ok = 0x00;
constexpr quint8 NotRecognised = 0x01;
constexpr quint8 Busy = 0x02;
constexpr quint8 Locked = 0x03;

// The high byte comes first, so 256 gives 01 00.
QByteArray bigEndian16(int value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

// The page starts zero-filled, so copying at most size - 1 bytes leaves the field's last byte 0;
// longer text is cut.
void putField(QByteArray &page, int offset, int size, const QByteArray &text)
{
    const QByteArray cut = text.left(size - 1); // keeps a terminating zero
    page.replace(offset, cut.size(), cut);
}

void putWord(QByteArray &page, int offset, int value)
{
    qToBigEndian<quint16>(quint16(value), page.data() + offset);
}

} // namespace

KAVEmulatedUnit::KAVEmulatedUnit()
    : KAVEmulatedUnit(Setup())
{
}

KAVEmulatedUnit::KAVEmulatedUnit(const Setup &setup)
    : m_setup(setup)
    , m_tableFlash(setup.tablePages * setup.pageSize, char(0xFF))
    , m_styleFlash(setup.stylePages * setup.pageSize, char(0xFF))
    , m_pageBuffer(setup.pageSize, char(0xFF))
{
    buildCommands();
}

KAVEmulatedUnit::~KAVEmulatedUnit()
{
    // a failed upload never leaves programming mode, yet its traces stay on a real unit too
    saveMemory();
}

KAVEmulatedUnit::Setup KAVEmulatedUnit::getSetup() const
{
    Lock lock(mutex());
    return m_setup;
}

QByteArray KAVEmulatedUnit::getSignaturePage() const
{
    Lock lock(mutex());
    // The page is at least 100 bytes so the fixed fields and the first module fit while it is
    // built, even with a smaller page size. It is cut back to pageSize at the end.
    QByteArray page(qMax(m_setup.pageSize, 100), '\0');
    page[0] = char(0x35);
    page[1] = char(0x72);
    page[2] = char(0xD1);
    page[3] = char(m_setup.signatureLayout);
    putField(page, 4, 40, m_setup.productText);
    putField(page, 44, 16, m_setup.serialNumber);
    putWord(page, 60, m_setup.firstWord);
    putWord(page, 62, m_setup.secondWord);
    putWord(page, 64, m_setup.firmwareMajor);
    putWord(page, 66, m_setup.firmwareMinor);
    putWord(page, 68, m_setup.dateThird);
    putWord(page, 70, m_setup.dateSecond);
    putWord(page, 72, m_setup.dateFirst);
    if (m_setup.signatureLayout == 2) {
        putWord(page, 74, m_setup.layoutWord);
        int offset = 76;
        // Each module takes 25 bytes: a 0x01 marker, up to 16 name bytes, then four big-endian
        // words from offset + 17. With 256-byte pages, offsets 76 to 226 hold seven modules; an
        // eighth would end past byte 256 and is dropped.
        for (const Module &module : m_setup.modules) {
            if (offset + 25 > page.size())
                break;
            page[offset] = char(0x01);
            putField(page, offset + 1, 17, module.name);
            for (int i = 0; i < 4; ++i)
                putWord(page, offset + 17 + 2 * i, module.words[i]);
            offset += 25;
        }
    }
    return page.left(m_setup.pageSize);
}

QByteArray KAVEmulatedUnit::getTableFlash() const
{
    Lock lock(mutex());
    return m_tableFlash;
}

QByteArray KAVEmulatedUnit::getStyleFlash() const
{
    Lock lock(mutex());
    return m_styleFlash;
}

// Cuts bytes to size or pads them with erased 0xFF bytes, so a flash area never changes length.
static QByteArray fitted(const QByteArray &bytes, int size)
{
    QByteArray area = bytes.left(size);
    area.append(QByteArray(size - area.size(), char(0xFF)));
    return area;
}

void KAVEmulatedUnit::setTableFlash(const QByteArray &bytes)
{
    Lock lock(mutex());
    m_tableFlash = fitted(bytes, m_tableFlash.size());
}

void KAVEmulatedUnit::setStyleFlash(const QByteArray &bytes)
{
    Lock lock(mutex());
    m_styleFlash = fitted(bytes, m_styleFlash.size());
}

bool KAVEmulatedUnit::isProgramming() const
{
    Lock lock(mutex());
    return m_programming;
}

int KAVEmulatedUnit::getSessionClearCount() const
{
    Lock lock(mutex());
    return m_sessionClears;
}

QList<int> KAVEmulatedUnit::getErasedSectors() const
{
    Lock lock(mutex());
    return m_erasedSectors;
}

void KAVEmulatedUnit::corruptProgrammedPage(int n)
{
    Lock lock(mutex());
    // The page is stored as an absolute count. With 10 pages already programmed and n = 3, the
    // 13th page overall, the third from now, is corrupted.
    m_corruptedPage = m_programmedPages + n;
}

int KAVEmulatedUnit::getProgrammedPageCount() const
{
    Lock lock(mutex());
    return m_programmedPages;
}

QString KAVEmulatedUnit::getMemoryFile(bool style) const
{
    Lock lock(mutex());
    if (m_memoryFolder.isEmpty())
        return QString();
    const QString name = QString::fromLatin1(m_setup.serialNumber) + (style ? QStringLiteral(".style") : QStringLiteral(".table"));
    return QDir(m_memoryFolder).absoluteFilePath(name);
}

void KAVEmulatedUnit::keepMemoryIn(const QString &folder)
{
    Lock lock(mutex());
    m_memoryFolder = folder;
    m_memoryChanged = false;
    // A missing or unreadable file reads as empty and becomes fully erased flash, and a shorter
    // file is padded back with 0xFF. Clearing m_memoryChanged means that loading alone never
    // causes a write.
    for (const bool style : {false, true}) {
        QFile file(getMemoryFile(style));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QByteArray &area = style ? m_styleFlash : m_tableFlash;
        area = fitted(bytes, area.size());
    }
}

void KAVEmulatedUnit::saveMemory()
{
    Lock lock(mutex());
    // Nothing is written without a folder or without a change since the last save or load. The
    // flag is cleared before writing, so a failed write only warns and is not retried until the
    // next change.
    if (m_memoryFolder.isEmpty() || !m_memoryChanged)
        return;
    m_memoryChanged = false;
    QDir().mkpath(m_memoryFolder);
    for (const bool style : {false, true}) {
        const QByteArray &area = style ? m_styleFlash : m_tableFlash;
        int used = area.size();
        // Trailing 0xFF bytes are trimmed, so a fully erased area is stored as an empty file.
        while (used > 0 && quint8(area.at(used - 1)) == 0xFF)
            --used;
        QSaveFile file(getMemoryFile(style));
        // QSaveFile replaces the target only on commit, so a failed write leaves the previous file
        // in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(area.constData(), used) != used || !file.commit())
            qWarning("Unable to keep the memory of unit %s in \"%s\"", m_setup.serialNumber.constData(),
                     qPrintable(file.fileName()));
    }
}

quint8 KAVEmulatedUnit::gate(bool needsProgramming) const
{
    // A busy older-generation unit answers 2 before anything else is checked, even outside
    // programming mode.
    if (m_busy > 0)
        return Busy;
    return needsProgramming && !m_programming ? NotRecognised : Ok;
}

// For example, a byte 0xF0 programmed with 0x3C becomes 0x30; only an erase brings the ones back.
void KAVEmulatedUnit::program(QByteArray &area, int offset, const QByteArray &buffer)
{
    // NOR flash: programming can only clear bits
    for (int i = 0; i < buffer.size(); ++i)
        area[offset + i] = char(area.at(offset + i) & buffer.at(i));
}

void KAVEmulatedUnit::buildCommands()
{
    using Data = const QByteArray &;
    // Wraps a command that takes no data so that its action runs only when gate passes; otherwise
    // the gate's status is answered and nothing changes.
    const auto simple = [this](bool needsProgramming, std::function<quint8()> action) {
        Command command;
        command.handle = [this, needsProgramming, action](Data) {
            const quint8 status = gate(needsProgramming);
            return Answer{status == Ok ? action() : status, QByteArray()};
        };
        return command;
    };

    setCommand(EnterProgramming, simple(false, [this] { m_programming = true; return Ok; }));
    setCommand(LeaveProgramming, simple(false, [this] {
        m_programming = false;
        saveMemory();
        return Ok;
    }));
    setCommand(EraseStyle, simple(true, [this] {
        m_styleFlash.fill(char(0xFF));
        m_memoryChanged = true;
        return Ok;
    }));
    setCommand(EraseTable, simple(true, [this] {
        m_tableFlash.fill(char(0xFF));
        m_memoryChanged = true;
        return Ok;
    }));
    setCommand(ProgramStylePage, simple(true, [this] {
        const int offset = m_page * m_setup.pageSize;
        if (m_page < 0 || offset + m_setup.pageSize > m_styleFlash.size())
            return NotRecognised;
        program(m_styleFlash, offset, m_pageBuffer);
        m_memoryChanged = true;
        return Ok;
    }));
    setCommand(ProgramTablePage, simple(true, [this] {
        const int offset = m_page * m_setup.pageSize;
        if (m_page < 0 || offset + m_setup.pageSize > m_tableFlash.size())
            return NotRecognised;
        // the older generation has no erase command: it erases each page while busy with it
        if (m_setup.olderGeneration)
            m_tableFlash.replace(offset, m_setup.pageSize, QByteArray(m_setup.pageSize, char(0xFF)));
        program(m_tableFlash, offset, m_pageBuffer);
        // The counter grows only on a page that passed the range check. When it reaches
        // m_corruptedPage, bit 0 of the middle byte (byte 128 of a 256-byte page) is inverted. The
        // counter is at least 1 after the increment, so 0 never matches.
        if (++m_programmedPages == m_corruptedPage)
            m_tableFlash[offset + m_setup.pageSize / 2] = char(m_tableFlash.at(offset + m_setup.pageSize / 2) ^ 0x01);
        m_memoryChanged = true;
        // From here every gated command answers 2 until 0x2A has been polled enough. With
        // busyAfterPage 3 the polls reply 3, 2 and 1, and commands pass after that.
        if (m_setup.olderGeneration)
            m_busy = m_setup.busyAfterPage;
        return Ok;
    }));
    setCommand(EraseSector, simple(true, [this] {
        // Each 0x27 needs its own preceding 0x26, because the pending sector is cleared after
        // every erase.
        if (m_pendingSector < 0)
            return NotRecognised;
        // With 256-byte pages a sector spans 65536 bytes, so sector 16 starts at (16 - 13) * 256 *
        // 256 = 196608. The size is clipped at the end of the area for a partial last sector.
        const int first = (m_pendingSector - FirstTableSector) * SectorPages * m_setup.pageSize;
        const int size = qMin(SectorPages * m_setup.pageSize, m_tableFlash.size() - first);
        m_tableFlash.replace(first, size, QByteArray(size, char(0xFF)));
        m_erasedSectors.append(m_pendingSector);
        m_memoryChanged = true;
        m_pendingSector = -1;
        return Ok;
    }));
    setCommand(ClearSession, simple(true, [this] { ++m_sessionClears; return Ok; }));

    Command selectSector;
    selectSector.dataLength = 1;
    // accept checks busy and programming mode as the erase commands do; the handler then checks
    // the sector's range.
    selectSector.accept = [this] { return gate(true); };
    selectSector.handle = [this](Data data) {
        const int sector = quint8(data.at(0));
        const int firstPage = (sector - FirstTableSector) * SectorPages;
        // With 1024 table pages, sectors 13 to 16 are accepted; sector 17 would start at page
        // 1024, so it answers 1.
        if (sector < FirstTableSector || firstPage >= m_setup.tablePages)
            return Answer{NotRecognised, QByteArray()};
        m_pendingSector = sector;
        return Answer{Ok, QByteArray()};
    };
    setCommand(SelectSector, selectSector);

    Command readBlock;
    readBlock.handle = [this](Data) {
        // The SetPage number is taken as a 256-byte block index. The block is sent even with a
        // non-zero status, and blocks past the table area are padded with 0xFF.
        const quint8 status = gate(false);
        const int offset = m_page * BlockSize;
        QByteArray block = m_page >= 0 ? m_tableFlash.mid(offset, BlockSize) : QByteArray();
        block.append(QByteArray(BlockSize - block.size(), char(0xFF)));
        return Answer{status, block};
    };
    setCommand(ReadBlock, readBlock);

    if (m_setup.olderGeneration) {
        Command busy;
        busy.handle = [this](Data) {
            // The reply carries the count before it runs down. This handler does not call gate, so
            // it is answered while the unit is busy.
            const QByteArray reply(1, char(m_busy));
            if (m_busy > 0)
                --m_busy;
            return Answer{Ok, reply};
        };
        setCommand(BusyCount, busy);
    }

    Command writePage;
    writePage.dataLength = m_setup.pageSize;
    writePage.accept = [this] {
        const quint8 status = gate(false);
        // Outside programming mode a page write is refused with 3, but only after the busy check.
        return status == Ok && !m_programming ? Locked : status;
    };
    writePage.handle = [this](Data data) {
        // The buffer keeps its data until the next WritePage, so one buffer can be programmed into
        // several pages.
        m_pageBuffer = data;
        return Answer{Ok, QByteArray()};
    };
    setCommand(WritePage, writePage);

    Command readPage;
    readPage.handle = [this](Data) {
        const quint8 status = gate(false);
        QByteArray page;
        if (m_signatureSelected) {
            page = getSignaturePage();
        } else {
            page = m_page >= 0 ? m_tableFlash.mid(m_page * m_setup.pageSize, m_setup.pageSize) : QByteArray();
            page.append(QByteArray(m_setup.pageSize - page.size(), char(0xFF)));
        }
        return Answer{status, page + QByteArray(2, char(0xFF))};
    };
    setCommand(ReadPage, readPage);

    Command setPage;
    setPage.dataLength = 2;
    setPage.accept = [this] { return gate(false); };
    setPage.handle = [this](Data data) {
        // The page number is big-endian, so bytes 01 02 select page 258. Any SetPage also switches
        // ReadPage from the signature back to flash.
        m_page = qFromBigEndian<quint16>(data.constData());
        m_signatureSelected = false;
        return Answer{Ok, QByteArray()};
    };
    setCommand(SetPage, setPage);

    Command info;
    info.handle = [this](Data) {
        // The long form is FF, the two page-size bytes and a flag byte, four bytes instead of two.
        QByteArray reply = bigEndian16(m_setup.pageSize);
        if (m_setup.longInfo)
            reply = QByteArray(1, char(0xFF)) + reply + QByteArray(1, char(m_setup.infoFlag ? 0x01 : 0x00));
        return Answer{gate(false), reply};
    };
    setCommand(GetBootloaderInfo, info);

    setCommand(SelectSignature, simple(false, [this] { m_signatureSelected = true; return Ok; }));

    Command secondary;
    secondary.handle = [this](Data) { return Answer{gate(false), bigEndian16(m_setup.pageSize)}; };
    setCommand(GetSecondaryPageSize, secondary);

    Command raw;
    // All the listed raw bytes share this one Command, marked raw, with no handler or data length
    // set.
    raw.raw = true;
    for (const quint8 byte : RawCommands)
        setCommand(byte, raw);
}
