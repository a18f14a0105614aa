// Building each family's screen-asset image from the shipped sample style:
// loading and checking every image, rendering both fonts, serialising.

#include "KAVSampleStyles.h"
#include "KAVStyling.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_I_ApplicationStream.h"

#include "GuiBenchmarkMain.h"

namespace {

// Loads the shipped sample style of the named family. Any load error ends the run through qFatal,
// so no benchmark times a style that failed to load.
KAVStyling sampleStyle(const char *family)
{
    KAVStyling style;
    style.setValue(KAVStyling::StyleFolder, KAVSampleStyles::folder(QLatin1String(family)));
    QString error;
    if (!style.loadStyle(error))
        qFatal("sample style %s: %s", family, qPrintable(error));
    return style;
}

void BM_KavIImage(benchmark::State &state)
{
    const KAVStyling style = sampleStyle("KAV-I");
    // Each pass builds the whole image from the style. An invalid image marks the run as failed
    // with the stream's own message.
    for (auto _ : state) {
        KAV_I_ApplicationStream image(style);
        if (!image.isValid())
            state.SkipWithError(qPrintable(image.errorString()));
        benchmark::DoNotOptimize(image.getImage().size());
    }
}
// Five repetitions, reported only as their aggregates.
BENCHMARK(BM_KavIImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KavIIIImage(benchmark::State &state)
{
    const KAVStyling style = sampleStyle("KAV-III");
    for (auto _ : state) {
        // The same for format III, built for the version pair 3.0.
        KAV_III_ApplicationStream image(style, qMakePair(3, 0));
        if (!image.isValid())
            state.SkipWithError(qPrintable(image.errorString()));
        benchmark::DoNotOptimize(image.getImage().size());
    }
}
BENCHMARK(BM_KavIIIImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

// The offscreen application lets both fonts render without a display.
ZOLT_GUI_BENCHMARK_MAIN()
