#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared set-up of the fuzz targets in fuzz/targets/. Each target defines
// LLVMFuzzerInitialize (calling init) and LLVMFuzzerTestOneInput; the same
// sources build as libFuzzer programs or as corpus replayers (ReplayMain.cpp).
namespace FuzzSupport {

// Starts one offscreen QApplication for the life of the process, silences
// Qt's log (a qFatal still aborts) and makes a failed ZOLT_ASSERT abort:
// outside bytes must never reach a programming error.
void init(int *argc, char ***argv);

// The input as a QByteArray that shares the fuzzer's buffer.
QByteArray bytes(const uint8_t *data, size_t size);

// A private folder for this process, removed at exit.
QString scratchPath();

// Writes bytes to a file, replacing it; aborts when that fails.
void writeFile(const QString &path, const QByteArray &bytes);

// Reports a broken invariant and aborts, which the fuzzer records as a finding.
[[noreturn]] void fail(const char *what, const QString &detail = QString());

// Takes the input from the front, piece by piece; past the end it gives
// zeros and empty arrays, so any input drives a whole run.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_pData(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    quint8 byte() { return atEnd() ? 0 : m_pData[m_at++]; }
    QByteArray take(int count)
    {
        const size_t n = qMin(size_t(qMax(count, 0)), m_size - qMin(m_at, m_size));
        const QByteArray bytes(reinterpret_cast<const char *>(m_pData + m_at), int(n));
        m_at += n;
        return bytes;
    }

private:
    const uint8_t *m_pData;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace FuzzSupport

#define FUZZ_CHECK(cond, detail) \
    ((cond) ? static_cast<void>(0) : ::FuzzSupport::fail("check failed: " #cond, detail))
