/*
 * Widget tests for KAVTableTab, the program table. They cover its layout, loading the built-in
 * list, how programs appear in the table, tool tips and info panel, and deleting and clearing
 * programs. They also cover importing, merging, dropping and saving frequency-table files. Modal
 * dialogs that a click opens are answered by ModalAnswer objects created beforehand, optionally
 * limited to one modal class, which record the title, icon and text they saw; FileDialogAnswer
 * wraps one to pick a file and note where the dialog started. The current program is read from
 * getCurrentRow(), from the light-gray name cell and from the info panel, and the tests expect all
 * three to agree.
 */
#include "KAVCombinationProgram.h"
#include "KAVDeviceRow.h"
#include "KAVDocument.h"
#include "KAVMainWindow.h"
#include "KAVSimpleProgram.h"
#include "KAVTableTab.h"
#include "ModalAnswer.h"
#include "ProgramFixtures.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

namespace {

using fixtures::simple;

QStringList columnTexts(const QTableWidget *pTable, int column)
{
    // Assumes every row has an item in the column, and reads the rows top to bottom.
    QStringList texts;
    for (int row = 0; row < pTable->rowCount(); ++row)
        texts << pTable->item(row, column)->text();
    return texts;
}

// Rows whose name cell carries the current-program colour.
QList<int> markedRows(const QTableWidget *pTable)
{
    // A current program marks exactly one row; with nothing current the list is empty.
    QList<int> rows;
    for (int row = 0; row < pTable->rowCount(); ++row) {
        if (pTable->item(row, 0)->background().color() == QColor(Qt::lightGray))
            rows << row;
    }
    return rows;
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY returns early if the file cannot be opened; the file is closed when it goes out of
    // scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file yields an empty array, so a comparison then fails instead of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers a file dialog with a file name and notes the folder it started in.
struct FileDialogAnswer
{
    // The lambda captures this, so the struct must stay where it was built while the answer can
    // still fire.
    explicit FileDialogAnswer(const QString &fileName)
        : answer([this, fileName](QWidget *pModal) {
              auto *pDialog = qobject_cast<QFileDialog *>(pModal);
              // Notes the starting folder and the accept mode before selecting, so tests can check
              // which folder the tab suggested and whether it opened or saved.
              startFolder = pDialog->directory().absolutePath();
              acceptMode = pDialog->acceptMode();
              pDialog->selectFile(fileName);
              static_cast<QDialog *>(pDialog)->accept(); // QFileDialog's own accept() checks the name
          }, "QFileDialog")
    {
    }
    QString startFolder;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    ModalAnswer answer;
};

// Waits until an answer was given and the modal widget is gone.
bool waitAnswered(const ModalAnswer &answer)
{
    // True once the answer was given and no modal widget remains, so a box raised after a file
    // dialog is also closed; false after ten seconds.
    return QTest::qWaitFor([&] { return answer.wasShown() && !QApplication::activeModalWidget(); }, 10000);
}

} // namespace

class tst_TableTab : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QSettings().clear();
        // The C locale makes number formats the same in every test; init() runs before each test,
        // so it also undoes the German locale that programForms sets.
        QLocale::setDefault(QLocale::c());
    }

    // The tab is shown at 900 by 600 so that widths and positions are laid out before they are
    // checked.
    void layout()
    {
        KAVDocument document;
        KAVTableTab tab(nullptr, &document, nullptr);
        tab.resize(900, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        // A null toolTip skips that check. In an empty document, Edit, Delete and both transfer
        // buttons start disabled.
        struct Button { QPushButton *pButton; const char *text; const char *toolTip; bool enabled; };
        const Button buttons[] = {
            {tab.getClearButton(), "Clear table", "Clear table.", true},
            {tab.getBuiltinsButton(), "Complete list", "Load complete list of treatments.", true},
            {tab.getImportButton(), "Import list", "Load frequency table from an external file.", true},
            {tab.getSaveButton(), "Save to file", "Save frequency table to an external file.", true},
            {tab.getAddButton(), "Add", nullptr, true},
            {tab.getEditButton(), "Edit", nullptr, false},
            {tab.getDeleteButton(), "Delete", nullptr, false},
            {tab.getUploadButton(), "to device", "Upload programs.", false},
            {tab.getDownloadButton(), "from device", "Download programs.", false},
        };
        for (const Button &b : buttons) {
            QCOMPARE(b.pButton->text(), QString::fromLatin1(b.text));
            if (b.toolTip)
                QCOMPARE(b.pButton->toolTip(), QString::fromLatin1(b.toolTip));
            QCOMPARE(b.pButton->isEnabled(), b.enabled);
            QVERIFY(!b.pButton->icon().isNull());
            QCOMPARE(b.pButton->iconSize(), QSize(32, 32));
        }
        // The top row's buttons are 20 px wider on each side than they need.
        for (QPushButton *pButton : {tab.getClearButton(), tab.getSaveButton()})
            QVERIFY(pButton->width() >= pButton->sizeHint().width() + 40);
        // The four file buttons sit at the right of their row, in order.
        QVERIFY(tab.getClearButton()->x() < tab.getBuiltinsButton()->x());
        // Save, the last of the file buttons, ends within 30 px of the tab's right edge.
        QVERIFY(tab.getSaveButton()->geometry().right() > tab.width() - 30);
        QCOMPARE(tab.getConnectButton()->text(), QStringLiteral("Connect"));
        QVERIFY(tab.getDeviceCombo()->width() > tab.getConnectButton()->width());

        QTableWidget *pTable = tab.getTable();
        QCOMPARE(pTable->columnCount(), 2);
        QCOMPARE(pTable->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(pTable->horizontalHeaderItem(1)->text(), QStringLiteral("Options"));
        QCOMPARE(pTable->columnWidth(0), 400);
        QCOMPARE(pTable->minimumWidth(), 630);
        QCOMPARE(pTable->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(pTable->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(!pTable->showGrid());
        QCOMPARE(pTable->focusPolicy(), Qt::NoFocus);
        QVERIFY(tab.getInfoView()->isReadOnly());
        // Tab stops 100 px apart line up the durations after the tab in each panel row.
        QCOMPARE(tab.getInfoView()->tabStopDistance(), 100.0);

        QStringList groups;
        for (const QGroupBox *pGroup : tab.findChildren<QGroupBox *>())
            groups << pGroup->title();
        QCOMPARE(groups, (QStringList{"Program info", "Custom treatments"}));
        // The device row is a widget of its own, above the table; the transfer buttons are in it.
        KAVDeviceRow *pRow = tab.getDeviceRow();
        for (QWidget *pWidget : std::initializer_list<QWidget *>{tab.getDeviceCombo(), tab.getConnectButton(),
                                                                  tab.getDeviceInfoLabel(), tab.getUploadButton(),
                                                                  tab.getDownloadButton()})
            QCOMPARE(pWidget->parentWidget(), pRow);
        // The device row's bottom lies above the table's top, both in tab coordinates.
        QVERIFY(pRow->geometry().bottom() < pTable->mapTo(&tab, QPoint(0, 0)).y());
        // Empty document: no rows, empty panel.
        QCOMPARE(pTable->rowCount(), 0);
        QCOMPARE(tab.getCurrentRow(), -1);
        QVERIFY(tab.getInfoView()->toPlainText().isEmpty());
        QVERIFY(tab.getUpdatePanel());
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("deviceInfoLabel")));
    }

    // A statusMessage from the tab must reach the window's status bar.
    void mainWindowHoldsTheTab()
    {
        KAVMainWindow window;
        KAVTableTab *pTab = window.getTableTab();
        QCOMPARE(window.getTabWidget()->widget(0), pTab);
        QCOMPARE(pTab->getDocument(), &window.getDocument());
        emit pTab->statusMessage(QStringLiteral("Hello"), 1000);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Hello"));
    }

    // "Complete list" fills the table in name order and shows the first program.
    void builtinList()
    {
        KAVDocument document;
        KAVTableTab tab(nullptr, &document, nullptr);
        QSignalSpy status(&tab, &KAVTableTab::statusMessage);
        // The built-in list holds 2220 programs; the table shows them in the document's order, and
        // that order is sorted.
        tab.getBuiltinsButton()->click();
        QTableWidget *pTable = tab.getTable();
        QCOMPARE(pTable->rowCount(), 2220);
        const QStringList names = columnTexts(pTable, 0);
        QCOMPARE(names, document.getProgramNames());
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(tab.getCurrentRow(), 0);
        QCOMPARE(markedRows(pTable), QList<int>{0});
        QVERIFY(tab.getEditButton()->isEnabled() && tab.getDeleteButton()->isEnabled());
        QCOMPARE(status.count(), 1);
        // A single status message reports how many programs were loaded.
        QCOMPARE(status.first().first().toString(), QStringLiteral("2220 programs loaded."));

        // A program with options, clicked.
        const int row = names.indexOf(QStringLiteral("Alder Cove II"));
        QVERIFY(row > 0);
        QCOMPARE(pTable->item(row, 1)->text(), QStringLiteral("BMD"));
        // Of all rows, 13 show BMD and 1 shows -MD in the options column.
        QCOMPARE(columnTexts(pTable, 1).count(QStringLiteral("BMD")), 13);
        QCOMPARE(columnTexts(pTable, 1).count(QStringLiteral("-MD")), 1);
        // A real mouse click on the name cell moves the mark and the panel to that row.
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, pTable->visualItemRect(pTable->item(row, 0)).center());
        QCOMPARE(tab.getCurrentRow(), row);
        QCOMPARE(markedRows(pTable), QList<int>{row});
        const QString panel = tab.getInfoView()->toPlainText();
        QVERIFY2(panel.startsWith(QStringLiteral("Alder Cove II\n\nPolarity: Bipolar\nModulation: 5 Hz\nDwell: +/-1%\n\n"
                                                 "7.83 Hz\t0:05:00\n662190.00 Hz\t0:03:00\n78.62 Hz\t0:03:00\n")),
                 qPrintable(panel));
        const KAVProgramPtr pProgram = document.getProgram(QStringLiteral("Alder Cove II"));
        // Six header lines (name, blank, three option lines, blank), one per entry, and the blank
        // before the total.
        QCOMPARE(panel.count(QLatin1Char('\n')), 6 + pProgram->getEntries().count() + 1);
        const int total = pProgram->getDuration();
        // The total is written as h:mm:ss; for example 7384 s gives 7384 / 3600 = 2, 123 % 60 = 3
        // and 7384 % 60 = 4, so 2:03:04.
        QVERIFY(panel.endsWith(QStringLiteral("\n\nTotal duration:\t%1:%2:%3").arg(total / 3600)
                                   .arg(total / 60 % 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'))));

        // Loading again from a later row starts afresh at row 0, with one mark.
        tab.getBuiltinsButton()->click();
        QCOMPARE(tab.getCurrentRow(), 0);
        QCOMPARE(markedRows(pTable), QList<int>{0});
    }

    // Without the list a box tells so and the table stays.
    void builtinListMissing()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Kept"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);
        // Unregistering the resources makes :programs.txt impossible to open for this click; they
        // are registered again right after it, so later tests still have them.
        Q_CLEANUP_RESOURCE(resources);
        ModalAnswer box;
        tab.getBuiltinsButton()->click();
        Q_INIT_RESOURCE(resources);
        // The failed load shows a critical box and changes neither the document nor the table.
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Load built-in table"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(box.text(), QStringLiteral("Unable to open \":programs.txt\"."));
        QCOMPARE(document.getProgramNames(), QStringList{"Kept"});
        QCOMPARE(columnTexts(tab.getTable(), 0), QStringList{"Kept"});
    }

    // Options column, tool tips in the user's locale, panel clock times.
    void programForms()
    {
        // In the German locale the tool tip uses a decimal comma and a thousands dot, while the
        // panel keeps 1234.57. Tool tip times are m:ss (3725 s is 62:05); panel times are h:mm:ss.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Flags5"), {{727.5, 59}, {1234.5678, 3600}, {10, 3725}}, 5));
        document.addProgram(simple(QStringLiteral("Plain"), {{2, 180}}));
        auto combination = std::make_shared<KAVCombinationProgram>(QStringLiteral("Mix"));
        combination->addMember(document.getProgram(QStringLiteral("Flags5")));
        combination->addMember(document.getProgram(QStringLiteral("Plain")));
        document.addProgram(combination);
        KAVTableTab tab(nullptr, &document, nullptr);
        QTableWidget *pTable = tab.getTable();
        QCOMPARE(columnTexts(pTable, 0), (QStringList{"Flags5", "Mix", "Plain"}));
        // Options 5 show B-D, and the panel reads Bipolar with a +/-1% dwell; the combination
        // shows --- and Unipolar even though Flags5 is a member.
        QCOMPARE(columnTexts(pTable, 1), (QStringList{"B-D", "---", "---"}));
        QCOMPARE(pTable->item(0, 0)->toolTip(),
                 QStringLiteral("Flags5\n727,50 Hz, 0:59\n1.234,57 Hz, 60:00\n10,00 Hz, 62:05"));

        // Row 0 is shown at start.
        QCOMPARE(tab.getInfoView()->toPlainText(),
                 QStringLiteral("Flags5\n\nPolarity: Bipolar\nModulation: None\nDwell: +/-1%\n\n"
                                "727.50 Hz\t0:00:59\n1234.57 Hz\t1:00:00\n10.00 Hz\t1:02:05\n\n"
                                "Total duration:\t2:03:04"));
        tab.onItemClicked(pTable->item(1, 1)); // a click on the options cell shows the row too
        // The combination's panel lists its members' entries in member order, and its total is
        // 7384 + 180 = 7564 s, shown as 2:06:04.
        QCOMPARE(tab.getInfoView()->toPlainText(),
                 QStringLiteral("Mix\n\nPolarity: Unipolar\nModulation: None\nDwell: None\n\n"
                                "727.50 Hz\t0:00:59\n1234.57 Hz\t1:00:00\n10.00 Hz\t1:02:05\n2.00 Hz\t0:03:00\n\n"
                                "Total duration:\t2:06:04"));
        QCOMPARE(markedRows(pTable), QList<int>{1});

        // An item of no table shows nothing.
        QTableWidgetItem loose(QStringLiteral("Plain"));
        // An item outside the table clears everything: no current row, no mark, an empty panel and
        // Edit disabled.
        tab.onItemClicked(&loose);
        QCOMPARE(tab.getCurrentRow(), -1);
        QVERIFY(markedRows(pTable).isEmpty());
        QVERIFY(tab.getInfoView()->toPlainText().isEmpty());
        QVERIFY(!tab.getEditButton()->isEnabled());

        tab.selectProgram(QStringLiteral("Plain"));
        // Plain sorts after Mix, at row 2.
        QCOMPARE(tab.getCurrentRow(), 2);
        tab.selectProgram(QStringLiteral("plain")); // no such name: nothing happens
        QCOMPARE(tab.getCurrentRow(), 2);
    }

    // A name is shown as written, not as markup.
    void nameShownAsWritten()
    {
        // Markup in a name shows literally in the panel's plain text.
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("<b>Bold</b> & co"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);
        QVERIFY(tab.getInfoView()->toPlainText().startsWith(QStringLiteral("<b>Bold</b> & co\n")));
    }

    void deleteRows()
    {
        KAVDocument document;
        for (const char *name : {"A", "B", "C", "D"})
            document.addProgram(simple(QString::fromLatin1(name), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);
        QTableWidget *pTable = tab.getTable();

        // The row that follows takes the place.
        tab.selectProgram(QStringLiteral("B"));
        tab.getDeleteButton()->click();
        QCOMPARE(columnTexts(pTable, 0), (QStringList{"A", "C", "D"}));
        QCOMPARE(document.getProgramNames(), (QStringList{"A", "C", "D"}));
        // Deleting B at row 1 leaves C at row 1.
        QCOMPARE(tab.getCurrentRow(), 1);
        QCOMPARE(markedRows(pTable), QList<int>{1});
        QVERIFY(tab.getInfoView()->toPlainText().startsWith(QStringLiteral("C\n")));

        // Deleting the last row selects the new last row.
        tab.selectProgram(QStringLiteral("D"));
        tab.getDeleteButton()->click();
        // D at row 2 was last, so C at row 1 becomes the new last row and is selected.
        QCOMPARE(tab.getCurrentRow(), 1);
        QCOMPARE(markedRows(pTable), QList<int>{1});
        QVERIFY(tab.getInfoView()->toPlainText().startsWith(QStringLiteral("C\n")));
        // Deleting C leaves A at row 0 selected, with Delete still enabled.
        tab.getDeleteButton()->click();
        QCOMPARE(tab.getCurrentRow(), 0);
        QVERIFY(tab.getDeleteButton()->isEnabled());

        // Deleting the only row leaves nothing selected.
        tab.getDeleteButton()->click();
        QCOMPARE(pTable->rowCount(), 0);
        QCOMPARE(document.getProgramCount(), 0);
        QCOMPARE(tab.getCurrentRow(), -1);
        QVERIFY(tab.getInfoView()->toPlainText().isEmpty());
        QVERIFY(!tab.getEditButton()->isEnabled());
        QVERIFY(!tab.getDeleteButton()->isEnabled());
    }

    // Clear removes every program from the document and the table and leaves nothing selected.
    void clearTable()
    {
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("A"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);
        QCOMPARE(tab.getCurrentRow(), 0);
        tab.getClearButton()->click();
        QCOMPARE(document.getProgramCount(), 0);
        QCOMPARE(tab.getTable()->rowCount(), 0);
        QCOMPARE(tab.getCurrentRow(), -1);
        QVERIFY(tab.getInfoView()->toPlainText().isEmpty());
        QVERIFY(!tab.getDeleteButton()->isEnabled());
    }

    // A file with any bad entry changes nothing and shows the first ten messages.
    void importBadFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.txt"));
        QByteArray bad = "Good\t10\nBad";
        for (int i = 0; i < 12; ++i)
            bad += "\tx";
        putFile(path, bad);

        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Kept"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);

        FileDialogAnswer file(path);
        // Created before the click: the file answer takes the file dialog and this one the error
        // box that follows it.
        ModalAnswer box({}, "QMessageBox");
        tab.getImportButton()->click();
        // Waiting on the box, the later of the two modals, covers both dialogs.
        QVERIFY(waitAnswered(box));
        QVERIFY(file.answer.wasShown());
        QCOMPARE(file.answer.title(), QStringLiteral("Load frequency table"));
        QCOMPARE(box.title(), QStringLiteral("Load frequency table"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QString expected;
        for (int i = 0; i < 10; ++i)
            expected += QStringLiteral("Invalid frequency entry [line 2].\n");
        // the box names the file and says that the table stays as it was
        expected += QStringLiteral("\nNothing was loaded from \"%1\"; the program table was not changed.").arg(path);
        QCOMPARE(box.text(), expected);
        QCOMPARE(document.getProgramNames(), QStringList{"Kept"});
        QCOMPARE(columnTexts(tab.getTable(), 0), QStringList{"Kept"});
        // The kept program stays current at row 0.
        QCOMPARE(tab.getCurrentRow(), 0);
    }

    // "Import list" replaces the table, the add variant merges, and the dialog
    // starts where the last one ended.
    void importAndMerge()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lists")));
        const QString first = dir.filePath(QStringLiteral("lists/first.txt"));
        const QString second = dir.filePath(QStringLiteral("lists/second.txt"));
        // CRLF line ends are read too; "Two::B" gives Two with options B--.
        putFile(first, "One\t1\r\nTwo::B\t2:20\r\n");
        putFile(second, "Two\t3\nThree\t4");

        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Old"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);
        {
            FileDialogAnswer file(first);
            tab.getImportButton()->click();
            QVERIFY(waitAnswered(file.answer));
        }
        // The import replaced the table, so Old is gone.
        QCOMPARE(columnTexts(tab.getTable(), 0), (QStringList{"One", "Two"}));
        QCOMPARE(columnTexts(tab.getTable(), 1), (QStringList{"---", "B--"}));
        {
            FileDialogAnswer file(second);
            // The merge adds Three and replaces Two with the second file's Two, which has no
            // options, so the options column turns to ---.
            tab.onOpenAddExternalClicked();
            QVERIFY(waitAnswered(file.answer));
            // The dialog starts in the folder of the file chosen last.
            QCOMPARE(QDir(file.startFolder), QDir(dir.filePath(QStringLiteral("lists"))));
        }
        QCOMPARE(columnTexts(tab.getTable(), 0), (QStringList{"One", "Three", "Two"}));
        QCOMPARE(columnTexts(tab.getTable(), 1), (QStringList{"---", "---", "---"}));
        QCOMPARE(tab.getCurrentRow(), 0);

        // A cancelled dialog changes nothing.
        {
            // With no file given the dialog is cancelled, and the three programs stay.
            ModalAnswer cancel({}, "QFileDialog");
            tab.getImportButton()->click();
            QVERIFY(waitAnswered(cancel));
        }
        QCOMPARE(document.getProgramCount(), 3);
    }

    void dropImports()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dropped.txt"));
        putFile(path, "Dropped\t5");
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("Old"), {{1, 1}}));
        KAVTableTab tab(nullptr, &document, nullptr);

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        // A drag enter with one local file is accepted, and the drop then imports it in place of
        // Old.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tab, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&tab, &drop);
        // The import may finish after sendEvent returns, so the test waits for the program to
        // appear.
        QVERIFY(QTest::qWaitFor([&] { return document.containsProgram(QStringLiteral("Dropped")); }));
        QCOMPARE(columnTexts(tab.getTable(), 0), QStringList{"Dropped"});

        // Two files, a folder or a web address are not taken.
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(dir.path())});
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/list.txt"))});
        for (QMimeData *pMime : {&two, &folder, &web}) {
            QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, pMime, Qt::LeftButton, Qt::NoModifier);
            // Each case starts out unaccepted, so only an accept by the tab could make it pass.
            refused.setAccepted(false);
            QApplication::sendEvent(&tab, &refused);
            QVERIFY(!refused.isAccepted());
        }
    }

    // Saving through the dialog must write the same bytes as document.writeFile. Each line is the
    // name, :: and the options letters, a tab, then frequency:seconds, and the lines are joined by
    // newlines with none after the last.
    void save()
    {
        QTemporaryDir dir;
        KAVDocument document;
        document.addProgram(simple(QStringLiteral("b"), {{727.5, 60}}));
        document.addProgram(simple(QStringLiteral("A"), {{1500000, 180}}, 5));
        KAVTableTab tab(nullptr, &document, nullptr);

        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        FileDialogAnswer file(path);
        tab.getSaveButton()->click();
        QVERIFY(waitAnswered(file.answer));
        QCOMPARE(file.answer.title(), QStringLiteral("Save frequency table"));
        // The tab opens the dialog in save mode.
        QCOMPARE(file.acceptMode, QFileDialog::AcceptSave);
        const QString reference = dir.filePath(QStringLiteral("reference.txt"));
        QString errorText;
        QVERIFY2(document.writeFile(reference, errorText), qPrintable(errorText));
        QCOMPARE(fileBytes(path), fileBytes(reference));
        QCOMPARE(fileBytes(path), QByteArray("A::BD\t1.5e+06:180\nb\t727.5:60"));

        // A folder that cannot hold the file.
        const QString nowhere = dir.filePath(QStringLiteral("reference.txt/inside.txt"));
        ModalAnswer box({}, "QMessageBox");
        // A path under an existing file cannot be opened; saveFrequencyTable returns false and
        // shows a critical box naming the path.
        QVERIFY(!tab.saveFrequencyTable(nowhere));
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Save frequency table"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(box.text(), QStringLiteral("Unable to open \"%1\".").arg(nowhere));
    }
};

QTEST_MAIN(tst_TableTab)
#include "tst_tabletab.moc"
