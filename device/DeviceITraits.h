#pragma once

#include <QPair>

class DeviceSerialInfo;

// What the application knows about device families: which (product number,
// variant number) pairs it supports and which version number it expects.
class DeviceITraits
{
public:
    virtual ~DeviceITraits() = default;

    // 0 when supported, 3 when not (or the serial information is not valid).
    virtual int getSupport(const DeviceSerialInfo &info) const = 0;
    virtual int getSupport(int productNumber, int variantNumber) const = 0;
    // 0 equal, 1 newer, 2 older than expected, 3 unknown pair or invalid serial.
    virtual int checkVersion(const DeviceSerialInfo &info, int version) const = 0;
    virtual int checkVersion(const QPair<int, int> &product, int version) const = 0;
};
