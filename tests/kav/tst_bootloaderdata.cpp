/*
 * Checks the page arithmetic of BootloaderIData. pageCountOf rounds the image size up to whole
 * pages, and pageOf cuts out one page, filling any part the image does not cover with 0xFF. A zero
 * page size or a negative page index raises an assertion, caught by AssertRecorder, and yields 0
 * or an empty page.
 */
#include "AssertRecorder.h"
#include "BootloaderIData.h"

#include <QtTest>

namespace {

// Bytes 0, 1, 2, ... wrapping at 256, so every position is recognisable.
QByteArray counting(int size)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i);
    return bytes;
}

} // namespace

class tst_BootloaderData : public QObject
{
    Q_OBJECT

private slots:
    void pageCount_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::newRow("empty") << 0 << 256 << 0;
        QTest::newRow("one byte") << 1 << 256 << 1;
        QTest::newRow("exactly one page") << 256 << 256 << 1;
        QTest::newRow("one past a page") << 257 << 256 << 2;
        // 1000 bytes make three full pages of 256 (768 bytes) plus 232 more, so four pages.
        QTest::newRow("1000 bytes") << 1000 << 256 << 4;
        QTest::newRow("small pages") << 1000 << 64 << 16;
    }

    void pageCount()
    {
        QFETCH(int, size);
        QFETCH(int, pageSize);
        QFETCH(int, pages);
        QCOMPARE(BootloaderIData::pageCountOf(counting(size), pageSize), pages);
    }

    void pageData()
    {
        const QByteArray image = counting(1000);

        // Whole pages are plain slices of the image.
        QCOMPARE(BootloaderIData::pageOf(image, 256, 0), image.left(256));
        QCOMPARE(BootloaderIData::pageOf(image, 256, 2), image.mid(512, 256));

        // The last page holds the image's last 232 bytes, then erased flash.
        const QByteArray last = BootloaderIData::pageOf(image, 256, 3);
        QCOMPARE(last.size(), 256);
        QCOMPARE(last.left(232), image.right(232));
        QCOMPARE(last.mid(232), QByteArray(24, char(0xFF)));

        // A page wholly past the end is all 0xFF.
        QCOMPARE(BootloaderIData::pageOf(image, 256, 4), QByteArray(256, char(0xFF)));
    }

    void badPageSizeIsAProgrammingError()
    {
        AssertRecorder rec;
        // A zero page size and a negative index each raise one assertion rather than dividing or
        // slicing, three in all from BootloaderIData's source.
        QCOMPARE(BootloaderIData::pageCountOf(counting(10), 0), 0);
        QVERIFY(BootloaderIData::pageOf(counting(10), 0, 0).isEmpty());
        QVERIFY(BootloaderIData::pageOf(counting(10), 16, -1).isEmpty());
        QCOMPARE(rec.count(), 3);
        QCOMPARE(rec.last().source, QString("src\\BootloaderIData"));
    }
};

// No application object is created, since the tests call only plain functions.
QTEST_APPLESS_MAIN(tst_BootloaderData)
#include "tst_bootloaderdata.moc"
