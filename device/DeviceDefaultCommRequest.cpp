/*
 * Gives each command request a process-wide rising id and a result slot guarded by a mutex, so one
 * thread can call setResult while another polls isDone and then reads getResult. The reply hooks
 * are neutral defaults that return false, an empty DeviceResult or nullptr.
 */
#include "DeviceDefaultCommRequest.h"

#include <atomic>

namespace {
// Requests may be created by worker threads too, so the counter is atomic.
std::atomic<int> g_lastRequestId{100};
} // namespace

int DeviceDefaultCommRequest::nextId()
{
    // The atomic pre-increment returns the new value, so no two callers get the same id, even at
    // the same time.
    return ++g_lastRequestId;
}

DeviceDefaultCommRequest::DeviceDefaultCommRequest()
    : m_id(nextId())
{
}

bool DeviceDefaultCommRequest::isKind(int) const
{
    return false;
}

void DeviceDefaultCommRequest::setReturnData(const QByteArray &data)
{
    m_returnData = data;
}

QByteArray DeviceDefaultCommRequest::getReturnData() const
{
    return m_returnData;
}

bool DeviceDefaultCommRequest::hasVariableReturnData() const
{
    return false;
}

DeviceResult DeviceDefaultCommRequest::decodeReturnData(const QByteArray &)
{
    return DeviceResult();
}

DeviceResult DeviceDefaultCommRequest::readReturnData(const std::shared_ptr<DeviceISocket> &)
{
    return DeviceResult();
}

int DeviceDefaultCommRequest::getId() const
{
    return m_id;
}

void DeviceDefaultCommRequest::setResult(const DeviceResult &result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
    // m_done is set under the same lock as m_result, so a waiter that sees isDone() true also
    // reads the finished result.
    m_done = true;
}

bool DeviceDefaultCommRequest::isDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

DeviceResult DeviceDefaultCommRequest::getResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

std::shared_ptr<DeviceICommRequest> DeviceDefaultCommRequest::clone() const
{
    return nullptr;
}
