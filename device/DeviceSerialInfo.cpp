/*
 * Parses a unit's serial number into its fields, and the constructor records in valid whether
 * every check passed. Fields set before a failing check keep the values they were given.
 */
#include "DeviceSerialInfo.h"

namespace {

// Sets value only when the base-10 parse succeeds, so a failed field leaves the member as it was.
bool toDecimal(const QString &text, int &value)
{
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

} // namespace

DeviceSerialInfo::DeviceSerialInfo(const QString &serialNumber)
{
    valid = parse(serialNumber);
}

bool DeviceSerialInfo::parse(const QString &serialNumber)
{
    // Only the 9-character form, or the 13-character form with a unit number, is accepted.
    if (serialNumber.length() != 9 && serialNumber.length() != 13)
        return false;
    const QString lower = serialNumber.toLower();
    if (!lower.startsWith(QLatin1String("vk")))
        return false;

    const QChar generationLetter = lower.at(2);
    if (generationLetter == QLatin1Char('a')) {
        generation = 0;
    } else if (generationLetter == QLatin1Char('b') || generationLetter == QLatin1Char('c')) {
        generation = 1;
        generationFlag = generationLetter == QLatin1Char('c');
    } else {
        return false;
    }

    const QChar modelLetter = lower.at(3);
    if (modelLetter == QLatin1Char('h'))
        modelCode = 0;
    else if (modelLetter == QLatin1Char('p'))
        modelCode = 1;
    else
        return false;

    // Digits are read from the original text. For example, VKbh00901 gives product number 9 and
    // variant number 1.
    if (!toDecimal(serialNumber.mid(4, 3), productNumber) || !toDecimal(serialNumber.mid(7, 2), variantNumber))
        return false;

    if (serialNumber.length() == 13) {
        // The unit field is compared in lower case, so XXXX also means any unit.
        const QString unit = lower.mid(9, 4);
        if (unit == QLatin1String("xxxx"))
            anyUnit = true;
        else if (!toDecimal(unit, unitNumber))
            return false;
    }
    return true;
}
