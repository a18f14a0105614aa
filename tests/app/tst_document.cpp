/*
 * Tests KAVDocument: its program set, the parsing of tab-separated frequency-table text, reading,
 * writing and loading of files, and the built-in list. The dump helper flattens a document into
 * one line per program in the order getPrograms iterates, printing frequencies with 17 significant
 * digits so the expected strings show the exact double stored. Most tests compare dumps. File
 * tests write raw bytes into a temporary folder, then check both the returned flag and the error
 * text. Writing tests check the exact bytes on disk and read them back.
 */
#include "AssertRecorder.h"
#include "FileSizeLimit.h"
#include "KAVCombinationProgram.h"
#include "KAVDocument.h"
#include "KAVSimpleProgram.h"
#include "ProgramFixtures.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <algorithm>

namespace {

using fixtures::simple;

// One line per program: name|options|frequency:duration,...
QString dump(const KAVDocument &document)
{
    QStringList lines;
    for (auto it = document.getPrograms().constBegin(); it != document.getPrograms().constEnd(); ++it) {
        QStringList entries;
        for (const KAVFrequencyEntry &e : it.value()->getEntries())
            entries << QStringLiteral("%1:%2").arg(QString::number(e.frequency, 'g', 17)).arg(e.duration);
        // Each line is name, options and the entries joined by commas, with the three parts
        // separated by vertical bars.
        lines << QStringLiteral("%1|%2|%3").arg(it.key()).arg(it.value()->getOptions()).arg(entries.join(QLatin1Char(',')));
    }
    return lines.join(QLatin1Char('\n'));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file yields empty bytes, which can never match a non-empty
    // expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failing QVERIFY returns from this helper only; the failure is recorded and the calling
    // test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString repeated(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

class tst_Document : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Clears the persisted settings so values left by earlier runs cannot affect the stylings
        // or their history.
        QSettings().clear();
    }

    void programSet()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("alpha"), {{1, 1}}));
        document.addProgram(simple(QStringLiteral("Zeta"), {{2, 2}}));
        document.addProgram(simple(QStringLiteral("\u00c4rger"), {{3, 3}}));
        // UTF-16 code units, case-sensitive: upper case before lower case before non-ASCII.
        QCOMPARE(document.getProgramNames(), (QStringList{"Zeta", "alpha", "\u00c4rger"}));
        QCOMPARE(document.getProgramCount(), 3);
        QVERIFY(document.containsProgram(QStringLiteral("alpha")));
        // Lookups are case-sensitive, so "Alpha" is not found.
        QVERIFY(!document.containsProgram(QStringLiteral("Alpha")));
        document.removeProgram(QStringLiteral("alpha"));
        QCOMPARE(document.getProgram(QStringLiteral("Zeta"))->getName(), QStringLiteral("Zeta"));
        document.clearPrograms();
        QCOMPARE(document.getProgramCount(), 0);
    }

    void programSetAssertions()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("A"), {{1, 1}}));
        // Created after the first add, so it records only the duplicate add and the two lookups of
        // a missing name.
        AssertRecorder rec;
        document.addProgram(simple(QStringLiteral("A"), {{2, 2}}));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().expression, QStringLiteral("!m_programs.contains(pProgram->getName())"));
        QCOMPARE(rec.last().source, QStringLiteral("src\\KAVDocument"));
        QCOMPARE(rec.last().line, 253);
        // Asking for a missing name returns null and trips the assertion the recorder captures.
        QVERIFY(!document.getProgram(QStringLiteral("B")));
        QCOMPARE(rec.last().expression, QStringLiteral("m_programs.contains(name)"));
        QCOMPARE(rec.last().line, 236);
        document.removeProgram(QStringLiteral("B"));
        QCOMPARE(rec.last().expression, QStringLiteral("m_programs.contains(name)"));
        QCOMPARE(rec.last().line, 247);
        QCOMPARE(rec.count(), 3);
        // Neither the duplicate add nor the failed removal changed the set.
        QCOMPARE(document.getProgramCount(), 1);
    }

    void mergeReplacesAndShares()
    {
        KAVDocument target;
        target.addProgram(simple(QStringLiteral("A"), {{1, 1}}));
        target.addProgram(simple(QStringLiteral("B"), {{2, 2}}));
        KAVDocument other;
        const KAVProgramPtr b = simple(QStringLiteral("B"), {{3, 3}});
        other.addProgram(b);
        other.addProgram(simple(QStringLiteral("C"), {{4, 4}}));
        // B from the other document replaces the target's B, A is kept and C is added; the next
        // check shows the very same pointer is shared, not a copy.
        target.mergePrograms(other);
        QCOMPARE(dump(target), QStringLiteral("A|0|1:1\nB|0|3:3\nC|0|4:4"));
        QCOMPARE(target.getProgram(QStringLiteral("B")), b);
    }

    void memberStylings()
    {
        KAVDocument document;
        QCOMPARE(document.getStyling_I().getFamily(), QStringLiteral("KAV-I"));
        QCOMPARE(document.getStyling_I().getHistoryKey(), QStringLiteral("KAV_I_StyleHistory"));
        QCOMPARE(document.getStyling_III().getFamily(), QStringLiteral("KAV-III"));
        QCOMPARE(document.getStyling_III().getHistoryKey(), QStringLiteral("KAV_III_StyleHistory"));
        // The styling's history is the document's own settings object, seen through the IHistory
        // interface.
        QCOMPARE(document.getStyling_I().getSettings(), static_cast<IHistory *>(&document.getSettings()));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("programs");

        const QString badDuration = QStringLiteral("Invalid duration entry [line %1].\n");
        const QString badFrequency = QStringLiteral("Invalid frequency entry [line %1].\n");
        // Option letters add up: B is 1, M is 2 and D is 4, in either case, so "bm" gives 3.
        // Entries of 0 and 0.01 are dropped without a message, -20 loses its sign, and an entry
        // without a duration gets 180.
        QTest::newRow("options, zero, negative, tiny, default duration")
            << "Alpha::bm\t10:60\t0\t-20:5\t0.01\t7.83" << true << ""
            << "Alpha|3|10:60,20:5,7.8300000000000001:180";
        // With its only entry refused, X has no entries left and is not kept.
        QTest::newRow("bad duration, no program") << "X\t10:abc" << false << badDuration.arg(1) << "";
        // A bad frequency drops only that entry; the 5 after it still makes a program with the
        // default duration.
        QTest::newRow("bad frequency, rest kept") << "X\tabc:10\t5" << false << badFrequency.arg(1) << "X|0|5:180";
        // Twelve bad entries give only ten messages; the line after them is still parsed.
        QTest::newRow("twelve bad entries, ten messages, later lines kept")
            << "X" + repeated("\tq", 12) + "\nY\t5" << false << repeated(badFrequency.arg(1), 10) << "Y|0|5:180";
        // line numbers are those of a text editor, whatever the line ends
        QTest::newRow("LF: empty line counted") << "A\t1\n\nC\tzz" << false << badFrequency.arg(3) << "A|0|1:180";
        QTest::newRow("LF: leading empty lines counted") << "\n\n\t\nC\tzz" << false << badFrequency.arg(4) << "";
        QTest::newRow("CR LF: blank line counted") << "A\t1\r\n\r\nC\tzz\r\n" << false << badFrequency.arg(3) << "A|0|1:180";
        QTest::newRow("CR LF entries") << "A\t1:60\r\nB::D\t2\r\n" << true << "" << "A|0|1:60\nB|4|2:180";
        // Semicolons are taken out of names, so "A;B" becomes "AB".
        QTest::newRow("semicolons removed") << "A;B\t1" << true << "" << "AB|0|1:180";
        // A 60-character name keeps its first 50 characters.
        QTest::newRow("name cut to 50")
            << repeated(QStringLiteral("0123456789"), 6) + "\t1" << true << ""
            << repeated(QStringLiteral("0123456789"), 5) + "|0|1:180";
        // A second line with the same name replaces the first program.
        QTest::newRow("later line wins") << "A\t1\nA\t2" << true << "" << "A|0|2:180";
        // Leading TABs are skipped, so the first non-empty field becomes the name even when it
        // looks like an entry.
        QTest::newRow("leading TAB") << "\t100:180\t200:180" << true << "" << "100:180|0|200:180";
        QTest::newRow("TABs only, skipped and counted") << "\t\t\nX\tbad" << false << badFrequency.arg(2) << "";
        QTest::newRow("CR LF and LF mixed") << "A\t1\r\n\n\r\nC\tzz" << false << badFrequency.arg(4) << "A|0|1:180";
        // Runs of TABs and surrounding spaces are trimmed; "Md" gives 2 + 4 = 6, and exponent
        // notation is accepted.
        QTest::newRow("TAB runs and spaces") << "  Beta ::Md  \t\t 1.5e+06:60 \t\t" << true << "" << "Beta|6|1500000:60";
        // Only the piece after the first "::" is read for options, so "b" gives 1 and "m" is
        // ignored.
        QTest::newRow("option pieces after the second ignored") << "N::b::m\t1" << true << "" << "N|1|1:180";
        QTest::newRow("unknown option letters ignored") << "N::xyzD\t1" << true << "" << "N|4|1:180";
        // A name can be empty when the line starts with "::".
        QTest::newRow("empty name kept") << "::B\t5" << true << "" << "|1|5:180";
        // A name with no entries, even one followed by a TAB, produces no program.
        QTest::newRow("name only, dropped") << "Lonely\r\nAlso\t\r\n" << true << "" << "";
        QTest::newRow("negative duration as written") << "N\t10:-5" << true << "" << "N|0|10:-5";
        // A second colon makes the duration invalid and, with no other entry, leaves no program.
        QTest::newRow("duration with a second colon") << "N\t10:60:5" << false << badDuration.arg(1) << "";
        // When both halves are bad, only the duration message appears.
        QTest::newRow("bad duration wins over bad frequency") << "N\tx:y" << false << badDuration.arg(1) << "";
        QTest::newRow("empty duration") << "N\t10:" << false << badDuration.arg(1) << "";
        // Infinity and not-a-number are refused, each with its own message, while the 3 after them
        // is kept.
        QTest::newRow("infinite and not-a-number") << "N\tinf\tnan:60\t3" << false
            << badFrequency.arg(1) + badFrequency.arg(1) << "N|0|3:180";
        // Digit grouping and hexadecimal are not numbers here, so both entries are refused.
        QTest::newRow("grouping and hex refused") << "N\t1,000\t0x10" << false
            << badFrequency.arg(1) + badFrequency.arg(1) << "";
        // The floor is 0.05 by magnitude: 0.05 is kept, -0.04 is dropped silently, and -0.05 is
        // kept as 0.05.
        QTest::newRow("0.05 kept, negative tiny dropped") << "N\t0.05\t-0.04\t-0.05:1" << true << "" << "N|0|0.050000000000000003:180,0.050000000000000003:1";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, errors);
        QFETCH(QString, programs);
        KAVDocument document;
        QString errorText;
        // The flag tells whether the text had no bad entry; programs that parsed are kept either
        // way.
        QCOMPARE(document.parseText(text, errorText), ok);
        QCOMPARE(errorText, errors);
        QCOMPARE(dump(document), programs);
    }

    // Messages already in the error text count towards the ten.
    void errorLimitCountsEarlierMessages()
    {
        KAVDocument document;
        // Nine lines are already present, so only one of the three new messages fits under the
        // limit of ten.
        QString errorText = repeated(QStringLiteral("earlier\n"), 9);
        QVERIFY(!document.parseText(QStringLiteral("X\tq\tq\tq"), errorText));
        QCOMPARE(errorText.count(QLatin1Char('\n')), 10);
        QVERIFY(errorText.endsWith(QStringLiteral("Invalid frequency entry [line 1].\n")));
    }

    // Parsing adds to what the document holds.
    void parseAddsPrograms()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Kept"), {{1, 1}}));
        QString errorText;
        // Parsing adds to the programs already held; it does not clear them first.
        QVERIFY(document.parseText(QStringLiteral("New\t2"), errorText));
        QCOMPARE(document.getProgramNames(), (QStringList{"Kept", "New"}));
    }

    void readFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        // The length of 20 is given explicitly because the literal holds a NUL: 3 bytes of byte
        // order mark, then 4, 6 and 3 bytes of lines, the NUL, and 3 more bytes.
        putFile(path, QByteArray("\xef\xbb\xbf" "A\t1\nB\xc3\xa9\t2\n" "C\t3\0D\t4", 20));
        KAVDocument document;
        QString errorText;
        QVERIFY2(document.readFile(path, errorText), qPrintable(errorText));
        // The byte order mark goes, UTF-8 is decoded, the text ends at the NUL.
        QCOMPARE(dump(document), QStringLiteral("A|0|1:180\nB\u00e9|0|2:180\nC|0|3:180"));

        errorText = QStringLiteral("old text");
        const QString missing = dir.filePath(QStringLiteral("missing.txt"));
        // A missing file replaces any earlier error text rather than appending to it, and the
        // document keeps its three programs.
        QVERIFY(!document.readFile(missing, errorText));
        QCOMPARE(errorText, QStringLiteral("Unable to open \"%1\".").arg(missing));
        QCOMPARE(document.getProgramCount(), 3);
    }

    // Frequencies in the text stream's 6-digit form where that is exact, else
    // in the shortest exact form; LF between lines, none at the end.
    void writeFileForm()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("b"), {{727.5, 60}, {1500000, 180}}));
        document.addProgram(simple(QStringLiteral("A"), {{7.83, 180}}, 5));
        document.addProgram(simple(QStringLiteral("C"), {{1234567.8, 2}, {0.05, 3}, {12.3456789, 4}}, 7));
        auto combination = std::make_shared<KAVCombinationProgram>(QStringLiteral("Mix"));
        combination->addMember(document.getProgram(QStringLiteral("A")));
        combination->addMember(document.getProgram(QStringLiteral("b")));
        document.addProgram(combination);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        QString errorText;
        QVERIFY2(document.writeFile(path, errorText), qPrintable(errorText));
        // Programs come out in name order, upper case first. Options 5 and 7 are written as "BD"
        // and "BMD", and a program with options 0 has no "::". 1500000 fits the 6-digit form
        // exactly as 1.5e+06, while 1234567.8 needs more digits and is written in the shortest
        // exact form.
        QCOMPARE(fileBytes(path), QByteArray("A::BD\t7.83:180\n"
                                             "C::BMD\t1234567.8:2\t0.05:3\t12.3456789:4\n"
                                             "Mix\t7.83:180\t727.5:60\t1.5e+06:180\n"
                                             "b\t727.5:60\t1.5e+06:180"));
        // A combination comes back as a simple program.
        KAVDocument reread;
        QVERIFY2(reread.readFile(path, errorText), qPrintable(errorText));
        QVERIFY(!reread.getProgram(QStringLiteral("Mix"))->isCombination());
        // The combination is written as its members' entries in member order, A's then b's, and
        // reads back as a plain program holding those entries.
        QCOMPARE(reread.getProgram(QStringLiteral("Mix"))->getEntries(), combination->getEntries());
    }

    // Every frequency survives a save and a reload exactly.
    void writeReadRoundTrip()
    {
        const KAVFrequencyEntries entries = {{0.05, 180}, {0.123456, 1}, {7.83, 60}, {727.5, 600},
                                             {123456, 120}, {1500000, 300}, {7530000, 5}, {999999, 0},
                                             {12345.67, 1}, {199999.99, 2}, {1234567, 3}, {0.1234567, 4},
                                             {4420000.5, 5}, {0.1 + 0.2, 6}, {4294967.295, 7}, {1e-300, 8},
                                             {1.7976931348623157e308, 9}};
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Exact"), entries, 3));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        QString errorText;
        QVERIFY2(document.writeFile(path, errorText), qPrintable(errorText));
        const QByteArray bytes = fileBytes(path);
        // These values need 7 or more significant digits, so they appear in the shortest exact
        // form, not the rounded 6-digit one.
        QVERIFY2(bytes.contains("\t12345.67:1\t199999.99:2\t1234567:3\t0.1234567:4\t"), bytes.constData());
        KAVDocument reread;
        // 1e-300 is below the reader's 0.05 and is dropped on reading, silently
        QVERIFY2(reread.readFile(path, errorText), qPrintable(errorText));
        KAVFrequencyEntries expected = entries;
        // Index 15 is the 1e-300 entry, which the reader drops below its 0.05 floor.
        expected.removeAt(15);
        QCOMPARE(reread.getProgram(QStringLiteral("Exact"))->getEntries(), expected);
        // The options survive as well: 3 is written as "BM" and read back as 3.
        QCOMPARE(reread.getProgram(QStringLiteral("Exact"))->getOptions(), 3);
    }

    // Files of another encoding or another kind: UTF-16 and UTF-8 are read by
    // their byte-order mark; a file that yields no program is refused with a
    // message, and a load leaves the document as it was.
    void readFileKinds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("programs"); // empty: refused
        QTest::addColumn<QString>("errors");

        const QString text = QStringLiteral("Alpha::B\t10:60\t7.83\r\nB\u00e9ta\t4420000\r\n");
        const QString read = QStringLiteral("Alpha|1|10:60,7.8300000000000001:180\nB\u00e9ta|0|4420000:180");
        // Builds UTF-16 bytes by hand: a two-byte order mark, then each code unit with its high
        // byte first for big-endian or last for little-endian.
        auto utf16 = [&text](bool bigEndian) {
            QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
            for (const QChar c : text) {
                const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
                bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
            }
            return bytes;
        };
        // The message for a file that yields no program; the path is filled in when the rows are
        // compared.
        const QString none = QStringLiteral("\"%1\" holds no programs in the frequency-table format.\n");
        QTest::newRow("UTF-16 LE with BOM") << utf16(false) << read << QString();
        QTest::newRow("UTF-16 BE with BOM") << utf16(true) << read << QString();
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf") + text.toUtf8() << read << QString();
        QTest::newRow("UTF-8") << text.toUtf8() << read << QString();
        QTest::newRow("empty") << QByteArray() << QString() << none;
        QTest::newRow("only line breaks") << QByteArray("\r\n\r\n\n") << QString() << none;
        // Separators other than TAB leave each whole line as a name with no entries, so nothing is
        // loaded.
        QTest::newRow("comma separated") << QByteArray("Alpha,10:60,20\nBeta,5\n") << QString() << none;
        QTest::newRow("space separated") << QByteArray("Alpha 10:60 20\nBeta 5\n") << QString() << none;
        QTest::newRow("semicolon separated") << QByteArray("Alpha;10;20\n") << QString() << none;
        QTest::newRow("no programs and a bad entry") << QByteArray("X\tq\n")
            << QString() << QStringLiteral("Invalid frequency entry [line 1].\n");
    }

    void readFileKinds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, programs);
        QFETCH(QString, errors);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        putFile(path, bytes);

        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Kept"), {{1, 1}}));
        QString errorText;
        // Passing true replaces the held programs when the load succeeds, so a successful row's
        // dump no longer holds Kept.
        const bool loaded = document.loadFile(path, true, errorText);
        QCOMPARE(loaded, !programs.isEmpty());
        QCOMPARE(errorText, errors.isEmpty() ? errors : errors.arg(path));
        // A refused load leaves only Kept, exactly as it was before.
        QCOMPARE(dump(document), loaded ? programs : QStringLiteral("Kept|0|1:1"));
    }

    // Names outside ASCII survive even where the local 8-bit encoding is not UTF-8.
    void writeIsUtf8WhateverTheLocale()
    {
        QTextCodec *pOld = QTextCodec::codecForLocale();
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        KAVDocument document;
        const QString name = QStringLiteral("\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148 \u03a9");
        document.addProgram(simple(name, {{10, 10}}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        QString errorText;
        const bool written = document.writeFile(path, errorText);
        // Restored before any check, so a failing QVERIFY cannot leave the Latin-1 codec in place
        // for later tests.
        QTextCodec::setCodecForLocale(pOld);
        QVERIFY2(written, qPrintable(errorText));
        // The bytes are UTF-8 whatever the locale codec, with no trailing line break.
        QCOMPARE(fileBytes(path), name.toUtf8() + "\t10:10");
        KAVDocument reread;
        QVERIFY2(reread.readFile(path, errorText), qPrintable(errorText));
        QCOMPARE(reread.getProgramNames(), QStringList{name});
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        KAVDocument document;
        // Two hundred entries of twelve bytes each make about 2400 bytes, well over the 100-byte
        // limit set below.
        document.addProgram(simple(QStringLiteral("A"), KAVFrequencyEntries(200, {12345.6, 180})));

        // A folder that does not exist.
        const QString nowhere = dir.filePath(QStringLiteral("no/such/out.txt"));
        QString errorText;
        QVERIFY(!document.writeFile(nowhere, errorText));
        QCOMPARE(errorText, QStringLiteral("Unable to open \"%1\".").arg(nowhere));

        // The disk fills up during the write: the old file stays, no temporary is left.
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        putFile(path, "Old\t1:1");
        {
            // The limit holds only inside this block, so reading the old file afterwards is not
            // affected.
            FileSizeLimit limit(100);
            QVERIFY(!document.writeFile(path, errorText));
        }
        QCOMPARE(errorText, QStringLiteral("Unable to write \"%1\".").arg(path));
        QCOMPARE(fileBytes(path), QByteArray("Old\t1:1"));
        // The only file left is the original; no temporary file remains beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
    }

    // Loading goes through a fresh document: a file with any bad entry changes nothing.
    void failedLoadLeavesDocument()
    {
        QTemporaryDir dir;
        const QString bad = dir.filePath(QStringLiteral("bad.txt"));
        putFile(bad, "New\t1\nB\t2:x");
        const QString good = dir.filePath(QStringLiteral("good.txt"));
        putFile(good, "B\t9\nNew\t1");

        KAVDocument document;
        document.addProgram(simple(QStringLiteral("A"), {{1, 1}}));
        document.addProgram(simple(QStringLiteral("B"), {{2, 2}}));
        const QString before = dump(document);
        QString errorText;
        QVERIFY(!document.loadFile(bad, true, errorText));
        QCOMPARE(errorText, QStringLiteral("Invalid duration entry [line 2].\n"));
        QVERIFY(!document.loadFile(bad, false, errorText));
        QVERIFY(!document.loadFile(dir.filePath(QStringLiteral("missing.txt")), true, errorText));
        // Neither failed load nor the missing file changed the document.
        QCOMPARE(dump(document), before);

        errorText.clear();
        // Merging keeps A, replaces B with the file's version and adds New.
        QVERIFY2(document.loadFile(good, false, errorText), qPrintable(errorText));
        QCOMPARE(dump(document), QStringLiteral("A|0|1:1\nB|0|9:180\nNew|0|1:180"));
        // Replacing drops A and keeps only what the file holds.
        QVERIFY2(document.loadFile(good, true, errorText), qPrintable(errorText));
        QCOMPARE(dump(document), QStringLiteral("B|0|9:180\nNew|0|1:180"));
    }

    // The built-in list has the form the program promises.
    void builtinListForm()
    {
        const QByteArray bytes = fileBytes(QStringLiteral(":programs.txt"));
        QCOMPARE(bytes.size(), 225769);
        // Every byte is above zero: there is no NUL, and where char is signed, no byte outside
        // 7-bit ASCII.
        QVERIFY(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0; }));
        QVERIFY(!bytes.endsWith('\n') && !bytes.endsWith('\r'));
        // Every LF and every CR belong to a CR LF pair.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        const QList<QByteArray> lines = bytes.split('\n');
        // With no break after the last line, splitting on LF gives one piece per line, 2220 in
        // all.
        QCOMPARE(lines.count(), 2220);

        QStringList names;
        int optionText = 0;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.trimmed().split('\t');
            // The name is taken up to its first colon, so option text after "::" is cut off before
            // names are compared.
            names << QString::fromLatin1(fields.first().split(':').first());
            optionText += fields.first().contains("::");
            for (int i = 1; i < fields.count(); ++i)
                QVERIFY2(fields.at(i).contains(':'), line.constData()); // explicit duration
        }
        QCOMPARE(optionText, 14);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        // The file must already be in the same sorted order that getProgramNames returns.
        QCOMPARE(names, sorted);

        KAVDocument document;
        QString errorText;
        QVERIFY2(document.readBuiltins(errorText), qPrintable(errorText));
        // Equal lists prove that no line was dropped or merged with another of the same name.
        QCOMPARE(document.getProgramNames(), names); // none lost, none merged
        QMap<qint32, int> optionCount;
        QMap<qint32, int> durationCount;
        int fewest = INT_MAX, most = 0, longestName = 0;
        double lowest = 1e300, highest = 0;
        for (const KAVProgramPtr &program : document.getPrograms()) {
            const KAVFrequencyEntries entries = program->getEntries();
            fewest = qMin(fewest, entries.count());
            most = qMax(most, entries.count());
            longestName = qMax(longestName, program->getName().size());
            ++optionCount[program->getOptions()];
            for (const KAVFrequencyEntry &e : entries) {
                ++durationCount[e.duration];
                lowest = qMin(lowest, e.frequency);
                highest = qMax(highest, e.frequency);
            }
        }
        QCOMPARE(fewest, 1);
        QCOMPARE(most, 66);
        QCOMPARE(longestName, 49);
        QCOMPARE(lowest, 0.05);
        QVERIFY2(highest > 7.5e6 && highest < 7.56e6, qPrintable(QString::number(highest)));
        QCOMPARE(optionCount.value(7), 13);
        QCOMPARE(optionCount.value(6), 1);
        // Fourteen lines carry option text, 13 with options 7 and 1 with 6; the remaining programs
        // have none.
        QCOMPARE(optionCount.value(0), 2220 - 14);
        QCOMPARE(durationCount.keys(), (QList<qint32>{60, 120, 180, 300, 600}));
        int total = 0;
        for (int n : durationCount)
            total += n;
        // Duration 180 accounts for more than half of all entries.
        QVERIFY(durationCount.value(180) * 2 > total);
    }

    // The committed list is what its generator makes.
    void builtinListGenerated()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // The check is skipped where the interpreter is not installed.
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        const QString source = qEnvironmentVariable("ZOLT_SOURCE_DIR");
        QProcess generator;
        generator.start(python, {source + QStringLiteral("/tools/gen_programs.py"), QStringLiteral("--check")});
        // Waits up to 60 seconds for the generator to finish.
        QVERIFY(generator.waitForFinished(60000));
        QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
        // The source copy must equal the compiled-in resource, so a stale embedded list fails
        // here.
        QCOMPARE(fileBytes(source + QStringLiteral("/app/resources/programs.txt")), fileBytes(QStringLiteral(":programs.txt")));
    }

    void builtinListRoundTrip()
    {
        KAVDocument document;
        QString errorText;
        QVERIFY2(document.loadBuiltins(errorText), qPrintable(errorText));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("all.txt"));
        QVERIFY2(document.writeFile(path, errorText), qPrintable(errorText));
        KAVDocument reread;
        QVERIFY2(reread.readFile(path, errorText), qPrintable(errorText));
        // Writing all built-in programs and reading them back must give identical dumps, down to
        // the last bit of every frequency.
        QCOMPARE(dump(reread), dump(document));
        QCOMPARE(reread.getProgramCount(), 2220);
    }
};

QTEST_MAIN(tst_Document)
#include "tst_document.moc"
