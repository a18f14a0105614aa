/*
 * Drives a KAVTableTab, or a whole KAVMainWindow, through its real buttons, keys and modal
 * dialogs, and checks the document after each action and again after undo and redo. Each test
 * builds its own KAVDocument, usually filled by fill, and compares dump snapshots taken before and
 * after. ModalScript and ModalAnswer hold the answers for the dialogs an action opens, so they are
 * set up before the click that opens them. The class's temporary folder holds other.txt, written
 * once in initTestCase and read by the import, merge and close tests.
 */
#include "KAVCombinationProgram.h"
#include "KAVDocument.h"
#include "KAVMainWindow.h"
#include "KAVSimpleProgram.h"
#include "KAVSimpleProgramDialog.h"
#include "KAVTableTab.h"
#include "ModalAnswer.h"
#include "ModalScript.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

// Undo and redo of every change to the program table, the modified mark and
// the question on closing, and the filter over the names; all through the
// real widgets, buttons and keys.
namespace {

// Builds a simple program with the given options and adds each entry in the list's order, so dump
// later lists them in that order.
std::shared_ptr<KAVSimpleProgram> simpleOf(const QString &name, const KAVFrequencyEntries &entries, qint32 options = 0)
{
    auto pProgram = std::make_shared<KAVSimpleProgram>(name);
    pProgram->setOptions(options);
    for (const KAVFrequencyEntry &entry : entries)
        pProgram->addEntry(entry);
    return pProgram;
}

// Alpha and Beta, and Mix made of both.
void fill(KAVDocument &document)
{
    // Alpha gets options 5 and two entries, Beta the default 0 and one entry. The same pointers
    // are added to Mix and to the document, which is what lets dump report every member as held by
    // the table.
    auto pAlpha = simpleOf(QStringLiteral("Alpha"), {{10.5, 60}, {4420000, 180}}, 5);
    auto pBeta = simpleOf(QStringLiteral("Beta"), {{0.004, 30}});
    auto pMix = std::make_shared<KAVCombinationProgram>(QStringLiteral("Mix"));
    pMix->addMember(pAlpha);
    pMix->addMember(pBeta);
    document.addProgram(pAlpha);
    document.addProgram(pBeta);
    document.addProgram(pMix);
}

// The whole document: names, kinds, options, entries, and the members of each
// combination, which must be the very programs the document holds.
QString dump(const KAVDocument &document)
{
    QStringList lines;
    const KAVProgramMap &programs = document.getPrograms();
    // Walks the program map in its own key order and writes one line per program: key, name,
    // options, then each entry as frequency:duration.
    for (auto it = programs.constBegin(); it != programs.constEnd(); ++it) {
        QStringList parts{it.key(), it.value()->getName(), QString::number(it.value()->getOptions())};
        // Frequencies are printed with 17 significant digits so that even a tiny change to the
        // double changes the dump; 10.5 prints as 10.5 and 4420000 as 4420000.
        for (const KAVFrequencyEntry &entry : it.value()->getEntries())
            parts << QStringLiteral("%1:%2").arg(QString::number(entry.frequency, 'g', 17)).arg(entry.duration);
        if (const auto pMix = std::dynamic_pointer_cast<KAVCombinationProgram>(it.value())) {
            for (const KAVProgramPtr &pMember : pMix->getMembers()) {
                // A member counts as held only when the document's program found under the
                // member's name is the very same object, not just an equal one; an undo that
                // brought back copies would show " (not in the table)".
                const bool same = programs.value(pMember->getName()) == pMember;
                parts << QStringLiteral("member %1%2").arg(pMember->getName(), same ? "" : " (not in the table)");
            }
        }
        lines << parts.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure QVERIFY returns from this helper only; the failure is still recorded against the
    // running test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Lists the first-column text of every row the filter leaves visible, top to bottom.
QStringList shownNames(const QTableWidget *pTable)
{
    QStringList names;
    for (int row = 0; row < pTable->rowCount(); ++row) {
        if (!pTable->isRowHidden(row))
            names << pTable->item(row, 0)->text();
    }
    return names;
}

QString currentName(const KAVTableTab &tab)
{
    const int row = tab.getCurrentRow();
    // Gives an empty string when the tab reports no current row (-1), otherwise the first-column
    // text of that row.
    return row < 0 ? QString() : tab.getTable()->item(row, 0)->text();
}

ModalAnswer::Handler fileAnswer(const QString &path)
{
    // A ModalAnswer handler that picks path in the file dialog and accepts it, as a user choosing
    // that file would.
    return [path](QWidget *pModal) {
        auto *pDialog = qobject_cast<QFileDialog *>(pModal);
        pDialog->selectFile(path);
        static_cast<QDialog *>(pDialog)->accept();
    };
}

ModalAnswer::Handler boxButton(QMessageBox::StandardButton button)
{
    // A handler that clicks the given standard button of a message box; its QVERIFY fails when the
    // modal is not a QMessageBox.
    return [button](QWidget *pModal) {
        auto *pBox = qobject_cast<QMessageBox *>(pModal);
        QVERIFY(pBox);
        pBox->button(button)->click();
    };
}

void showActive(QWidget &widget)
{
    widget.show();
    // Key clicks such as Ctrl+Z and Ctrl+F reach window shortcuts only when the window is active,
    // so this waits for activation.
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget));
}

} // namespace

// Each slot builds its own document and tab; only m_dir, and the file written into it, is shared
// between test functions.
class tst_Undo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
        // Written once before the first test and read by import, merge and the close test; it
        // holds a name Beta, as fill's document does.
        putFile(m_dir.filePath(QStringLiteral("other.txt")), "Beta::M\t7:7\nGamma\t8:8\n");
    }

    void undoRedoEachAction_data()
    {
        // Each row pairs an action with the text the undo stack must report for it; the tooltips
        // are expected as "Undo " or "Redo " followed by that text.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("add") << "add" << "add \"New\"";
        QTest::newRow("edit") << "edit" << "edit \"Alpha\"";
        QTest::newRow("edit a combination") << "edit Mix" << "edit \"Mix\"";
        QTest::newRow("delete") << "delete" << "delete \"Beta\"";
        QTest::newRow("clear") << "clear" << "clear table";
        QTest::newRow("complete list") << "builtins" << "load complete list";
        QTest::newRow("import") << "import" << "import \"other.txt\"";
        QTest::newRow("merge") << "merge" << "merge \"other.txt\"";
    }

    // Each action is undone by the Undo button and by Ctrl+Z, and redone by
    // the Redo button and by Ctrl+Shift+Z; undo restores the whole document.
    void undoRedoEachAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, undoText);
        KAVDocument document;
        fill(document);
        KAVTableTab tab(nullptr, &document, nullptr);
        showActive(tab);
        // fill does not go through the tab, so the undo stack starts empty and the Undo button is
        // off.
        QVERIFY(!tab.getUndoButton()->isEnabled());
        // Snapshot taken before the action; undo must bring the document back to exactly this.
        const QString before = dump(document);
        const QString path = m_dir.filePath(QStringLiteral("other.txt"));

        // Steps answer the modals the action opens, one each, in order; a step still pending
        // afterwards means a dialog never appeared.
        ModalScript script;
        if (action == QLatin1String("add")) {
            // Add opens two modals in turn: the first is confirmed with Return, and the second is
            // the simple-program dialog, where New is typed and Return confirms.
            script.then([](QWidget *pModal) { QTest::keyClick(pModal, Qt::Key_Return); });
            script.then([](QWidget *pModal) {
                auto *pDialog = qobject_cast<KAVSimpleProgramDialog *>(pModal);
                pDialog->getNameEdit()->setText(QStringLiteral("New"));
                QTest::keyClick(pDialog->getNameEdit(), Qt::Key_Return);
            });
            tab.getAddButton()->click();
        } else if (action.startsWith(QLatin1String("edit"))) {
            // Either Mix or Alpha is selected; the expected undo text keeps the old name, though
            // the dialog renames the program to Renamed.
            const bool mix = action.endsWith(QLatin1String("Mix"));
            tab.selectProgram(mix ? QStringLiteral("Mix") : QStringLiteral("Alpha"));
            script.then([mix](QWidget *pModal) {
                auto *pDialog = qobject_cast<KAVProgramDialog *>(pModal);
                pDialog->getNameEdit()->setText(QStringLiteral("Renamed"));
                // Only a simple program's dialog has the modulation box and the entry table; for
                // Mix the step changes the name alone, which is still a change to undo.
                if (auto *pSimple = qobject_cast<KAVSimpleProgramDialog *>(pModal)) {
                    pSimple->getModulationCheck()->setChecked(true);
                    pSimple->getTable()->item(0, 0)->setText(QStringLiteral("11.25"));
                }
                Q_UNUSED(mix);
                QTest::keyClick(pDialog->getNameEdit(), Qt::Key_Return);
            });
            tab.getEditButton()->click();
        } else if (action == QLatin1String("delete")) {
            tab.selectProgram(QStringLiteral("Beta"));
            // Beta is a member of Mix: the warning names it; answered with "Delete"
            ModalAnswer warning([](QWidget *pModal) {
                auto *pBox = qobject_cast<QMessageBox *>(pModal);
                // The button is found by its text rather than by a standard role, then clicked.
                for (QAbstractButton *pButton : pBox->buttons()) {
                    if (pButton->text() == QLatin1String("Delete"))
                        pButton->click();
                }
            }, "QMessageBox");
            tab.getDeleteButton()->click();
            QVERIFY(warning.wasShown());
            // The warning must name Mix, the combination that uses Beta.
            QVERIFY2(warning.text().contains(QLatin1String("\"Mix\"")), qPrintable(warning.text()));
        } else if (action == QLatin1String("clear")) {
            tab.getClearButton()->click();
        } else if (action == QLatin1String("builtins")) {
            tab.getBuiltinsButton()->click();
        } else if (action == QLatin1String("import")) {
            // Registered before the click, so the answer is waiting when the import dialog opens.
            ModalAnswer file(fileAnswer(path), "QFileDialog");
            tab.getImportButton()->click();
            QVERIFY(file.wasShown());
        } else if (action == QLatin1String("merge")) {
            // Merge calls loadFrequencyTable directly with false, while the close test loads with
            // true for a fresh start.
            QVERIFY(tab.loadFrequencyTable(path, false));
        }
        QCOMPARE(script.pendingSteps(), 0);
        const QString after = dump(document);
        // Each action must change the document, or the undo checks below would pass without
        // proving anything.
        QVERIFY(after != before);
        QCOMPARE(tab.getUndoButton()->toolTip(), QStringLiteral("Undo ") + undoText);

        // Undo must restore the snapshot exactly, members held by identity included, and the table
        // must show one row per program.
        tab.getUndoButton()->click();
        QCOMPARE(dump(document), before);
        QCOMPARE(tab.getRedoButton()->toolTip(), QStringLiteral("Redo ") + undoText);
        QCOMPARE(tab.getTable()->rowCount(), document.getProgramCount());
        tab.getRedoButton()->click();
        QCOMPARE(dump(document), after);

        showActive(tab); // the keys reach the window in use
        QTest::keyClick(&tab, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(dump(document), before);
        // Only one step was ever pushed, so after one Ctrl+Z there is nothing left to undo and the
        // button is off again.
        QVERIFY(!tab.getUndoButton()->isEnabled());
        QTest::keyClick(&tab, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dump(document), after);
        QCOMPARE(tab.getTable()->rowCount(), document.getProgramCount());
    }

    // A cancelled edit, or one confirmed without a change, leaves nothing to undo.
    void unchangedEditIsNoStep()
    {
        KAVDocument document;
        fill(document);
        KAVTableTab tab(nullptr, &document, nullptr);
        ModalScript script;
        script.then([](QWidget *pModal) { QTest::keyClick(pModal, Qt::Key_Return); });
        // No program is selected by the test, so Edit acts on the row the tab made current itself;
        // Return confirms the dialog as it opened.
        tab.getEditButton()->click();
        QCOMPARE(script.pendingSteps(), 0);
        // Nothing on the stack and no modified mark: a dialog confirmed without changes must not
        // be recorded.
        QCOMPARE(tab.getUndoStack()->count(), 0);
        QVERIFY(!tab.isModified());
    }

    // Deleting a member of a combination names the combination first;
    // "Cancel" (the default, so Enter) keeps it.
    void deletingAMemberWarns()
    {
        KAVDocument document;
        fill(document);
        KAVTableTab tab(nullptr, &document, nullptr);
        tab.selectProgram(QStringLiteral("Alpha"));
        const QString before = dump(document);
        // Return presses the box's default button, Cancel, so the deletion is refused.
        ModalAnswer box([](QWidget *pModal) { QTest::keyClick(pModal, Qt::Key_Return); }, "QMessageBox");
        tab.getDeleteButton()->click();
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Delete program"));
        QCOMPARE(box.icon(), QMessageBox::Warning);
        QVERIFY2(box.text().contains(QLatin1String("\"Mix\"")), qPrintable(box.text()));
        QCOMPARE(dump(document), before);
        // Refused deletion: the document is unchanged and no step was pushed.
        QCOMPARE(tab.getUndoStack()->count(), 0);

        // a program no combination uses goes without a question
        tab.selectProgram(QStringLiteral("Mix"));
        // Used here only to see whether any modal appears at all.
        ModalAnswer none;
        tab.getDeleteButton()->click();
        QVERIFY(!none.wasShown());
        QVERIFY(!document.containsProgram(QStringLiteral("Mix")));
    }

    void modifiedMarkAndCloseQuestion_data()
    {
        // QMessageBox::Escape is used as a marker that makes the handler press the Escape key
        // instead of clicking a button.
        QTest::addColumn<int>("answer");   // button of the question
        QTest::addColumn<bool>("fileChosen");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        // Only Save with a chosen file both closes and writes. Save with the file dialog cancelled
        // keeps the window open, Discard closes without writing, and Cancel and Escape keep it
        // open.
        QTest::newRow("save") << int(QMessageBox::Save) << true << true << true;
        QTest::newRow("save, file dialog cancelled") << int(QMessageBox::Save) << false << false << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << false << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false << false;
        QTest::newRow("Escape") << int(QMessageBox::Escape) << false << false << false;
    }

    void modifiedMarkAndCloseQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, fileChosen);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        const QString source = m_dir.filePath(QStringLiteral("other.txt"));
        // One target per row, so no row sees another's file: the tag "save, file dialog cancelled"
        // gives saved-save,-file-dialog-cancelled.txt.
        const QString target = m_dir.filePath(QStringLiteral("saved-%1.txt").arg(QTest::currentDataTag()).replace(' ', '-'));

        KAVMainWindow window;
        showActive(window);
        KAVTableTab *pTab = window.getTableTab();
        // The [*] placeholder marks where Qt shows the modified mark in the title.
        QCOMPARE(window.windowTitle(), QStringLiteral("Zolt Ondra Programmer[*]"));
        QVERIFY(!window.isWindowModified());
        // Loading with true leaves the window unmodified; the delete, undo and redo below show the
        // mark coming back to unmodified when undo reaches the loaded state.
        QVERIFY(pTab->loadFrequencyTable(source, true));
        QVERIFY(!window.isWindowModified()); // a load is a fresh start
        // No selection is made, so Delete acts on the tab's current row.
        pTab->getDeleteButton()->click();
        QVERIFY(window.isWindowModified());
        pTab->getUndoButton()->click();
        QVERIFY(!window.isWindowModified()); // back to the file as loaded
        pTab->getRedoButton()->click();
        QVERIFY(window.isWindowModified());

        ModalAnswer question(
            [answer](QWidget *pModal) {
                if (answer == QMessageBox::Escape)
                    QTest::keyClick(pModal, Qt::Key_Escape);
                else
                    boxButton(QMessageBox::StandardButton(answer))(pModal);
            },
            "QMessageBox");
        // With no file to choose the handler is empty, and the row then expects no file written
        // and the window still open.
        ModalAnswer file(fileChosen ? fileAnswer(target) : ModalAnswer::Handler(), "QFileDialog");
        // close() asks the question; the handlers answer it and, for Save, the file dialog too.
        window.close();
        QVERIFY(question.wasShown());
        QCOMPARE(question.text(), QStringLiteral("Save changes to the program table before closing?"));
        // The file dialog appears only for Save, whether or not a file is then chosen.
        QCOMPARE(file.wasShown(), answer == QMessageBox::Save);
        QCOMPARE(window.isVisible(), !closed);
        QCOMPARE(QFile::exists(target), saved);
        // The mark clears only when the save wrote the file.
        QCOMPARE(window.isWindowModified(), !saved);

        // once saved, or discarded, closing asks nothing
        if (!closed) {
            // In rows that kept the window open nothing was saved, so closing asks again; Discard
            // must then close it.
            ModalAnswer again(boxButton(QMessageBox::Discard), "QMessageBox");
            window.close();
            QVERIFY(again.wasShown());
            QVERIFY(!window.isVisible());
        }
    }

    // The filter shows the programs whose name holds the text, in any case;
    // Edit and Delete act on what is shown; clearing shows all again.
    void filterBox()
    {
        KAVDocument document;
        KAVTableTab tab(nullptr, &document, nullptr);
        showActive(tab);
        // An empty document filled from the complete list, so the filter has many names to work
        // on.
        tab.getBuiltinsButton()->click();
        const int all = document.getProgramCount();
        // With no filter the label gives the plain count, in the form "N programs".
        QCOMPARE(tab.getFilterCountLabel()->text(), QStringLiteral("%1 programs").arg(all));
        QCOMPARE(tab.getFilterEdit()->placeholderText(), QStringLiteral("Filter programs"));

        // Ctrl+F reaches the tab's shortcut because showActive made it the active window.
        QTest::keyClick(&tab, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(tab.getFilterEdit()->hasFocus());
        // The typed text is upper case while the loop below checks names against lower-case cove,
        // so the match must ignore case.
        QTest::keyClicks(tab.getFilterEdit(), QStringLiteral("COVE"));
        const QStringList shown = shownNames(tab.getTable());
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.count() < all);
        for (const QString &name : shown)
            QVERIFY2(name.contains(QLatin1String("cove"), Qt::CaseInsensitive), qPrintable(name));
        // While filtered the label reads "N of M shown", for example "3 of 40 shown".
        QCOMPARE(tab.getFilterCountLabel()->text(), QStringLiteral("%1 of %2 shown").arg(shown.count()).arg(all));
        // Changing the filter makes the first visible row current.
        QCOMPARE(currentName(tab), shown.first());

        // a click on a shown row, then Delete: the next shown program becomes current
        QTableWidget *pTable = tab.getTable();
        // Needs at least three matches, since shown.at(1) and shown.at(2) are used below.
        const QString second = shown.at(1);
        int secondRow = -1;
        // Scans every row, hidden ones too, for the second shown name; the mouse click needs that
        // row's on-screen rectangle.
        for (int row = 0; row < pTable->rowCount(); ++row) {
            if (pTable->item(row, 0)->text() == second)
                secondRow = row;
        }
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, pTable->visualItemRect(pTable->item(secondRow, 0)).center());
        QCOMPARE(currentName(tab), second);
        tab.getDeleteButton()->click();
        QVERIFY(!document.containsProgram(second));
        // After the delete, the current row moves on to the next shown program rather than to any
        // hidden row in between.
        QCOMPARE(currentName(tab), shown.at(2));
        QCOMPARE(shownNames(pTable).count(), shown.count() - 1);

        // nothing matches: nothing current, Edit and Delete off
        QTest::keyClicks(tab.getFilterEdit(), QStringLiteral("zzzz"));
        // The keys are appended to COVE, so the filter reads COVEzzzz and hides every row; with
        // nothing shown there is no current row and Edit is off.
        QVERIFY(shownNames(pTable).isEmpty());
        QCOMPARE(tab.getCurrentRow(), -1);
        QVERIFY(!tab.getEditButton()->isEnabled());

        // undo brings the program back, while the filter stays
        tab.getFilterEdit()->clear();
        // Clearing the filter shows every row but the deleted one, all - 1.
        QCOMPARE(shownNames(pTable).count(), all - 1);
        tab.getUndoButton()->click();
        // Undo puts the program back while the cleared filter stays, and the label returns to the
        // plain "N programs" form.
        QCOMPARE(shownNames(pTable).count(), all);
        QCOMPARE(tab.getFilterCountLabel()->text(), QStringLiteral("%1 programs").arg(all));
    }
};

QTEST_MAIN(tst_Undo)
#include "tst_undo.moc"
