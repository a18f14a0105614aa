#include "KAVCombinationProgram.h"
#include "KAVCombinationProgramDialog.h"
#include "KAVDocument.h"
#include "KAVProgramCreateDialog.h"
#include "KAVSimpleProgram.h"
#include "KAVSimpleProgramDialog.h"
#include "KAVTableTab.h"
#include "ModalScript.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

// The program editors as a person works them: with the keyboard, on programs
// of every size and on frequencies the editor's typing range does not cover.
namespace {

std::shared_ptr<KAVSimpleProgram> simpleOf(const QString &name, const KAVFrequencyEntries &entries)
{
    auto pProgram = std::make_shared<KAVSimpleProgram>(name);
    for (const KAVFrequencyEntry &entry : entries)
        pProgram->addEntry(entry);
    return pProgram;
}

// entries 1 Hz for 1 s, 2 Hz for 2 s, ...
KAVFrequencyEntries numbered(int count)
{
    KAVFrequencyEntries entries;
    for (int i = 1; i <= count; ++i)
        entries.append({double(i), i});
    return entries;
}

void showActive(QWidget &dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// Types into the spin box as a person does: select all, then the digits.
void typeInto(QSpinBox *pSpin, const QString &digits)
{
    pSpin->setFocus();
    QTest::keyClick(pSpin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pSpin, digits);
}

} // namespace

class tst_EditorKeys : public QObject
{
    Q_OBJECT

    KAVDocument m_document;

private slots:
    void initTestCase()
    {
        m_document.addProgram(simpleOf(QStringLiteral("Member"), {{10, 60}}));
    }

    void enterConfirmsEscapeCancels_data()
    {
        QTest::addColumn<bool>("combination");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        for (const bool combination : {false, true}) {
            const char *kind = combination ? "combination" : "simple";
            for (const int mode : {int(KAVProgramDialog::NewProgram), int(KAVProgramDialog::ExistingProgram)}) {
                const char *how = mode == KAVProgramDialog::NewProgram ? "new" : "existing";
                QTest::addRow("%s %s, Return", kind, how) << combination << mode << int(Qt::Key_Return) << true;
                QTest::addRow("%s %s, keypad Enter", kind, how) << combination << mode << int(Qt::Key_Enter) << true;
                QTest::addRow("%s %s, Escape", kind, how) << combination << mode << int(Qt::Key_Escape) << false;
            }
        }
    }

    // Typing a name and pressing Enter stores the program; Escape leaves it as it was.
    void enterConfirmsEscapeCancels()
    {
        QFETCH(bool, combination);
        QFETCH(int, mode);
        QFETCH(int, key);
        QFETCH(bool, accepted);

        KAVProgramPtr pProgram;
        std::unique_ptr<KAVProgramDialog> pDialog;
        if (combination) {
            auto pCombination = std::make_shared<KAVCombinationProgram>(QStringLiteral("Old"));
            pCombination->addMember(m_document.getProgram(QStringLiteral("Member")));
            pDialog = std::make_unique<KAVCombinationProgramDialog>(nullptr, &m_document, pCombination, mode);
            pProgram = pCombination;
        } else {
            auto pSimple = simpleOf(QStringLiteral("Old"), {{250, 30}});
            pDialog = std::make_unique<KAVSimpleProgramDialog>(nullptr, &m_document, pSimple, mode);
            pProgram = pSimple;
        }
        const KAVFrequencyEntries entries = pProgram->getEntries();
        showActive(*pDialog);
        QVERIFY(pDialog->getConfirmButton()->isDefault());

        pDialog->getNameEdit()->setFocus();
        pDialog->getNameEdit()->selectAll();
        QTest::keyClicks(pDialog->getNameEdit(), QStringLiteral("Alpha"));
        QTest::keyClick(pDialog->getNameEdit(), Qt::Key(key));

        QCOMPARE(pDialog->isVisible(), false);
        QCOMPARE(pDialog->result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(pProgram->getName(), accepted ? QStringLiteral("Alpha") : QStringLiteral("Old"));
        QCOMPARE(pProgram->getEntries(), entries);
    }

    // Enter goes through the same checks as the button: an empty name is
    // refused with a message and the dialog stays open.
    void enterChecksLikeTheButton()
    {
        auto pSimple = simpleOf(QStringLiteral("Old"), {{250, 30}});
        KAVSimpleProgramDialog dialog(nullptr, &m_document, pSimple, KAVProgramDialog::NewProgram);
        showActive(dialog);
        ModalScript script;
        dialog.getNameEdit()->setFocus();
        dialog.getNameEdit()->clear();
        QTest::keyClick(dialog.getNameEdit(), Qt::Key_Return);
        QTRY_COMPARE(script.boxes().count(), 1);
        QCOMPARE(script.boxes().first().title, QStringLiteral("No name"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(pSimple->getName(), QStringLiteral("Old"));

        // also from a table cell that is not being edited
        dialog.getNameEdit()->setText(QStringLiteral("Member"));
        dialog.getTable()->setFocus();
        QTest::keyClick(dialog.getTable(), Qt::Key_Return);
        QTRY_COMPARE(script.boxes().count(), 2);
        QCOMPARE(script.boxes().last().title, QStringLiteral("Duplicate name"));
        QVERIFY(dialog.isVisible());
    }

    // Typing "15" over a count of 12 keeps entries 1 to 12 and adds three
    // rows at the end once the typing is finished; a smaller count removes
    // rows from the end only.
    void typedCountKeepsEntries()
    {
        const KAVFrequencyEntries twelve = numbered(12);
        auto pSimple = simpleOf(QStringLiteral("Twelve"), twelve);
        KAVSimpleProgramDialog dialog(nullptr, &m_document, pSimple, KAVProgramDialog::ExistingProgram);
        showActive(dialog);

        typeInto(dialog.getCountSpin(), QStringLiteral("15"));
        QCOMPARE(dialog.getTable()->rowCount(), 12); // nothing happens while typing
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Tab);
        QCOMPARE(dialog.getTable()->rowCount(), 15);

        typeInto(dialog.getCountSpin(), QStringLiteral("14"));
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Return); // finishes the count, then confirms
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        KAVFrequencyEntries expected = twelve;
        expected << KAVFrequencyEntry{100.0, 180} << KAVFrequencyEntry{100.0, 180};
        QCOMPARE(pSimple->getEntries(), expected);
    }

    void typedMemberCountKeepsMembers()
    {
        auto pOther = simpleOf(QStringLiteral("Other"), {{20, 1}});
        KAVDocument document;
        document.addProgram(simpleOf(QStringLiteral("A first"), {{30, 1}}));
        document.addProgram(pOther);
        auto pCombination = std::make_shared<KAVCombinationProgram>(QStringLiteral("Mix"));
        for (int i = 0; i < 12; ++i)
            pCombination->addMember(pOther);
        KAVCombinationProgramDialog dialog(nullptr, &document, pCombination, KAVProgramDialog::ExistingProgram);
        showActive(dialog);

        typeInto(dialog.getCountSpin(), QStringLiteral("15"));
        QCOMPARE(dialog.getTable()->rowCount(), 12);
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QVector<KAVProgramPtr> members = pCombination->getMembers();
        QCOMPARE(members.count(), 15);
        QCOMPARE(members.mid(0, 12), QVector<KAVProgramPtr>(12, pOther));
        QCOMPARE(members.last(), document.getProgram(QStringLiteral("A first")));
    }

    // A program read from a file may be longer than the editor's 100 rows:
    // opening it shows every entry and one step down drops only the last.
    void longProgramKeepsEveryEntry()
    {
        const KAVFrequencyEntries entries = numbered(150);
        auto pSimple = simpleOf(QStringLiteral("Long"), entries);
        KAVSimpleProgramDialog dialog(nullptr, &m_document, pSimple, KAVProgramDialog::ExistingProgram);
        showActive(dialog);
        QCOMPARE(dialog.getTable()->rowCount(), 150);
        QCOMPARE(dialog.getCountSpin()->value(), 150);

        dialog.getCountSpin()->setFocus();
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Down);
        QCOMPARE(dialog.getTable()->rowCount(), 149);
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Up);
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Up);
        QCOMPARE(dialog.getTable()->rowCount(), 150); // no higher than the program was

        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Down);
        QTest::keyClick(dialog.getCountSpin(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(pSimple->getEntries(), entries.mid(0, 149));
    }

    // Opening and leaving a frequency cell changes nothing, whatever the
    // value; a typed value is stored as typed.
    void frequencyCellsKeepTheirValue()
    {
        const KAVFrequencyEntries entries = {{4420000.0, 180}, {0.004, 60}, {12345.67, 10}, {199999.99, 5}};
        auto pSimple = simpleOf(QStringLiteral("Wide"), entries);
        KAVSimpleProgramDialog dialog(nullptr, &m_document, pSimple, KAVProgramDialog::ExistingProgram);
        showActive(dialog);
        QTableWidget *pTable = dialog.getTable();
        QCOMPARE(pTable->item(0, 0)->text(), QStringLiteral("4420000.00"));
        QCOMPARE(pTable->item(1, 0)->text(), QStringLiteral("0.004"));

        // double-click the 4.42 MHz cell, then Enter
        pTable->setFocus();
        const QRect cell = pTable->visualItemRect(pTable->item(0, 0));
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(pTable->viewport(), Qt::LeftButton, {}, cell.center());
        auto *pEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(pEditor);
        QCOMPARE(pEditor->text(), QStringLiteral("4420000.00"));
        QTest::keyClick(pEditor, Qt::Key_Return);
        QTRY_VERIFY(!pTable->findChild<QLineEdit *>() || !pTable->findChild<QLineEdit *>()->isVisible());

        // F2 on each other cell, then Tab to the next column
        for (int row = 1; row < 4; ++row) {
            pTable->setCurrentCell(row, 0);
            pTable->setFocus();
            QTest::keyClick(pTable, Qt::Key_F2);
            pEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            QVERIFY(pEditor);
            QTest::keyClick(pEditor, Qt::Key_Tab);
        }
        QCOMPARE(pTable->item(1, 0)->text(), QStringLiteral("0.004"));

        // a typed value above the old 200 kHz limit
        pTable->setCurrentCell(3, 0);
        pTable->setFocus();
        QTest::keyClick(pTable, Qt::Key_F2);
        pEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(pEditor);
        pEditor->selectAll();
        QTest::keyClicks(pEditor, QStringLiteral("250000.5"));
        QTest::keyClick(pEditor, Qt::Key_Return);

        pTable->clearFocus();
        dialog.getNameEdit()->setFocus();
        QTest::keyClick(dialog.getNameEdit(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        KAVFrequencyEntries expected = entries;
        expected[3].frequency = 250000.5;
        QCOMPARE(pSimple->getEntries(), expected);
    }

    // The whole road through the tab: "Add", Enter in the type dialog, a
    // name and Enter in the editor.
    void addWithTheKeyboard()
    {
        KAVDocument document;
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        script.then([](QWidget *pModal) {
            QVERIFY(qobject_cast<KAVProgramCreateDialog *>(pModal));
            QTest::keyClick(pModal, Qt::Key_Return);
        });
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
            QVERIFY(pDialog);
            pDialog->getNameEdit()->selectAll();
            QTest::keyClicks(pDialog->getNameEdit(), QStringLiteral("Typed"));
            QTest::keyClick(pDialog->getNameEdit(), Qt::Key_Return);
        });
        tab.getAddButton()->click();
        QCOMPARE(script.pendingSteps(), 0);
        QCOMPARE(document.getProgramNames(), QStringList{"Typed"});
    }
};

QTEST_MAIN(tst_EditorKeys)
#include "tst_editorkeys.moc"
