#pragma once

#include "DeviceICommRequest.h"

// A request of the bootloader command set, made from a mode and an action;
// the command byte comes from one table shared by the whole program. Used from
// the GUI thread only, so it has no lock.
class BootloaderCommRequest : public DeviceICommRequest
{
public:
    enum Action {
        WritePage = 7,             // data: the page's bytes
        ReadPage = 8,              // reply: page size + 2 bytes
        SetPage = 9,               // data: page number, 2 bytes big-endian
        GetBootloaderInfo = 10,    // reply: 2 or 4 bytes, read by the request
        SelectSignature = 11,      // the next ReadPage returns the product signature
        GetSecondaryPageSize = 17, // reply: 2 bytes
        ActionCount = 21,
    };

    // pageSize is the page size of a ReadPage, 0 for every other action.
    BootloaderCommRequest(int mode, int action, int pageSize);

    // The command byte of an action in mode 0 (letters) or mode 1 (numbers).
    static quint8 commandByte(int mode, int action);
    // Raw actions are written without acknowledgement and reply.
    static bool isRawAction(int mode, int action);

    void setData(const QByteArray &data) { m_data = data; }
    // Everything the protocol stored, including the two bytes after a page.
    QByteArray getReceivedData() const { return m_receivedData; }
    int getAction() const { return m_action; }
    // The page size of a 2-byte GetBootloaderInfo or GetSecondaryPageSize reply.
    int getPageSizeValue() const;

    bool isRaw() const override;
    quint8 getCommand() const override;
    QByteArray getData() const override;
    bool isKind(int kind) const override;
    void setReturnData(const QByteArray &data) override;
    QByteArray getReturnData() const override;
    DeviceResult checkStatus(quint8 status) const override;
    int getExpectedReturnDataCount() const override;
    bool hasVariableReturnData() const override;
    DeviceResult decodeReturnData(const QByteArray &data) override;
    DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) override;
    int getId() const override;
    void setResult(const DeviceResult &result) override;
    bool isDone() const override;
    DeviceResult getResult() const override;
    std::shared_ptr<DeviceICommRequest> clone() const override;

private:
    QByteArray m_data;
    QByteArray m_receivedData;
    quint8 m_command;
    int m_action;
    int m_mode;
    int m_pageSize;
    int m_id;
    bool m_done = false;
    DeviceResult m_result;
};
