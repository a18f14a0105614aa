#include "FuzzSupport.h"

#include "ZoltAssert.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

namespace {

QTemporaryDir *g_pScratch = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings on bad input are expected by the thousand; only fatal ones count.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

void init(int *argc, char ***argv)
{
    if (qApp)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and data folders of the user are never touched.
    g_pScratch = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("zolt-fuzz-XXXXXX")));
    if (!g_pScratch->isValid())
        fail("no scratch folder");
    const QByteArray home = QFile::encodeName(g_pScratch->path());
    for (const char *pName : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(pName, home);
    std::atexit([] { delete g_pScratch; });

    qInstallMessageHandler(quietHandler);
    zolt::setAssertionHandler([](const zolt::AssertionInfo &info) {
        fail("assertion reached from outside bytes",
             QStringLiteral("%1 in %2, line %3").arg(QLatin1String(info.expression), QLatin1String(info.source)).arg(info.line));
    });
    // Kept for the life of the process; libFuzzer never returns to tear it down.
    new QApplication(*argc, *argv);
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

QString scratchPath()
{
    return g_pScratch->path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write", path);
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "FUZZ FINDING: %s %s\n", what, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

} // namespace FuzzSupport
