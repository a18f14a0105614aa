#pragma once

#include <QString>

// The structure of a unit's USB serial number, for example VKbh0090100042:
// "VK", generation letter (a, b, c), model letter (h, p), product number
// (3 digits), variant number (2 digits) and an optional unit number
// (4 digits, or "xxxx" for any unit).
class DeviceSerialInfo
{
public:
    DeviceSerialInfo() = default;
    explicit DeviceSerialInfo(const QString &serialNumber);

    bool valid = false;
    bool anyUnit = false;        // unit field was "xxxx"
    int modelCode = 0;           // 0 for "h", 1 for "p"
    int generation = 0;          // 0 for "a", 1 for "b" or "c"
    bool generationFlag = false; // letter "c"
    int productNumber = 0;
    int variantNumber = 0;
    int unitNumber = 0;

private:
    bool parse(const QString &serialNumber);
};
