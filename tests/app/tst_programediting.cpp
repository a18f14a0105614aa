/*
 * Exercises the program tab's add and edit flows: each test clicks the tab's Add or Edit button
 * while a ModalScript answers, in turn, every modal dialog the tab opens. Steps queued with then()
 * answer the modals in order, and pendingSteps() reaching zero shows that each expected dialog
 * appeared. Each test builds a KAVDocument, hands it to a KAVTableTab and then checks the
 * document's program names, the table rows and the selected row. The edit tests also check what a
 * cancel or a refused confirm leaves behind in the stored program.
 */
#include "KAVCombinationProgram.h"
#include "KAVCombinationProgramDialog.h"
#include "KAVDocument.h"
#include "KAVProgramCreateDialog.h"
#include "KAVSimpleProgram.h"
#include "KAVSimpleProgramDialog.h"
#include "KAVTableTab.h"
#include "ModalScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// Builds a one-entry frequency table at 250 Hz for the given seconds; 250 Hz differs from the
// editor's default entry of 100 Hz for 180 s, so stored and default entries can be told apart.
KAVProgramPtr makeSimple(const QString &name, int duration = 60)
{
    auto pProgram = std::make_shared<KAVSimpleProgram>(name);
    pProgram->addEntry(KAVFrequencyEntry{250.0, duration});
    return pProgram;
}

// Steps for the dialogs the tab opens.
ModalScript::Step chooseType(int type, bool accept = true)
{
    // Casts the modal to the create dialog; QVERIFY in the lambda returns from it on a wrong type
    // and fails the test. Index 0 leads to the frequency-table editor and index 1 to the
    // combination editor, as the tests below show.
    return [type, accept](QWidget *pModal) {
        auto *pDialog = qobject_cast<KAVProgramCreateDialog *>(pModal);
        QVERIFY(pDialog);
        pDialog->getTypeCombo()->setCurrentIndex(type);
        // With accept false the create dialog itself is rejected, so no editor opens and no
        // further step should run.
        accept ? pDialog->getCreateButton()->click() : pDialog->reject();
    };
}

ModalScript::Step cancel()
{
    // A plain static_cast to QDialog lets this step reject either editor type as well as the
    // create dialog.
    return [](QWidget *pModal) { static_cast<QDialog *>(pModal)->reject(); };
}

QString currentName(const KAVTableTab &tab)
{
    // A current row of -1 means nothing is selected; it yields an empty string instead of reading
    // item(-1, 0).
    const int row = tab.getCurrentRow();
    return row < 0 ? QString() : tab.getTable()->item(row, 0)->text();
}

} // namespace

class tst_ProgramEditing : public QObject
{
    Q_OBJECT

private slots:
    // Default-constructed QSettings objects locate their store from these two names.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
    }

    // The editor for a new frequency table opens with a default name, a Create button and one
    // default row; after renaming, the program is stored with the default entry of 100 Hz for 180
    // s and becomes the selected row.
    void addFrequencyTable()
    {
        KAVDocument document;
        document.addProgram(makeSimple(QStringLiteral("Zeta")));
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        script.then(chooseType(0));
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
            QVERIFY(pDialog);
            QCOMPARE(pDialog->getNameEdit()->text(), QStringLiteral("My program"));
            QCOMPARE(pDialog->getConfirmButton()->text(), QStringLiteral("Create"));
            QCOMPARE(pDialog->getTable()->rowCount(), 1);
            QCOMPARE(pDialog->getTable()->item(0, 1)->text(), QStringLiteral("3"));
            pDialog->getNameEdit()->setText(QStringLiteral("Alpha"));
            pDialog->getConfirmButton()->click();
        });
        tab.getAddButton()->click();

        // Zero pending steps proves that both dialogs appeared, the type choice first and the
        // editor second.
        QCOMPARE(script.pendingSteps(), 0);
        // Names come back in name order, so Alpha lists before Zeta, which was added first.
        QCOMPARE(document.getProgramNames(), (QStringList{"Alpha", "Zeta"}));
        const KAVProgramPtr pProgram = document.getProgram(QStringLiteral("Alpha"));
        QCOMPARE(pProgram->getEntries(), (KAVFrequencyEntries{KAVFrequencyEntry{100.0, 180}}));
        QCOMPARE(tab.getTable()->rowCount(), 2);
        QCOMPARE(currentName(tab), QStringLiteral("Alpha"));
    }

    // A new combination starts with one member, the first frequency table in name order: B comes
    // before C, and the combination "A mix" is passed over although it sorts first.
    void addCombinationStartsWithFirstFrequencyTable()
    {
        KAVDocument document;
        auto pCombination = std::make_shared<KAVCombinationProgram>(QStringLiteral("A mix"));
        document.addProgram(pCombination);
        document.addProgram(makeSimple(QStringLiteral("C")));
        document.addProgram(makeSimple(QStringLiteral("B")));
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        script.then(chooseType(1));
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVCombinationProgramDialog *>(pModal);
            QVERIFY(pDialog);
            QCOMPARE(pDialog->getTable()->rowCount(), 1);
            QCOMPARE(pDialog->getTable()->item(0, 0)->text(), QStringLiteral("B"));
            pDialog->getConfirmButton()->click();
        });
        tab.getAddButton()->click();

        // Confirming without renaming stores the program under the default name "My program".
        const auto pAdded = std::dynamic_pointer_cast<KAVCombinationProgram>(document.getProgram(QStringLiteral("My program")));
        QVERIFY(pAdded);
        // The member is the document's own B pointer, not a copy of it.
        QCOMPARE(pAdded->getMembers(), QVector<KAVProgramPtr>{document.getProgram(QStringLiteral("B"))});
        QCOMPARE(currentName(tab), QStringLiteral("My program"));
    }

    // The two cancel points: rejecting the type choice itself, or accepting it and rejecting the
    // editor that follows.
    void cancelledAddStoresNothing_data()
    {
        QTest::addColumn<bool>("atCreate");
        QTest::newRow("create dialog") << true;
        QTest::newRow("editor") << false;
    }

    void cancelledAddStoresNothing()
    {
        QFETCH(bool, atCreate);
        KAVDocument document;
        document.addProgram(makeSimple(QStringLiteral("Only")));
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        // When atCreate is true the create dialog is rejected and no editor step is queued;
        // otherwise it is accepted and cancel() rejects the editor.
        script.then(chooseType(0, !atCreate));
        if (!atCreate)
            script.then(cancel());
        tab.getAddButton()->click();
        QCOMPARE(script.pendingSteps(), 0);
        QCOMPARE(document.getProgramNames(), QStringList{"Only"});
        QCOMPARE(tab.getTable()->rowCount(), 1);
    }

    // Editing opens the editor with an Ok button; a rename followed by a reject must leave the
    // same program object under its old name.
    void cancelledEditKeepsTheProgram()
    {
        KAVDocument document;
        const KAVProgramPtr pProgram = makeSimple(QStringLiteral("Keep"));
        document.addProgram(makeSimple(QStringLiteral("Another")));
        document.addProgram(pProgram);
        KAVTableTab tab(nullptr, &document, nullptr);
        // Another sorts before Keep and the tab starts on row 0, so Keep has to be selected before
        // Edit.
        tab.selectProgram(QStringLiteral("Keep"));
        ModalScript script;
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
            QVERIFY(pDialog);
            QCOMPARE(pDialog->getConfirmButton()->text(), QStringLiteral("Ok"));
            pDialog->getNameEdit()->setText(QStringLiteral("Changed"));
            pDialog->reject();
        });
        tab.getEditButton()->click();

        QCOMPARE(script.pendingSteps(), 0);
        QVERIFY(document.containsProgram(QStringLiteral("Keep")));
        // Compares pointers: the document still holds the original instance, not a rebuilt one.
        QCOMPARE(document.getProgram(QStringLiteral("Keep")), pProgram);
        QCOMPARE(document.getProgramCount(), 2);
        QCOMPARE(currentName(tab), QStringLiteral("Keep"));
    }

    // Renaming Alpha to Gamma moves it past Beta, from row 0 to row 1, and the tab keeps it
    // selected.
    void acceptedRenameIsShownSelected()
    {
        KAVDocument document;
        document.addProgram(makeSimple(QStringLiteral("Alpha")));
        document.addProgram(makeSimple(QStringLiteral("Beta")));
        KAVTableTab tab(nullptr, &document, nullptr);
        tab.selectProgram(QStringLiteral("Alpha"));
        ModalScript script;
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
            // Keeping its own name would pass: the program is out of the document meanwhile.
            pDialog->getNameEdit()->setText(QStringLiteral("Gamma"));
            pDialog->getConfirmButton()->click();
        });
        tab.getEditButton()->click();

        // Alpha is gone and Gamma sorts after Beta.
        QCOMPARE(document.getProgramNames(), (QStringList{"Beta", "Gamma"}));
        QCOMPARE(currentName(tab), QStringLiteral("Gamma"));
        QCOMPARE(tab.getCurrentRow(), 1);
        // The info panel follows the rename and starts with the new name.
        QVERIFY(tab.getInfoView()->toPlainText().startsWith(QLatin1String("Gamma")));
    }

    // A confirm that the duration check refuses leaves the editor open; cancelling afterwards
    // keeps the stored duration, yet the bipolar option set in that session is kept.
    void refusedThenCancelledEditShowsTheKeptOptions()
    {
        KAVDocument document;
        document.addProgram(makeSimple(QStringLiteral("Long"), 32400));
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        script.then([](QWidget *pModal) {
            auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
            pDialog->getBipolarCheck()->setChecked(true);
            pDialog->getTable()->item(0, 2)->setData(Qt::EditRole, 1); // 9 h + 1 s
            pDialog->getConfirmButton()->click();                      // refused, stays open
        });
        script.then(cancel());
        // The only program is row 0, current from the start, so Edit needs no selectProgram.
        tab.getEditButton()->click();

        // The one box raised by the refused confirm is the only box the script recorded.
        QCOMPARE(script.boxes().count(), 1);
        QCOMPARE(script.boxes().first().title, QStringLiteral("Program duration error"));
        const KAVProgramPtr pProgram = document.getProgram(QStringLiteral("Long"));
        // The one-second change was not stored: the duration is still 32400 s.
        QCOMPARE(pProgram->getDuration(), 32400);
        QCOMPARE(pProgram->getOptions(), qint32(KAVIProgram::OptionBipolar));
        // The options column shows B-- for the bipolar option alone.
        QCOMPARE(tab.getTable()->item(0, 1)->text(), QStringLiteral("B--"));
    }
};

QTEST_MAIN(tst_ProgramEditing)
#include "tst_programediting.moc"
