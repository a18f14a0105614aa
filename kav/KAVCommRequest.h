#pragma once

#include "DeviceDefaultCommRequest.h"

// A request of the application command set: one command byte, optional data,
// one status byte per acknowledgement; 0x29 and 0x2A also have a reply.
class KAVCommRequest : public DeviceDefaultCommRequest
{
public:
    static constexpr quint8 EnterProgramming = 0x20; // first command of every upload
    static constexpr quint8 LeaveProgramming = 0x21; // last command of every successful upload
    static constexpr quint8 DeleteStyle = 0x22;      // erases the stored screen style
    static constexpr quint8 StylePageDone = 0x23;    // stores a transferred screen-style page
    static constexpr quint8 DeleteTable = 0x24;      // erases the stored program table
    static constexpr quint8 TablePageDone = 0x25;    // stores a transferred program-table page
    static constexpr quint8 DeleteSector = 0x26;     // data: the sector number
    static constexpr quint8 SectorDeleteGo = 0x27;   // follows each 0x26
    static constexpr quint8 ClearSession = 0x28;
    static constexpr quint8 ReadBlock = 0x29;        // replies with the 256-byte block set by SetPage
    static constexpr quint8 BusyCount = 0x2A;        // older generation: work still pending

    static constexpr int ReadBlockSize = 256;

    explicit KAVCommRequest(int command);

    void setData(const QByteArray &data) { m_data = data; }

    bool isRaw() const override;
    quint8 getCommand() const override;
    QByteArray getData() const override;
    DeviceResult checkStatus(quint8 status) const override;
    int getExpectedReturnDataCount() const override;
    std::shared_ptr<DeviceICommRequest> clone() const override;

    // The texts of the status bytes both command sets share; v is shown in decimal.
    static QString corruptedStreamText(int value);
    static DeviceResult commonStatus(quint8 status);

private:
    QByteArray m_data;
    int m_command;
};
