/*
 * Tests the program model without widgets: the default frequency entry, how a combination flattens
 * its members into one entry list, what copying keeps, and the QDataStream round trip of both
 * program kinds. simple() builds a frequency-table program from entries and options, and
 * streamed() writes a program through its write() into a byte array that a test then passes to
 * read(). read() also takes a map of known programs, which a combination uses to turn stored
 * member names back into shared pointers. Unknown names are dropped, and a stream of an
 * unsupported version throws StreamableVersionException.
 */
#include "KAVCombinationProgram.h"
#include "KAVSimpleProgram.h"
#include "StreamableVersionException.h"

#include <QDataStream>
#include <QtTest>

namespace {

// Entries are appended in the given order and options are set last.
std::shared_ptr<KAVSimpleProgram> simple(const QString &name, const KAVFrequencyEntries &entries, qint32 options = 0)
{
    auto p = std::make_shared<KAVSimpleProgram>(name);
    for (const KAVFrequencyEntry &e : entries)
        p->addEntry(e);
    p->setOptions(options);
    return p;
}

// Works for either program class, since only write() is called on it; the bytes are written into
// the returned array through the stream.
template <class Program>
QByteArray streamed(const Program &program)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    program.write(out);
    return bytes;
}

} // namespace

class tst_Programs : public QObject
{
    Q_OBJECT

private slots:
    void defaultEntry()
    {
        const KAVFrequencyEntry entry;
        QCOMPARE(entry.frequency, 100.0);
        QCOMPARE(entry.duration, 180);
    }

    // A gives 1 and 2 (10 s + 20 s) and B gives 3 (30 s). "A then B" gives 1,2,3 over 60 s, and "A
    // twice" gives 1,2,1,2 over 60 s. "nested" puts AB before B for 1,2,3,3 over 10+20+30+30 = 90
    // s, and no members give no entries and 0 s.
    void combinationPresentsMembers_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QList<double>>("frequencies");
        QTest::addColumn<int>("duration");
        QTest::newRow("A then B") << QStringList{"A", "B"} << QList<double>{1, 2, 3} << 60;
        QTest::newRow("A twice") << QStringList{"A", "A"} << QList<double>{1, 2, 1, 2} << 60;
        QTest::newRow("empty") << QStringList{} << QList<double>{} << 0;
        QTest::newRow("nested") << QStringList{"AB", "B"} << QList<double>{1, 2, 3, 3} << 90;
    }

    void combinationPresentsMembers()
    {
        QFETCH(QStringList, members);
        QFETCH(QList<double>, frequencies);
        QFETCH(int, duration);

        KAVProgramMap programs;
        programs["A"] = simple("A", {{1, 10}, {2, 20}}, KAVIProgram::OptionBipolar);
        programs["B"] = simple("B", {{3, 30}}, 7);
        auto ab = std::make_shared<KAVCombinationProgram>("AB");
        ab->addMember(programs["A"]);
        ab->addMember(programs["B"]);
        programs["AB"] = ab;

        KAVCombinationProgram combination("C");
        for (const QString &name : members)
            combination.addMember(programs[name]);
        QList<double> got;
        for (const KAVFrequencyEntry &e : combination.getEntries())
            got << e.frequency;
        QCOMPARE(got, frequencies);
        QCOMPARE(combination.getDuration(), duration);
        // The members' options (bipolar on A, 7 on B) are not carried over: the combination
        // reports 0 and kind 1.
        QCOMPARE(combination.getOptions(), 0);
        QCOMPARE(combination.getKind(), 1);
        QVERIFY(combination.isCombination());
    }

    // The copy constructor keeps the name and entries but resets options from 5 to 0.
    void copyKeepsNameAndEntriesNotOptions()
    {
        auto original = simple("P", {{5, 5}, {6, 6}}, 5);
        KAVSimpleProgram copy(*original);
        QCOMPARE(copy.getName(), QStringLiteral("P"));
        QCOMPARE(copy.getEntries(), original->getEntries());
        QCOMPARE(copy.getOptions(), 0);

        KAVCombinationProgram combination("C");
        combination.addMember(original);
        KAVCombinationProgram combinationCopy(combination);
        QCOMPARE(combinationCopy.getMembers().first(), KAVProgramPtr(original)); // shared, not copied
    }

    // The target starts with another name, options 2 and one default entry, so the checks show
    // read() replacing the name and entries while leaving options alone.
    void simpleStreamRoundTrip()
    {
        // A non-ASCII name and frequencies from 0.05 to 7530000.25 must come back unchanged.
        auto original = simple(QStringLiteral("Ünïcode"), {{0.05, 60}, {7530000.25, 180}}, 5);
        KAVSimpleProgram copy("other");
        copy.setOptions(2);
        copy.addEntry({});
        QDataStream in(streamed(*original));
        copy.read(in, {});
        QCOMPARE(copy.getName(), original->getName());
        QCOMPARE(copy.getEntries(), original->getEntries());
        QCOMPARE(copy.getOptions(), 2); // not carried by the stream
    }

    // Members are streamed by name and looked up in the map on read, so both A members resolve to
    // the map's A pointer.
    void combinationStreamResolvesNames()
    {
        KAVProgramMap programs;
        programs["A"] = simple("A", {{1, 1}});
        KAVCombinationProgram original("C");
        original.addMember(programs["A"]);
        original.addMember(simple("Gone", {{2, 2}}));
        original.addMember(programs["A"]);

        KAVCombinationProgram copy("x");
        QDataStream in(streamed(original));
        copy.read(in, programs);
        QCOMPARE(copy.getName(), QStringLiteral("C"));
        QCOMPARE(copy.getMembers().count(), 2); // "Gone" is skipped
        QCOMPARE(copy.getMembers().at(1), programs["A"]);
    }

    void unsupportedVersion_data()
    {
        QTest::addColumn<bool>("combination");
        QTest::newRow("simple") << false;
        QTest::newRow("combination") << true;
    }

    // A stream built by hand with version 2, a name and a zero; both program kinds must throw on
    // it.
    void unsupportedVersion()
    {
        QFETCH(bool, combination);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << qint32(2) << QStringLiteral("name") << qint32(0);
        }
        std::unique_ptr<KAVIProgram> p;
        if (combination)
            p = std::make_unique<KAVCombinationProgram>("x");
        else
            p = std::make_unique<KAVSimpleProgram>("x");
        QDataStream in(bytes);
        try {
            p->read(in, {});
            QFAIL("no exception");
        } catch (const StreamableVersionException &e) {
            // The exception reports the source it was thrown from, where in that source, and the
            // version it read.
            QCOMPARE(e.getSource(), combination ? QStringLiteral("src\\KAVCombinationProgram") : QStringLiteral("src\\KAVSimpleProgram"));
            QCOMPARE(e.getLine(), 48);
            QCOMPARE(e.getVersion(), 2);
        }
        // The throw comes before the name is replaced, so the program keeps "x".
        QCOMPARE(p->getName(), QStringLiteral("x"));
    }
};

// No widgets are used here, so a core application is enough.
QTEST_GUILESS_MAIN(tst_Programs)
#include "tst_programs.moc"
