/*
 * Builds the unit table once and answers every lookup by scanning it in row order, the first
 * matching row winning. A Family holds what stays the same for one product and variant range, and
 * row() joins it with what changes per firmware range: table format, upload method, download
 * format and its first firmware. find needs product, variant and firmware inside a row's inclusive
 * ranges; findProduct ignores firmware. The name functions turn enum values into user-facing text.
 */
#include "KAVUnitFamily.h"

namespace {

using Format = KAVUnitFamily::TableFormat;
using Method = KAVUnitFamily::Method;
using Screen = KAVUnitFamily::Screen;

const char *const Vesta = "Ondra Vesta";
const char *const Castor = "Ondra Castor";
const char *const OlderModel = "Ondra (older generation)";

// One Family feeds several rows, so screen, label style and names cannot differ between firmware
// ranges of the same product.
struct Family
{
    int product;
    int firstVariant;
    int lastVariant;
    Screen screen;
    bool clearingLabel;
    const char *deviceName;
    const char *model;
};

KAVUnitFamily row(const Family &family, KAVUnitFamily::FirmwareVersion first, KAVUnitFamily::FirmwareVersion last,
                  Format format, Method method, Format download, KAVUnitFamily::FirmwareVersion downloadFrom)
{
    KAVUnitFamily result;
    result.product = family.product;
    result.firstVariant = family.firstVariant;
    result.lastVariant = family.lastVariant;
    result.firstFirmware = first;
    result.lastFirmware = last;
    result.format = format;
    result.method = method;
    result.download = download;
    result.downloadFrom = downloadFrom;
    result.screen = family.screen;
    result.clearingLabel = family.clearingLabel;
    result.deviceName = family.deviceName;
    result.model = family.model;
    return result;
}

constexpr int Any = KAVUnitFamily::AnyMinor;
constexpr int AnyMajor = KAVUnitFamily::AnyMajor;

} // namespace

const QVector<KAVUnitFamily> &KAVUnitFamily::table()
{
    // The lambda runs once, on the first call, as a function-local static; the vector then lives
    // to program end, so pointers returned by find and findProduct stay valid.
    static const QVector<KAVUnitFamily> rows = [] {
        const Family older{22, 1, 1, Screen::None, false, "KAV-0", OlderModel};
        const Family first{9, 1, 3, Screen::KAV_I, false, "KAV-I", Vesta};
        const Family second{32, 1, 1, Screen::KAV_I, false, "KAV-I", Vesta};
        const Family castor{16, 1, 1, Screen::KAV_III, true, "KAV-III", Castor};
        // Firmware without a procedure keeps its row, so the refusal names the
        // firmware rather than the product.
        return QVector<KAVUnitFamily>{
            row(older, {0, 0}, {0, Any}, Format::None, Method::None, Format::Format0, {1, 0}),
            row(older, {1, 0}, {1, Any}, Format::Format0, Method::Polled, Format::Format0, {1, 0}),
            row(older, {2, 0}, {AnyMajor, Any}, Format::None, Method::None, Format::Format0, {1, 0}),
            row(first, {0, 0}, {0, Any}, Format::None, Method::None, Format::FormatI, {2, 1}),
            row(first, {1, 0}, {1, Any}, Format::FormatIFixed, Method::TableErase, Format::FormatI, {2, 1}),
            row(first, {2, 0}, {2, Any}, Format::FormatI, Method::SectorErase, Format::FormatI, {2, 1}),
            row(first, {3, 0}, {AnyMajor, Any}, Format::None, Method::None, Format::FormatI, {2, 1}),
            // product 32 has no table read-back
            row(second, {0, 0}, {AnyMajor, Any}, Format::FormatI, Method::SectorErase, Format::None, {0, 0}),
            row(castor, {0, 0}, {0, Any}, Format::None, Method::None, Format::FormatIII, {0, 0}),
            row(castor, {1, 0}, {3, Any}, Format::FormatIII, Method::SectorErase, Format::FormatIII, {0, 0}),
            row(castor, {4, 0}, {AnyMajor, Any}, Format::None, Method::None, Format::FormatIII, {0, 0}),
        };
    }();
    return rows;
}

bool KAVUnitFamily::isAtLeast(const FirmwareVersion &firmware, const FirmwareVersion &least)
{
    // Majors decide first and minors only break a tie: 2.1 is at least 1.9, while 1.5 is not at
    // least 1.9.
    return firmware.first > least.first || (firmware.first == least.first && firmware.second >= least.second);
}

const KAVUnitFamily *KAVUnitFamily::find(const ProductIdentity &product, const FirmwareVersion &firmware)
{
    for (const KAVUnitFamily &family : table()) {
        if (family.product == product.first && product.second >= family.firstVariant
            && product.second <= family.lastVariant && isAtLeast(firmware, family.firstFirmware)
            && isAtLeast(family.lastFirmware, firmware))
            return &family;
    }
    return nullptr;
}

const KAVUnitFamily *KAVUnitFamily::findProduct(const ProductIdentity &product)
{
    for (const KAVUnitFamily &family : table()) {
        // Returns the first row of the pair in table order, often a firmware range with
        // Method::None, so callers should only read the fields that come from its Family.
        if (family.product == product.first && product.second >= family.firstVariant
            && product.second <= family.lastVariant)
            return &family;
    }
    return nullptr;
}

QString KAVUnitFamily::modelName(const ProductIdentity &product, const QString &deviceName)
{
    // A served product identity takes precedence over the USB description.
    if (const KAVUnitFamily *pFamily = findProduct(product))
        return pFamily->getModelName();
    return modelNameOf(deviceName);
}

QString KAVUnitFamily::modelNameOf(const QString &deviceName)
{
    // Rows sharing a device name also share a Family and so a model, so the first match is enough;
    // an unknown description is returned unchanged.
    for (const KAVUnitFamily &family : table()) {
        if (deviceName == QLatin1String(family.deviceName))
            return family.getModelName();
    }
    return deviceName;
}

QString KAVUnitFamily::screenName(Screen screen)
{
    // No default case, so compilers can warn when an enumerator is added; None and any unlisted
    // value reach the fallback after the switch.
    switch (screen) {
    case Screen::KAV_I: return QStringLiteral("KAV-I");
    case Screen::KAV_III: return QStringLiteral("KAV-III");
    case Screen::None: break;
    }
    return QString();
}

QString KAVUnitFamily::formatName(TableFormat format)
{
    switch (format) {
    case TableFormat::Format0: return QStringLiteral("table format 0");
    case TableFormat::FormatIFixed: return QStringLiteral("table format I-fixed");
    case TableFormat::FormatI: return QStringLiteral("table format I");
    case TableFormat::FormatIII: return QStringLiteral("table format III");
    case TableFormat::None: break;
    }
    return QStringLiteral("no table format");
}

QString KAVUnitFamily::methodName(Method method)
{
    switch (method) {
    case Method::SectorErase: return QStringLiteral("sector-erase upload");
    case Method::TableErase: return QStringLiteral("table-erase upload");
    case Method::Polled: return QStringLiteral("polled upload");
    case Method::None: break;
    }
    return QStringLiteral("no upload");
}
