/*
 * Parses a unit's signature page. decode returns the default object, invalid with layout 0, when
 * the page is under 100 bytes, lacks the magic or names a layout other than 1 or 2. Otherwise it
 * fills the fields and decides validity from the serial number alone.
 */
#include "ProductSignature.h"

#include <QtEndian>

namespace {

const char Magic[3] = {'\x35', '\x72', '\xD1'};

quint16 word(const QByteArray &page, int offset)
{
    // High byte first; the fixed fields end at byte 76, below MinimumSize, and module reads are
    // bounded by the loop test.
    return qFromBigEndian<quint16>(page.constData() + offset);
}

// A Latin-1 field that ends at its first zero byte.
QString text(const QByteArray &page, int offset, int size)
{
    const QByteArray field = page.mid(offset, size);
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

} // namespace

ProductSignature ProductSignature::decode(const QByteArray &page)
{
    ProductSignature signature;
    if (page.size() < MinimumSize || !page.startsWith(QByteArray(Magic, 3)))
        return signature;
    const int layout = quint8(page.at(3));
    if (layout != 1 && layout != 2)
        return signature;

    signature.layout = layout;
    signature.productText = text(page, 4, 40);
    signature.serialNumber = text(page, 44, 16);
    signature.firstWord = word(page, 60);
    signature.secondWord = word(page, 62);
    signature.firmwareMajor = word(page, 64);
    signature.firmwareMinor = word(page, 66);
    signature.dateThird = word(page, 68);
    signature.dateSecond = word(page, 70);
    signature.dateFirst = word(page, 72);
    if (layout == 2) {
        signature.layoutWord = word(page, 74);
        // A record is read only while all 25 bytes fit and its first byte is 0x01, so a page that
        // ends mid-record stops the list there.
        for (int offset = ModuleOffset; offset + ModuleSize <= page.size() && quint8(page.at(offset)) == 0x01;
             offset += ModuleSize) {
            Module module;
            module.name = text(page, offset + 1, 16);
            for (int i = 0; i < 4; ++i)
                module.words[i] = word(page, offset + 17 + 2 * i);
            signature.modules.append(module);
        }
    }

    const QString serial = signature.serialNumber.toLower();
    // Layout 1 needs "vka" and layout 2 "vk", then h or p at index 3: "VKAH1" is valid in layout 1
    // once lowered, while "vkah" is too short.
    const QLatin1String prefix(layout == 1 ? "vka" : "vk");
    signature.valid = serial.length() >= 5 && serial.startsWith(prefix)
        && (serial.at(3) == QLatin1Char('h') || serial.at(3) == QLatin1Char('p'));
    return signature;
}

QString ProductSignature::getFirmwareDate() const
{
    return QStringLiteral("%1/%2/%3").arg(dateFirst).arg(dateSecond).arg(dateThird);
}

QString ProductSignature::getFirmwareVersionText() const
{
    return QStringLiteral("%1.%2").arg(firmwareMajor).arg(firmwareMinor);
}
