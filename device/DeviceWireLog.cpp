#include "DeviceWireLog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTime>

#include <deque>

namespace {

QMutex g_mutex;
std::deque<QString> g_lines;

} // namespace

void DeviceWireLog::append(const QString &line)
{
    const QString stamped = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line;
    QMutexLocker lock(&g_mutex);
    g_lines.push_back(stamped);
    if (g_lines.size() > size_t(Capacity))
        g_lines.pop_front();
}

QStringList DeviceWireLog::lines()
{
    QMutexLocker lock(&g_mutex);
    return QStringList(g_lines.begin(), g_lines.end());
}

void DeviceWireLog::clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

bool DeviceWireLog::save(const QString &path, QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    for (const QString &line : lines())
        file.write(line.toUtf8() + '\n');
    if (!file.commit()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
