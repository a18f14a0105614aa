#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// The one table of the units this tool serves. A row covers a product, a
// range of variants and a range of firmware versions, and says which program
// table the unit takes and how it is written, whether and from which version
// the table can be read back, which screen style the unit takes and the model
// name the user knows it by. The transfer procedures, the interface tabs, the
// device list and zolt-cli all read it, so they never disagree about a unit.
class KAVUnitFamily
{
public:
    using FirmwareVersion = QPair<int, int>; // major, minor
    using ProductIdentity = QPair<int, int>; // product number, variant number

    enum class TableFormat {
        None,
        Format0,      // the older generation: 10 programs, 200 entries, no names
        FormatIFixed, // 512-byte records of 77 entries
        FormatI,      // counted table, names, no options
        FormatIII,    // counted table, names cut to 49 characters, option byte
    };

    // How an image reaches the flash.
    enum class Method {
        None,        // the unit's firmware has no procedure
        SectorErase, // tables I and III: each 256-page sector deleted before its first page
        TableErase,  // table I-fixed and styles: the whole area deleted, then a ten-second wait
        Polled       // table 0: the unit is asked whether it is ready before and after each page
    };

    // The screen style a unit takes ("Configure interfaces." of one tab).
    enum class Screen { None, KAV_I, KAV_III };

    static constexpr int AnyMinor = 0xFFFF;
    static constexpr int AnyMajor = 0xFFFF;

    int product = 0;
    int firstVariant = 0;
    int lastVariant = 0;
    FirmwareVersion firstFirmware{0, 0}; // inclusive
    FirmwareVersion lastFirmware{AnyMajor, AnyMinor};
    TableFormat format = TableFormat::None; // what "to device" writes; None: no upload
    Method method = Method::None;
    TableFormat download = TableFormat::None; // what "from device" reads; None: no download
    FirmwareVersion downloadFrom{0, 0};       // the first firmware that answers the table read
    Screen screen = Screen::None;
    bool clearingLabel = false; // the session clear is shown as "Clearing session data"
    const char *deviceName = "";  // the USB product description ("KAV-I")
    const char *model = "";       // what the user calls it ("Ondra Vesta")

    static const QVector<KAVUnitFamily> &table();
    // The row of a unit with that firmware; nullptr for a product this tool does not serve.
    static const KAVUnitFamily *find(const ProductIdentity &product, const FirmwareVersion &firmware);
    // Any row of the pair: what does not depend on the firmware (model, screen).
    static const KAVUnitFamily *findProduct(const ProductIdentity &product);
    static bool isSupported(const ProductIdentity &product) { return findProduct(product) != nullptr; }

    // The model name of a unit: from the table for a served product, otherwise
    // from its USB description ("KAV-I" is "Ondra Vesta"), else the description.
    static QString modelName(const ProductIdentity &product, const QString &deviceName);
    // The model name of a device name alone.
    static QString modelNameOf(const QString &deviceName);

    // "KAV-I", "KAV-III"; empty for Screen::None.
    static QString screenName(Screen screen);
    // "table format III", "sector-erase upload", ...
    static QString formatName(TableFormat format);
    static QString methodName(Method method);

    static bool isAtLeast(const FirmwareVersion &firmware, const FirmwareVersion &least);

    bool hasUpload() const { return format != TableFormat::None && method != Method::None; }
    // The unit can read its table back (and so an upload can be verified).
    bool hasDownload(const FirmwareVersion &firmware) const
    {
        return download != TableFormat::None && isAtLeast(firmware, downloadFrom);
    }
    QString getModelName() const { return QString::fromLatin1(model); }
};
