// Linked into every test program: a test never reads or writes the settings
// and data folders of the person running it. ctest hands each test its own
// folders (and sets ZOLT_TEST_HOME); a test program started by hand moves
// HOME and the XDG folders into a temporary folder of its own before main()
// runs, so nothing can reach the real "Zolt"/"ZoltProgrammer" settings.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct TestHome
{
    std::unique_ptr<QTemporaryDir> pFolder;

    TestHome()
    {
        if (qEnvironmentVariableIsSet("ZOLT_TEST_HOME"))
            return;
        pFolder = std::make_unique<QTemporaryDir>();
        if (!pFolder->isValid()) {
            std::fprintf(stderr, "Unable to create a temporary home folder; the test would touch real settings.\n");
            std::exit(2);
        }
        const QByteArray home = pFolder->path().toLocal8Bit();
        qputenv("ZOLT_TEST_HOME", home);
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/config");
        qputenv("XDG_DATA_HOME", home + "/data");
        qputenv("XDG_CACHE_HOME", home + "/cache");
        // what ctest gives as well: the sources, and no real update server
        if (!qEnvironmentVariableIsSet("ZOLT_SOURCE_DIR"))
            qputenv("ZOLT_SOURCE_DIR", ZOLT_TEST_SOURCE_DIR);
        if (!qEnvironmentVariableIsSet("ZOLT_UPDATE_HOST"))
            qputenv("ZOLT_UPDATE_HOST", "127.0.0.1:9");
        std::fprintf(stderr, "Settings and data folders of this run: %s\n", home.constData());
    }
};

const TestHome testHome;

} // namespace
