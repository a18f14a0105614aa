#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The product signature page every unit keeps: serial number, firmware
// version and date (big-endian numbers, Latin-1 texts).
//
//   0  magic 35 72 D1        44 serial (16)           68 date, third part
//   3  layout (1 or 2)       60 first word            70 date, second part
//   4  product text (40)     62 second word           72 date, first part
//                            64 firmware major        74 layout 2: a further word
//                            66 firmware minor        76 layout 2: module records
// A module record is 0x01, a 16-byte name and four words; the list ends at the
// first byte that is not 0x01.
class ProductSignature
{
public:
    struct Module
    {
        QString name;
        quint16 words[4] = {0, 0, 0, 0};
    };

    static constexpr int MinimumSize = 100;
    static constexpr int ModuleOffset = 76;
    static constexpr int ModuleSize = 25;

    static ProductSignature decode(const QByteArray &page);

    bool valid = false;
    int layout = 0;
    quint16 firstWord = 0;
    quint16 secondWord = 0;
    QString productText;
    QString serialNumber;
    int firmwareMajor = 0;
    int firmwareMinor = 0;
    int dateFirst = 0;  // offset 72, shown first
    int dateSecond = 0; // offset 70
    int dateThird = 0;  // offset 68, shown last
    quint16 layoutWord = 0;
    QList<Module> modules;

    // "%1/%2/%3", first part first.
    QString getFirmwareDate() const;
    // "%1.%2", major and minor.
    QString getFirmwareVersionText() const;
};
