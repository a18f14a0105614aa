#pragma once

#include "DeviceICommRequest.h"

#include <mutex>

// Base of the application's command classes: id, reply data and the result a
// protocol worker thread may set while another thread waits for it.
class DeviceDefaultCommRequest : public DeviceICommRequest
{
public:
    DeviceDefaultCommRequest();
    DeviceDefaultCommRequest(const DeviceDefaultCommRequest &) = delete;
    DeviceDefaultCommRequest &operator=(const DeviceDefaultCommRequest &) = delete;

    // Ids of a run start at 101.
    static int nextId();

    bool isKind(int kind) const override;
    void setReturnData(const QByteArray &data) override;
    QByteArray getReturnData() const override;
    bool hasVariableReturnData() const override;
    DeviceResult decodeReturnData(const QByteArray &data) override;
    DeviceResult readReturnData(const std::shared_ptr<DeviceISocket> &pSocket) override;
    int getId() const override;
    void setResult(const DeviceResult &result) override;
    bool isDone() const override;
    DeviceResult getResult() const override;
    std::shared_ptr<DeviceICommRequest> clone() const override;

private:
    mutable std::mutex m_mutex;
    const int m_id;
    QByteArray m_returnData;
    DeviceResult m_result;
    bool m_done = false;
};
