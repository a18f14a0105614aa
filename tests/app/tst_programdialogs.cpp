/*
 * Qt Test cases for the program editing dialogs, their table delegates, the program name validator
 * and the create-program dialog. The helpers in the anonymous namespace build frequency-table
 * programs and read dialog tables back as text. Most tests follow one order: build a KAVDocument,
 * open a dialog on a program, edit its widgets, then call onCreateClicked while a ModalScript is
 * alive. The test then reads the message boxes the script collected, the dialog result and whether
 * the program was changed. AssertRecorder captures assertion reports, so a test can check that a
 * wrong call asserts without the run stopping.
 */
#include "AssertRecorder.h"
#include "KAVCombinationProgram.h"
#include "KAVCombinationProgramDialog.h"
#include "KAVDocument.h"
#include "KAVFrequencyDelegate.h"
#include "KAVProgramCreateDialog.h"
#include "KAVProgramDelegate.h"
#include "KAVProgramNameValidator.h"
#include "KAVSimpleProgram.h"
#include "KAVSimpleProgramDialog.h"
#include "KAVSpinBoxDelegate.h"
#include "KAVTableTab.h"
#include "ModalScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

namespace {

using Durations = QList<int>;

// Turns each duration in seconds into one entry, with every entry at the same frequency, so a test
// can set a program's total duration and entry count directly.
std::shared_ptr<KAVSimpleProgram> makeSimple(const QString &name, const Durations &durations, double frequency = 100.0)
{
    auto pProgram = std::make_shared<KAVSimpleProgram>(name);
    for (int duration : durations)
        pProgram->addEntry(KAVFrequencyEntry{frequency, duration});
    return pProgram;
}

// Builds count copies of duration; for example, repeat(5, 6000) gives five 6000-second entries,
// 30000 s in all.
Durations repeat(int count, int duration)
{
    Durations durations;
    for (int i = 0; i < count; ++i)
        durations << duration;
    return durations;
}

// A new editor of this kind writes only on accept; the entries as (Hz, s).
QList<QPair<double, int>> entriesOf(const KAVIProgram &program)
{
    QList<QPair<double, int>> list;
    for (const KAVFrequencyEntry &entry : program.getEntries())
        list.append({entry.frequency, entry.duration});
    return list;
}

// Reads the text of every row in one column; each cell in that column must hold an item, since
// item() is dereferenced without a check.
QStringList columnTexts(const QTableWidget *pTable, int column)
{
    QStringList texts;
    for (int row = 0; row < pTable->rowCount(); ++row)
        texts << pTable->item(row, column)->text();
    return texts;
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows that the slot of the
// same name fetches with QFETCH.
class tst_ProgramDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Gives the application a fixed organization and application name before any test runs.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
    }

    void simpleDialogShowsTheProgram()
    {
        KAVDocument document;
        auto pProgram = makeSimple(QStringLiteral("Relax"), {59, 3600});
        pProgram->setOptions(KAVIProgram::OptionBipolar | KAVIProgram::OptionDwell);
        // NewProgram mode sets the window title and the "Create" label on the confirm button that
        // are checked below.
        KAVSimpleProgramDialog dialog(nullptr, &document, pProgram, KAVSimpleProgramDialog::NewProgram);

        QCOMPARE(dialog.windowTitle(), QStringLiteral("Define frequency table"));
        QCOMPARE(dialog.getConfirmButton()->text(), QStringLiteral("Create"));
        QCOMPARE(dialog.getNameEdit()->text(), QStringLiteral("Relax"));
        QVERIFY(dialog.getBipolarCheck()->isChecked());
        QVERIFY(!dialog.getModulationCheck()->isChecked());
        QVERIFY(dialog.getDwellCheck()->isChecked());
        // One entry becomes one table row, and the count spin is capped at 100 rows.
        QCOMPARE(dialog.getCountSpin()->value(), 2);
        QCOMPARE(dialog.getCountSpin()->maximum(), 100);
        QTableWidget *pTable = dialog.getTable();
        QCOMPARE(pTable->horizontalHeaderItem(0)->text(), QStringLiteral("Frequency [Hz]"));
        QCOMPARE(columnTexts(pTable, 0), (QStringList{"100.00", "100.00"}));
        // Durations are split into minutes and seconds: 59 s becomes 0 min 59 s and 3600 s becomes
        // 60 min 0 s. The seconds delegate is therefore capped at 59.
        QCOMPARE(columnTexts(pTable, 1), (QStringList{"0", "60"}));
        QCOMPARE(columnTexts(pTable, 2), (QStringList{"59", "0"}));
        QVERIFY(qobject_cast<KAVFrequencyDelegate *>(pTable->itemDelegateForColumn(0)));
        auto *pSeconds = qobject_cast<KAVSpinBoxDelegate *>(pTable->itemDelegateForColumn(2));
        QVERIFY(pSeconds);
        QCOMPARE(pSeconds->getMaximum(), 59);
    }

    // Changing the count spin resizes the table at once, without waiting for confirmation, and
    // leaves the rows it keeps untouched.
    void frequencyCountAddsAndRemovesRows()
    {
        KAVDocument document;
        auto pProgram = makeSimple(QStringLiteral("P"), {10}, 42.5);
        KAVSimpleProgramDialog dialog(nullptr, &document, pProgram, KAVSimpleProgramDialog::NewProgram);
        QCOMPARE(dialog.getTable()->rowCount(), 1); // opening adds nothing

        // Growing from one row to three appends rows at 100.00 Hz and 3 min 0 s, while the
        // existing 42.50 Hz row keeps its values.
        dialog.getCountSpin()->setValue(3);
        QTableWidget *pTable = dialog.getTable();
        QCOMPARE(columnTexts(pTable, 0), (QStringList{"42.50", "100.00", "100.00"}));
        QCOMPARE(columnTexts(pTable, 1), (QStringList{"0", "3", "3"}));
        QCOMPARE(columnTexts(pTable, 2), (QStringList{"10", "0", "0"}));

        // An edit to row 1 must survive when the count drops back to 2, which shows that shrinking
        // removes rows only from the end.
        pTable->item(1, 0)->setText(QStringLiteral("7.00"));
        dialog.getCountSpin()->setValue(2);
        QCOMPARE(columnTexts(pTable, 0), (QStringList{"42.50", "7.00"}));
    }

    // Each row is the total duration of the table; the limit is 9 hours, which is 32400 s.
    void simpleDurationLimit_data()
    {
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<bool>("accepted");
        // 5 × 6000 + 2400 = 32400 s, exactly the limit; the next row adds one second to the last
        // entry, giving 32401 s.
        QTest::newRow("exactly 9 hours") << (repeat(5, 6000) << 2400) << true;
        QTest::newRow("one second more") << (repeat(5, 6000) << 2401) << false;
    }

    // The check happens on confirm: a table that is too long shows one error box and leaves the
    // program's name and entries as they were.
    void simpleDurationLimit()
    {
        QFETCH(Durations, durations);
        QFETCH(bool, accepted);
        KAVDocument document;
        auto pProgram = makeSimple(QStringLiteral("Before"), {60});
        KAVSimpleProgramDialog dialog(nullptr, &document, pProgram, KAVSimpleProgramDialog::NewProgram);
        dialog.getCountSpin()->setValue(durations.count());
        for (int row = 0; row < durations.count(); ++row) {
            // The dialog stores minutes and seconds separately, so 6000 s is written as 100 min 0
            // s and 2401 s as 40 min 1 s.
            dialog.getTable()->item(row, 1)->setData(Qt::EditRole, durations.at(row) / 60);
            dialog.getTable()->item(row, 2)->setData(Qt::EditRole, durations.at(row) % 60);
        }
        dialog.getNameEdit()->setText(QStringLiteral("After"));
        dialog.getModulationCheck()->setChecked(true);

        // Declared just before confirming, so that only boxes raised by onCreateClicked are
        // collected.
        ModalScript script;
        dialog.onCreateClicked();

        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // The options follow the checkboxes even when the duration check fails, so the program
        // ends up with modulation as its only option in both rows.
        QCOMPARE(pProgram->getOptions(), qint32(KAVIProgram::OptionModulation)); // kept either way
        if (accepted) {
            QVERIFY(script.boxes().isEmpty());
            QCOMPARE(pProgram->getName(), QStringLiteral("After"));
            QCOMPARE(pProgram->getDuration(), 32400);
            return;
        }
        // On rejection the name and the single 60-second entry are still the originals, while the
        // dialog keeps what the user typed so it can be corrected.
        QCOMPARE(script.boxes().count(), 1);
        QCOMPARE(script.boxes().first().title, QStringLiteral("Program duration error"));
        QCOMPARE(script.boxes().first().text,
                 QStringLiteral("The program duration is longer than 9 hours.\nPlease, reduce the duration."));
        QCOMPARE(pProgram->getName(), QStringLiteral("Before"));
        QCOMPARE(entriesOf(*pProgram), (QList<QPair<double, int>>{{100.0, 60}}));
        QCOMPARE(dialog.getNameEdit()->text(), QStringLiteral("After")); // the input stays
    }

    // A row with an empty title expects the name to be accepted; otherwise it gives the expected
    // box title and text.
    void nameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title"); // empty: accepted
        QTest::addColumn<QString>("text");
        // A name made only of spaces is accepted as it stands, but an empty name is refused.
        QTest::newRow("spaces only") << "   " << QString() << QString();
        QTest::newRow("empty") << "" << "No name" << "No program was specified.\nPlease, specify a program name.";
        QTest::newRow("duplicate") << "Taken" << "Duplicate name"
                                   << "The program \"Taken\" already exists.\nPlease, use a different name.";
        // The duplicate check is case-sensitive: "taken" does not clash with the existing "Taken".
        QTest::newRow("other case") << "taken" << QString() << QString();
    }

    // Every name row is run through both dialog kinds, because both must apply the same name rules
    // against the document's program list.
    void nameChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // A new document and program are built for each dialog kind, so the first pass cannot
        // leave "Taken" or a renamed program behind for the second.
        for (bool combination : {false, true}) {
            KAVDocument document;
            document.addProgram(makeSimple(QStringLiteral("Taken"), {60}));
            std::shared_ptr<KAVIProgram> pProgram;
            std::unique_ptr<QDialog> pDialog;
            if (combination) {
                auto pCombination = std::make_shared<KAVCombinationProgram>(QStringLiteral("Old"));
                pDialog = std::make_unique<KAVCombinationProgramDialog>(nullptr, &document, pCombination, 0);
                static_cast<KAVCombinationProgramDialog *>(pDialog.get())->getNameEdit()->setText(name);
                pProgram = pCombination;
            } else {
                auto pSimple = makeSimple(QStringLiteral("Old"), {60});
                pDialog = std::make_unique<KAVSimpleProgramDialog>(nullptr, &document, pSimple, 0);
                static_cast<KAVSimpleProgramDialog *>(pDialog.get())->getNameEdit()->setText(name);
                pProgram = pSimple;
            }

            ModalScript script;
            // Called through the meta-object so that one call serves both dialog types behind the
            // QDialog pointer; onCreateClicked must therefore be a slot or invokable in each.
            QMetaObject::invokeMethod(pDialog.get(), "onCreateClicked");
            if (title.isEmpty()) {
                QVERIFY(script.boxes().isEmpty());
                QCOMPARE(pDialog->result(), int(QDialog::Accepted));
                QCOMPARE(pProgram->getName(), name);
            } else {
                QCOMPARE(script.boxes().count(), 1);
                QCOMPARE(script.boxes().first().title, title);
                QCOMPARE(script.boxes().first().text, text);
                QCOMPARE(pDialog->result(), int(QDialog::Rejected));
                QCOMPARE(pProgram->getName(), QStringLiteral("Old"));
            }
        }
    }

    // The limits are counted over the member programs' entries combined: at most 100 entries and
    // at most 9 hours in total.
    void combinationLimits_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("title"); // empty: accepted
        // "Fifty" holds 50 one-second entries, so two of them make exactly 100 entries and a third
        // member, "One", makes 101.
        QTest::newRow("100 entries") << QStringList{"Fifty", "Fifty"} << QString();
        QTest::newRow("101 entries") << QStringList{"Fifty", "Fifty", "One"} << "Program entry count error";
        // 16000 + 16000 + 400 = 32400 s is accepted; adding "One" gives 32401 s, one second over.
        QTest::newRow("9 hours") << QStringList{"Long", "Long", "Rest"} << QString();
        QTest::newRow("one second more") << QStringList{"Long", "Long", "Rest", "One"} << "Program duration error";
        // An empty member name and a name absent from the document are both refused as unknown,
        // even though "Gone" is the member the program already has.
        QTest::newRow("row naming no program") << QStringList{"One", ""} << "Unknown program";
        QTest::newRow("program not in the document") << QStringList{"Gone"} << "Unknown program";
    }

    // Opened on an existing combination whose only member, "Gone", is not in the document; a
    // rejected confirm must leave exactly that member list.
    void combinationLimits()
    {
        QFETCH(QStringList, members);
        QFETCH(QString, title);
        KAVDocument document;
        // The member programs whose entry counts and durations feed the limit rows.
        document.addProgram(makeSimple(QStringLiteral("Fifty"), repeat(50, 1)));
        document.addProgram(makeSimple(QStringLiteral("One"), {1}));
        document.addProgram(makeSimple(QStringLiteral("Long"), {16000}));
        document.addProgram(makeSimple(QStringLiteral("Rest"), {400}));
        auto pOriginal = makeSimple(QStringLiteral("Gone"), {5});
        auto pProgram = std::make_shared<KAVCombinationProgram>(QStringLiteral("Before"));
        pProgram->addMember(pOriginal);

        KAVCombinationProgramDialog dialog(nullptr, &document, pProgram, KAVCombinationProgramDialog::ExistingProgram);
        QCOMPARE(dialog.getConfirmButton()->text(), QStringLiteral("Ok"));
        dialog.getNameEdit()->setText(QStringLiteral("After"));
        // Rows are sized first and then named, because the count spin creates the rows the loop
        // writes into.
        dialog.getCountSpin()->setValue(members.count());
        for (int row = 0; row < members.count(); ++row)
            dialog.getTable()->item(row, 0)->setText(members.at(row));

        ModalScript script;
        dialog.onCreateClicked();
        if (title.isEmpty()) {
            QVERIFY(script.boxes().isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(pProgram->getName(), QStringLiteral("After"));
            QCOMPARE(pProgram->getMembers().count(), members.count());
            // Members are the document's programs, shared rather than copied.
            QCOMPARE(pProgram->getMembers().first(), document.getProgram(members.first()));
            return;
        }
        QCOMPARE(script.boxes().count(), 1);
        QCOMPARE(script.boxes().first().title, title);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(pProgram->getName(), QStringLiteral("Before"));
        // The comparison is between shared pointers, so after a rejection the very same "Gone"
        // object must still be the only member.
        QCOMPARE(pProgram->getMembers(), QVector<KAVProgramPtr>{pOriginal});
    }

    // Only frequency tables can be members: the combination "A combined" is left out of the names
    // the dialog offers.
    void combinationOffersOnlyFrequencyTables()
    {
        KAVDocument document;
        document.addProgram(makeSimple(QStringLiteral("B"), {1}));
        document.addProgram(std::make_shared<KAVCombinationProgram>(QStringLiteral("A combined")));
        document.addProgram(makeSimple(QStringLiteral("C"), {1}));
        auto pProgram = std::make_shared<KAVCombinationProgram>(QStringLiteral("New"));
        KAVCombinationProgramDialog dialog(nullptr, &document, pProgram, KAVCombinationProgramDialog::NewProgram);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Define combination"));
        // The eligible names keep the simple programs only; the first of them becomes the default
        // for new rows.
        QCOMPARE(dialog.getEligibleNames(), (QStringList{"B", "C"}));
        QCOMPARE(dialog.getDefaultName(), QStringLiteral("B"));

        dialog.getCountSpin()->setValue(2);
        // New rows start with the default name, and the column's delegate offers the same eligible
        // list in a combo box.
        QCOMPARE(columnTexts(dialog.getTable(), 0), (QStringList{"B", "B"}));
        auto *pDelegate = qobject_cast<KAVProgramDelegate *>(dialog.getTable()->itemDelegateForColumn(0));
        QVERIFY(pDelegate);
        // The editor is created without a parent, so the unique_ptr owns and deletes it.
        std::unique_ptr<QWidget> pEditor(pDelegate->createEditor(nullptr, {}, {}));
        auto *pCombo = qobject_cast<QComboBox *>(pEditor.get());
        QCOMPARE(pCombo->count(), 2);
        QCOMPARE(pCombo->itemText(1), QStringLiteral("C"));
    }

    // With no frequency table in the document, the spin shows 1 but no row is created, and
    // confirming still accepts an empty combination of duration 0.
    void newCombinationWithoutFrequencyTables()
    {
        KAVDocument document;
        auto pProgram = std::make_shared<KAVCombinationProgram>(QStringLiteral("My program"));
        KAVCombinationProgramDialog dialog(nullptr, &document, pProgram, KAVCombinationProgramDialog::NewProgram);
        QCOMPARE(dialog.getCountSpin()->value(), 1);
        QCOMPARE(dialog.getTable()->rowCount(), 0);

        ModalScript script;
        dialog.onCreateClicked();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(pProgram->getEntries().isEmpty());
        QCOMPARE(pProgram->getDuration(), 0);
    }

    // Confirming unchanged keeps every frequency exactly as the program had it.
    void existingProgramKeepsFrequencies()
    {
        // 123.456 has more decimals than the two-decimal cell format, so this checks that the cell
        // text and the confirm together do not round it.
        KAVDocument document;
        auto pProgram = makeSimple(QStringLiteral("Fine"), {30}, 123.456);
        pProgram->addEntry(KAVFrequencyEntry{0.004, 5});
        pProgram->setOptions(KAVIProgram::OptionBipolar);
        const KAVProgramPtr pAsProgram = pProgram;
        // createDialog picks the dialog type from the program's own kind and opens it on an
        // existing program, hence the "Ok" label.
        std::unique_ptr<QDialog> pDialog = pAsProgram->createDialog(nullptr, &document, pAsProgram);
        auto *pEditor = qobject_cast<KAVSimpleProgramDialog *>(pDialog.get());
        QVERIFY(pEditor);
        QCOMPARE(pEditor->getConfirmButton()->text(), QStringLiteral("Ok"));

        pEditor->onCreateClicked();
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));
        QCOMPARE(entriesOf(*pProgram), (QList<QPair<double, int>>{{123.456, 30}, {0.004, 5}}));
        QCOMPARE(pProgram->getOptions(), qint32(KAVIProgram::OptionBipolar));
    }

    // createDialog must be given a program of its own kind; on a mismatch it asserts and returns
    // null. The dialogs also assert on a mode outside their range.
    void createDialogChecksTheKind()
    {
        KAVDocument document;
        const KAVProgramPtr pSimple = makeSimple(QStringLiteral("S"), {1});
        const KAVProgramPtr pCombination = std::make_shared<KAVCombinationProgram>(QStringLiteral("C"));
        std::unique_ptr<QDialog> pDialog = pCombination->createDialog(nullptr, &document, pCombination);
        QVERIFY(qobject_cast<KAVCombinationProgramDialog *>(pDialog.get()));

        AssertRecorder rec;
        // The recorded expression, file and line identify the assert that fired, so moving that
        // check in its source changes what these comparisons expect.
        QVERIFY(!pSimple->createDialog(nullptr, &document, pCombination));
        QCOMPARE(rec.last().expression, QStringLiteral("pSimpleProgram"));
        QCOMPARE(rec.last().source, QStringLiteral("src\\KAVSimpleProgram"));
        QCOMPARE(rec.last().line, 95);
        QVERIFY(!pCombination->createDialog(nullptr, &document, pSimple));
        QCOMPARE(rec.last().expression, QStringLiteral("pCombinationProgram"));
        QCOMPARE(rec.last().source, QStringLiteral("src\\KAVCombinationProgram"));
        QCOMPARE(rec.last().line, 101);

        // After the clear, exactly one assert is expected from each bad mode, 2 for the simple
        // dialog and -1 for the combination dialog, giving a count of 2.
        rec.clear();
        KAVSimpleProgramDialog badSimple(nullptr, &document, std::static_pointer_cast<KAVSimpleProgram>(pSimple), 2);
        QCOMPARE(rec.last().source, QStringLiteral("src\\KAVSimpleProgramDialog"));
        QCOMPARE(rec.last().line, 186);
        KAVCombinationProgramDialog badCombination(nullptr, &document,
                                                   std::static_pointer_cast<KAVCombinationProgram>(pCombination), -1);
        QCOMPARE(rec.last().source, QStringLiteral("src\\KAVCombinationProgramDialog"));
        QCOMPARE(rec.last().line, 134);
        QCOMPARE(rec.count(), 2);
    }

    // A typed value is clamped to what the units' tables hold and rounded to
    // their millihertz; a cell left as it was keeps its exact value.
    void frequencyDelegateClamps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The stored text equals what the editor was given, so it is kept as it was even though
        // 7530000.25 is above the top of the range.
        QTest::newRow("unchanged, above the range") << "7530000.25" << "7530000.25";
        // Anything above the top is clamped to 4294967.295 Hz, which is 4294967295 mHz.
        QTest::newRow("above") << "5000000" << "4294967.295";
        QTest::newRow("top") << "4294967.295" << "4294967.295";
        QTest::newRow("above the old limit") << "300000" << "300000.00";
        // Zero, negative input and text that is not a number all end up at the 0.001 Hz bottom.
        QTest::newRow("zero") << "0" << "0.001";
        QTest::newRow("bottom") << "0.001" << "0.001";
        QTest::newRow("millihertz") << "0.004" << "0.004";
        // Rounding is to whole millihertz: 12.3456 becomes 12.346. A value with two decimals or
        // fewer is written back in the two-decimal cell format, as "300000.00" shows.
        QTest::newRow("rounded") << "12.3456" << "12.346";
        QTest::newRow("not a number") << "abc" << "0.001";
        QTest::newRow("negative") << "-5" << "0.001";
    }

    // The model starts at 7530000.25 Hz, which is out of range, so the "unchanged" row can prove
    // that a value the user did not edit is left alone.
    void frequencyDelegateClamps()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QStringLiteral("7530000.25"));
        KAVFrequencyDelegate delegate;
        // A frameless QLineEdit that fills the cell; it is created without a parent and owned by
        // pEditor.
        std::unique_ptr<QWidget> pEditor(delegate.createEditor(nullptr, {}, model.index(0, 0)));
        auto *pEdit = qobject_cast<QLineEdit *>(pEditor.get());
        QVERIFY(pEdit);
        QVERIFY(!pEdit->hasFrame());
        delegate.setEditorData(pEdit, model.index(0, 0));
        QCOMPARE(pEdit->text(), QStringLiteral("7530000.25"));
        // the text it was given passes the validator, so Enter is never refused
        QVERIFY(pEdit->hasAcceptableInput());

        // Setting the text directly skips the validator, so setModelData itself has to clamp and
        // parse whatever arrives.
        pEdit->setText(typed);
        delegate.setModelData(pEdit, &model, model.index(0, 0));
        QCOMPARE(model.data(model.index(0, 0)).toString(), stored);
    }

    // The cell text uses two decimals when they are enough and more digits only when they are
    // needed to read back the same double.
    void frequencyCellText_data()
    {
        QTest::addColumn<double>("frequency");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 100.0 << "100.00";
        QTest::newRow("one decimal") << 42.5 << "42.50";
        QTest::newRow("two decimals") << 12345.67 << "12345.67";
        QTest::newRow("millihertz") << 0.004 << "0.004";
        QTest::newRow("megahertz") << 4420000.0 << "4420000.00";
        // 0.1 + 0.2 is not exactly 0.3 as a double, so seventeen significant digits are needed for
        // the text to read back to the same value.
        QTest::newRow("many decimals") << 0.1 + 0.2 << "0.30000000000000004";
    }

    // The cell text reads back to exactly the frequency.
    void frequencyCellText()
    {
        QFETCH(double, frequency);
        QFETCH(QString, text);
        // The second check proves the text reads back exactly to the frequency, which is why the
        // "many decimals" row cannot be shortened.
        QCOMPARE(KAVFrequencyDelegate::toText(frequency), text);
        QCOMPARE(text.toDouble(), frequency);
    }

    // Covers the minutes and seconds spin delegate and the program-name combo delegate on their
    // own, using a plain model.
    void spinAndProgramDelegates()
    {
        QStandardItemModel model(2, 1);
        model.setData(model.index(0, 0), 5);
        KAVSpinBoxDelegate spinDelegate(0, 59);
        std::unique_ptr<QWidget> pSpinEditor(spinDelegate.createEditor(nullptr, {}, model.index(0, 0)));
        auto *pSpin = qobject_cast<QSpinBox *>(pSpinEditor.get());
        QVERIFY(pSpin);
        QCOMPARE(pSpin->maximum(), 59);
        spinDelegate.setEditorData(pSpin, model.index(0, 0));
        QCOMPARE(pSpin->value(), 5);
        // Typed but not yet interpreted: the delegate interprets it first.
        pSpin->selectAll();
        // Typed keys change only the spin box text, and its value is still 5 until the text is
        // interpreted.
        QTest::keyClicks(pSpin, QStringLiteral("42"));
        // Storing 42 shows that setModelData reads the typed text rather than the stale value.
        spinDelegate.setModelData(pSpin, &model, model.index(0, 0));
        QCOMPARE(model.data(model.index(0, 0)), QVariant(42));

        KAVProgramDelegate programDelegate({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        std::unique_ptr<QWidget> pComboEditor(programDelegate.createEditor(nullptr, {}, model.index(1, 0)));
        auto *pCombo = qobject_cast<QComboBox *>(pComboEditor.get());
        model.setData(model.index(1, 0), QStringLiteral("Beta"));
        programDelegate.setEditorData(pCombo, model.index(1, 0));
        QCOMPARE(pCombo->currentIndex(), 1);
        // The combo match is case-sensitive: "beta" matches no entry, so the combo is left with no
        // selection (-1) rather than a guess.
        model.setData(model.index(1, 0), QStringLiteral("beta"));
        programDelegate.setEditorData(pCombo, model.index(1, 0));
        QCOMPARE(pCombo->currentIndex(), -1);
        pCombo->setCurrentIndex(0);
        programDelegate.setModelData(pCombo, &model, model.index(1, 0));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Alpha"));
    }

    // A name is accepted when it has 1 to 45 characters drawn from ASCII letters, digits, spaces
    // and the signs in the "all signs" row.
    void nameValidator_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("state");
        QTest::newRow("plain") << "Headache 2" << int(QValidator::Acceptable);
        QTest::newRow("all signs") << "A@#&()[]-? b" << int(QValidator::Acceptable);
        QTest::newRow("spaces") << "   " << int(QValidator::Acceptable);
        QTest::newRow("45 characters") << QString(45, 'x') << int(QValidator::Acceptable);
        // Over the length limit, or containing a colon, a semicolon or a non-ASCII letter, the
        // name is Invalid, so the line edit refuses the keystroke.
        QTest::newRow("46 characters") << QString(46, 'x') << int(QValidator::Invalid);
        // Empty is Intermediate rather than Invalid, so the field can be cleared while typing; the
        // "No name" box on confirm catches it.
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        QTest::newRow("semicolon") << "a;b" << int(QValidator::Invalid);
        QTest::newRow("colon") << "a:b" << int(QValidator::Invalid);
        QTest::newRow("accent") << QStringLiteral("caf\u00e9") << int(QValidator::Invalid);
    }

    void nameValidator()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        KAVProgramNameValidator validator;
        // A broken pattern would turn every row into a failure, so its own error text is reported
        // first.
        QVERIFY2(validator.regularExpression().isValid(), qPrintable(validator.regularExpression().errorString()));
        int pos = 0;
        QCOMPARE(int(validator.validate(name, pos)), state);
    }

    // The type combo and the dialog's data are bound in both directions: a key press updates the
    // data, and setting the data moves the combo.
    void createDialogBindsTheType()
    {
        KAVProgramCreateDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create new program"));
        QComboBox *pCombo = dialog.getTypeCombo();
        QCOMPARE(pCombo->count(), 2);
        QCOMPARE(pCombo->itemText(1), QStringLiteral("Combine existing programs"));
        QCOMPARE(dialog.getData().getProgramType(), 0);
        QCOMPARE(pCombo->currentIndex(), 0);

        // A key press changes the combo as a user would, which is how the data change is
        // triggered.
        QTest::keyClick(pCombo, Qt::Key_Down);
        QCOMPARE(dialog.getData().getProgramType(), 1);
        // Writing through setValue must move the combo back to index 0, which shows the binding
        // also runs from data to widget.
        dialog.getData().setValue(KAVProgramCreateData::ProgramType, 0);
        QCOMPARE(pCombo->currentIndex(), 0);

        // A copy taken from getData keeps the current program type.
        const KAVProgramCreateData copy = dialog.getData();
        QCOMPARE(copy.getProgramType(), 0);
    }
};

// Builds the application object, runs every private slot as a test, and includes the moc output
// needed by Q_OBJECT in this source file.
QTEST_MAIN(tst_ProgramDialogs)
#include "tst_programdialogs.moc"
