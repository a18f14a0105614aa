/*
 * Keeps a process-wide ring of time-stamped lines behind one mutex. append adds at the back and
 * drops the oldest line beyond Capacity, lines copies them out, and save writes that copy to a
 * file.
 */
#include "DeviceWireLog.h"

#include <QSaveFile>
#include <QTime>

#include <deque>
#include <mutex>

namespace {

std::mutex g_mutex;
std::deque<QString> g_lines;

} // namespace

void DeviceWireLog::append(const QString &line)
{
    // The stamp is made before locking, so lines from different threads can land slightly out of
    // time order.
    const QString stamped = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.push_back(stamped);
    if (g_lines.size() > size_t(Capacity))
        g_lines.pop_front();
}

QStringList DeviceWireLog::lines()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return QStringList(g_lines.begin(), g_lines.end());
}

void DeviceWireLog::clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
}

bool DeviceWireLog::save(const QString &path, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The lines are copied under the lock first, so the disk write does not block appends, and
    // later appends are not in the file.
    for (const QString &line : lines())
        file.write(line.toUtf8() + '\n');
    if (!file.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
