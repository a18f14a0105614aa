// The libftdi1 backend on the real libftdi1 and libusb, against FTDI chips
// emulated at the kernel's USB interface (usbdevfs, through umockdev).
#include "UsbFtdiChip.h"
#include "UsbTestbed.h"

#include "USBFtdiDevice.h"
#include "USBFtdiLibFtdiApi.h"
#include "USBFtdiLibFtdiLibrary.h"
#include "USBFtdiLibrary.h"
#include "USBFtdiStatus.h"

#include <QtTest>

namespace {

QStringList describe(const QVector<USBFtdiListEntry> &entries)
{
    QStringList lines;
    for (const USBFtdiListEntry &e : entries) {
        lines << QStringLiteral("%1 %2 %3 %4 %5|%6")
                     .arg(e.type)
                     .arg(e.id, 8, 16, QLatin1Char('0'))
                     .arg(e.locationId, 8, 16, QLatin1Char('0'))
                     .arg(e.flags)
                     .arg(QString::fromLatin1(e.serialNumber), QString::fromLatin1(e.description));
    }
    return lines;
}

std::shared_ptr<UsbFtdiChip> chip(quint16 product, const QByteArray &description, const QByteArray &serial)
{
    UsbFtdiChip::Spec spec;
    spec.product = product;
    spec.description = description;
    spec.serial = serial;
    return std::make_shared<UsbFtdiChip>(spec);
}

} // namespace

class tst_FtdiUsb : public QObject
{
    Q_OBJECT

    UsbTestbed &m_bed = UsbTestbed::instance();
    std::shared_ptr<USBFtdiLibFtdiLibrary> m_pLibrary;

    // A fresh backend, as a program starting now would have.
    void startBackend()
    {
        m_pLibrary = std::make_shared<USBFtdiLibFtdiLibrary>(USBFtdiLibFtdiApi::system());
        USBFtdiLibrary::setCurrent(m_pLibrary);
    }

    QVector<USBFtdiListEntry> list()
    {
        quint32 count = 0;
        QVector<USBFtdiListEntry> entries;
        if (m_pLibrary->createDeviceInfoList(count) == USBFtdiStatus::Ok)
            m_pLibrary->getDeviceInfoList(entries);
        return entries;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(USBFtdiLibFtdiApi::system());
    }

    void cleanup()
    {
        USBFtdiLibrary::setCurrent(nullptr);
        m_pLibrary.reset();
        m_bed.unplugAll();
        QCOMPARE(m_bed.unknownRequests(), QStringList());
    }

    void listsEachChipType()
    {
        m_bed.plug(chip(UsbFtdiChip::FT232R, "KAV-I", "VKah009010001"), 1);
        m_bed.plug(chip(UsbFtdiChip::FTX, "KAV-I", "VKbh009020002"), 2);
        m_bed.plug(chip(UsbFtdiChip::FT232H, "Ondra Vesta", "VKch032010003"), 3);
        m_bed.plug(chip(UsbFtdiChip::FT2232H, "Ondra Castor", "VKbh016010004"), 4);
        startBackend();

        const QStringList expected = {
            "5 04036001 01100000 0 VKah009010001|KAV-I",
            "9 04036015 01200000 0 VKbh009020002|KAV-I",
            "8 04036014 01300000 2 VKch032010003|Ondra Vesta",
            "6 04036010 01400001 2 VKbh016010004A|Ondra Castor A",
            "6 04036010 01400002 2 VKbh016010004B|Ondra Castor B",
        };
        QCOMPARE(describe(list()), expected);
    }
};

int main(int argc, char **argv)
{
    UsbTestbed::requirePreload(argv);
    QCoreApplication app(argc, argv);
    UsbTestbed::instance(); // before libusb starts
    tst_FtdiUsb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftdiusb.moc"
