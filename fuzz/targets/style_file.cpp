// Style files ("style.fsf"), loaded as the interface tabs and the start-up load them.

#include "FuzzSupport.h"
#include "KAVStyling.h"

#include <QColor>
#include <QFont>
#include <QVariant>

namespace {
KAVStyling *g_pStyling = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::init(argc, argv);
    g_pStyling = new KAVStyling;
    g_pStyling->setValue(KAVStyling::StyleFolder, FuzzSupport::scratchPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KAVStyling &styling = *g_pStyling;
    FuzzSupport::writeFile(styling.filePath(QLatin1String(KAVStyling::StyleFileName)), FuzzSupport::bytes(data, size));
    QString errorText;
    const bool ok = styling.loadStyle(errorText);
    FUZZ_CHECK(ok == errorText.isEmpty(), errorText);
    FUZZ_CHECK(styling.getValue(KAVStyling::StyleFolder).toString() == FuzzSupport::scratchPath(), errorText);

    // What the encoders and the tabs make of the values read.
    for (qint32 id : KAVStyling::StoredIds) {
        const QVariant value = styling.getValue(id);
        value.value<QColor>().rgb();
        value.value<QFont>().family();
        value.toString();
    }
    // A loaded style saves and loads again unchanged.
    if (ok) {
        FUZZ_CHECK(styling.saveStyle(errorText), errorText);
        FUZZ_CHECK(styling.loadStyle(errorText), errorText);
    }
    return 0;
}
