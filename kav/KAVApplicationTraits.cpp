#include "KAVApplicationTraits.h"

#include "DeviceSerialInfo.h"
#include "KAVUnitFamily.h"

#include <QMap>

namespace {

// (product, variant) -> expected version number.
const QMap<QPair<int, int>, int> &expectedVersions()
{
    static const QMap<QPair<int, int>, int> table{
        {{9, 1}, 1}, {{9, 2}, 1}, {{9, 3}, 1}, // KAV-I, "Ondra Vesta"
        {{16, 1}, 2},                          // KAV-III, "Ondra Castor"
        {{22, 1}, 1},                          // the older generation
        {{32, 1}, 1},                          // KAV-I
    };
    return table;
}

} // namespace

int KAVApplicationTraits::getSupport(const DeviceSerialInfo &info) const
{
    return info.valid ? getSupport(info.productNumber, info.variantNumber) : Unknown;
}

int KAVApplicationTraits::getSupport(int productNumber, int variantNumber) const
{
    // the units served are those of the family table; the expected versions say nothing more
    return KAVUnitFamily::isSupported(qMakePair(productNumber, variantNumber)) ? Supported : Unknown;
}

int KAVApplicationTraits::checkVersion(const DeviceSerialInfo &info, int version) const
{
    return info.valid ? checkVersion(qMakePair(info.productNumber, info.variantNumber), version) : Unknown;
}

int KAVApplicationTraits::checkVersion(const QPair<int, int> &product, int version) const
{
    const auto it = expectedVersions().constFind(product);
    if (it == expectedVersions().constEnd())
        return Unknown;
    if (version < it.value())
        return Older;
    return version > it.value() ? Newer : Supported;
}
