// Update manifests as the update check receives them from the server and
// reads them back from the update store.

#include "FuzzSupport.h"
#include "PackageAppData.h"
#include "PackageUpdaterManifest.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    return 0;
}

namespace {

// A name the store turns into a file must stay one file in one folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void checkRead(const QByteArray &manifest)
{
    const QString application = QStringLiteral("ZoltProgrammer");
    const PackageUpdaterResult result = PackageUpdaterManifest::read(manifest, application);
    if (!result.isOk()) {
        FUZZ_CHECK(!result.getMessage().isEmpty(), QString());
        return;
    }
    FUZZ_CHECK(result.getManifestVersion() == 1 || result.getManifestVersion() == 2, QString());
    for (const PackageEntry &entry : result.getPackages()) {
        FUZZ_CHECK(entry.isApplication ? entry.name == application : isPlainFileName(entry.name), entry.name);
    }
    for (const PackageFirmwareEntry &entry : result.getFirmware())
        FUZZ_CHECK(isPlainFileName(PackageAppData::devicePackageName(entry)), PackageAppData::devicePackageName(entry));
}

} // namespace

// The input read as the stored manifest, and as the download in its compressed form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    checkRead(bytes);
    const QByteArray unpacked = PackageAppData::uncompressManifest(bytes);
    FUZZ_CHECK(unpacked.size() <= PackageUpdaterManifest::MaxSize, QString());
    if (!unpacked.isEmpty())
        checkRead(unpacked);
    return 0;
}
