#pragma once

#include "DeviceITraits.h"

// The device families this tool supports, by (product number, variant number),
// with the version number each is expected to report.
class KAVApplicationTraits : public DeviceITraits
{
public:
    static constexpr int Supported = 0;
    static constexpr int Newer = 1;
    static constexpr int Older = 2;
    static constexpr int Unknown = 3;

    int getSupport(const DeviceSerialInfo &info) const override;
    int getSupport(int productNumber, int variantNumber) const override;
    int checkVersion(const DeviceSerialInfo &info, int version) const override;
    int checkVersion(const QPair<int, int> &product, int version) const override;
};
