/*
 * Tests the "to device" (upload) and "from device" (download) procedures through the main window's
 * programs tab, against an emulated FTDI bus of demo units that runs on a virtual clock. init
 * makes the bus and clock current before it builds the window, and cleanup destroys the window
 * before it unsets them, so the window never runs without either. Each test connects a
 * device-combo row, fills the document, clicks a tab button and answers the modal boxes with
 * BoxAnswers or ModalAnswer. An event filter on the tab records every progress dialog when it is
 * polished. Tests can then check the dialog's look after the procedure has removed it.
 */
#include "KAVDemoUnits.h"
#include "KAVEmulatedUnit.h"
#include "KAVIClock.h"
#include "KAVIProgramsStreamProgressBar.h"
#include "KAVMainWindow.h"
#include "KAVTableTab.h"
#include "KAVDeviceRow.h"
#include "KAVTransfer.h"
#include "KAV_III_UiTab.h"
#include "BoxAnswers.h"
#include "ModalAnswer.h"
#include "ProgramFixtures.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QCheckBox>
#include <QSettings>
#include <QComboBox>
#include <QStatusBar>
#include <QLabel>
#include <QTabWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace fixtures;

namespace {

// What a progress dialog looked like while a procedure ran.
struct DialogSeen
{
    // Label text as it stood when the dialog was polished, not when it closed.
    QString label;
    int maximum;
    Qt::WindowModality modality;
    // True when the dialog has any QPushButton child at all, not only a button labelled Cancel.
    bool hasCancel;
    // Taken from the window-close-button hint flag, not from whether a close button is drawn.
    bool hasClose;
};

} // namespace

// "to device" and "from device" through the real programs tab, against the
// demo units in virtual time.
class tst_TransferTab : public QObject
{
    Q_OBJECT

    std::shared_ptr<USBFtdiEmulatedBus> m_pBus;
    // Replaced mid-test by statusBarAndVerifyChoice, which is why tab() and document() always read
    // through it.
    std::unique_ptr<KAVMainWindow> m_pWindow;
    // Installed as the current clock in init; it is a member, so it outlives the window that
    // cleanup destroys first.
    KAVVirtualClock m_clock;
    // Filled only by eventFilter; cleared in init and again before a download so that first()
    // refers to that procedure's dialog.
    QList<DialogSeen> m_dialogs;
    // Kept apart from tab() so the filter is removed from the same object it was installed on,
    // even after the window is rebuilt.
    KAVTableTab *m_pTab = nullptr;

    KAVTableTab &tab() { return *m_pWindow->getTableTab(); }
    KAVDocument &document() { return m_pWindow->getDocument(); }

    // The demo units are listed, and their chips numbered, in the order of KAVDemoUnits.
    std::shared_ptr<KAVEmulatedUnit> connectRow(int row)
    {
        // Selecting the row and clicking Connect connects that unit.
        tab().getDeviceCombo()->setCurrentIndex(row);
        tab().getConnectButton()->click();
        // A unit sits at chip index 0 or 1 of its row; the Castor at row 3 is at chip 1, as
        // failedSignatureReadThenEachProcedure shows.
        auto pUnit = m_pBus->getUnit(row, 0);
        if (!pUnit)
            pUnit = m_pBus->getUnit(row, 1);
        // Yields an empty pointer when neither chip holds a unit or the unit is not a
        // KAVEmulatedUnit; callers QVERIFY it.
        return std::dynamic_pointer_cast<KAVEmulatedUnit>(pUnit);
    }

    QStringList tableNames()
    {
        QStringList names;
        // Column 0 holds each program's name; every row is assumed to have an item there.
        for (int row = 0; row < tab().getTable()->rowCount(); ++row)
            names << tab().getTable()->item(row, 0)->text();
        return names;
    }

    // Notes each progress dialog the tab gets, once the procedure has set it
    // up and first lets events through.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        // Only dialogs whose parent is the tab itself send ChildPolished here; a dialog parented
        // elsewhere is never recorded.
        if (pWatched == m_pTab && pEvent->type() == QEvent::ChildPolished) {
            if (auto *pDialog = qobject_cast<KAVIProgramsStreamProgressBar *>(
                    static_cast<QChildEvent *>(pEvent)->child())) {
                m_dialogs << DialogSeen{pDialog->labelText(), pDialog->maximum(), pDialog->windowModality(),
                                        pDialog->findChild<QPushButton *>() != nullptr,
                                        bool(pDialog->windowFlags() & Qt::WindowCloseButtonHint)};
            }
        }
        // Never consumes the event, so the tab still handles it as usual.
        return false;
    }

private slots:
    void init()
    {
        // Each test gets a fresh bus, so faults injected and flash written by an earlier test do
        // not carry over.
        m_pBus = KAVDemoUnits::createBus();
        USBFtdiLibrary::setCurrent(m_pBus);
        KAVIClock::setCurrent(&m_clock);
        m_pWindow = std::make_unique<KAVMainWindow>();
        // Runs one connection poll by hand, so the device combo lists the demo units before any
        // test reads it.
        m_pWindow->getConnectionState().onTimeout();
        m_dialogs.clear();
        m_pTab = m_pWindow->getTableTab();
        // Installed per test because the window, and with it the tab, is rebuilt each time.
        m_pTab->installEventFilter(this);
    }

    void cleanup()
    {
        // Removed before the window is destroyed, while m_pTab still points at a live object.
        m_pTab->removeEventFilter(this);
        m_pWindow.reset();
        KAVIClock::setCurrent(nullptr);
        USBFtdiLibrary::setCurrent(nullptr);
        m_pBus.reset();
    }

    void progressDialog()
    {
        KAVIProgramsStreamProgressBar dialog(&tab());
        // The dialog is window-modal, runs from 0 to 100, and carries the download label even when
        // built directly.
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QCOMPARE(dialog.minimum(), 0);
        QCOMPARE(dialog.maximum(), 100);
        QCOMPARE(dialog.labelText(), QString("Downloading program table"));
        // With no push button and no close hint, the user has no way to cancel a running
        // procedure.
        QVERIFY(!dialog.findChild<QPushButton *>());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        // Driven through the IProgress interface, as a procedure would drive it.
        KAV_I_ProgramsStream::IProgress &progress = dialog;
        progress.setProgress(42);
        QCOMPARE(dialog.value(), 42);
        progress.setProgress(100);
        QCOMPARE(dialog.value(), 100); // stays until the procedure closes it
    }

    // Every demo unit: upload the document, clear it, keep one program of a
    // name that is on the unit, download, and see the table filled.
    void everyDemoUnit_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("downloadBox"); // empty: no box
        QTest::addColumn<QStringList>("names");   // after the download
        // The disabled reason for row 0; with the "disabled:" prefix it means the button is off
        // and this text is its tooltip.
        const QString refused = "Downloading of programs is not supported by the current firmware version";
        // The "disabled:" prefix is nine characters, which is why the test later strips it with
        // mid(9).
        QTest::newRow("9 fw 1.4") << 0 << "disabled:" + refused << QStringList{"Beta"};
        // An empty box means the download runs with no message, and the table ends with the kept
        // Beta plus the uploaded names.
        QTest::newRow("9 fw 2.1") << 1 << QString() << QStringList{"Alpha", "Beta", "Gamma"};
        QTest::newRow("32 fw 1.2: no download")
            << 2
            << "disabled:The Ondra Vesta (product 32/1) cannot send its program table back: its firmware has no download."
            << QStringList{"Beta"};
        QTest::newRow("16 fw 3.1") << 3 << QString() << QStringList{"Alpha", "Beta", "Gamma"};
        // The expected list holds the kept Beta and the other names as this unit reports them
        // back.
        QTest::newRow("22 fw 1.0") << 4 << QString() << QStringList{"Beta", "Program 1", "Program 2", "Program 3"};
    }

    void everyDemoUnit()
    {
        QFETCH(int, row);
        QFETCH(QString, downloadBox);
        QFETCH(QStringList, names);
        const auto pUnit = connectRow(row);
        QVERIFY(pUnit);
        QVERIFY(tab().getUploadButton()->isEnabled());

        // Three programs, one with the bipolar option; the box answers below carry the upload past
        // options a unit does not keep.
        document().addProgram(simple("Alpha", {{7.83, 60}, {120.5, 180}}, KAVIProgram::OptionBipolar));
        document().addProgram(simple("Beta", ramp(5, 10.0, 30)));
        document().addProgram(simple("Gamma", {{1000.0, 600}}));
        // Makes the table match the document before the upload reads it.
        tab().refreshTable();
        {
                BoxAnswers boxes; // goes on past the options a Vesta does not keep
                tab().getUploadButton()->click();
                // An empty others() list means no box appeared beyond those BoxAnswers answers.
                QCOMPARE(boxes.others(), QStringList());
        }
        QVERIFY(tab().getUploadButton()->isEnabled());
        // After an upload, the download button is on exactly for the rows without a "disabled:"
        // reason.
        QCOMPARE(tab().getDownloadButton()->isEnabled(), !downloadBox.startsWith("disabled:"));
        // The first three flash bytes no longer all being 0xFF shows the upload wrote the table.
        QVERIFY(pUnit->getTableFlash().left(3) != QByteArray(3, char(0xFF)));
        // The recorded dialog must be window-modal with no cancel and no close, and none may
        // remain as a child afterwards.
        QVERIFY(!m_dialogs.isEmpty());
        QCOMPARE(m_dialogs.first().modality, Qt::WindowModal);
        QVERIFY(!m_dialogs.first().hasCancel);
        QVERIFY(!m_dialogs.first().hasClose);
        QVERIFY(tab().findChildren<KAVIProgramsStreamProgressBar *>().isEmpty());

        // Clear, then keep one program named Beta with different content, to see whether the
        // download overwrites it.
        tab().onClearClicked();
        const auto pMine = simple("Beta", {{2.0, 2}});
        document().addProgram(pMine);
        tab().refreshTable();
        m_dialogs.clear();
        // For a unit that cannot download, the test checks the tooltip and the unchanged table,
        // and ends there.
        if (downloadBox.startsWith("disabled:")) {
            // the reason is on the button, nothing to press
            QVERIFY(!tab().getDownloadButton()->isEnabled());
            QCOMPARE(tab().getDownloadButton()->toolTip(), "Download programs.\n" + downloadBox.mid(9));
            QCOMPARE(tableNames(), names);
            return;
        }
        {
            ModalAnswer box({}, "QMessageBox");
            tab().getDownloadButton()->click();
            if (downloadBox.isEmpty()) {
                // The failure message shows the unexpected box's title and text.
                QVERIFY2(!box.wasShown(), qPrintable(box.title() + ": " + box.text()));
            } else {
                // QTRY lets the event loop run until the box appears.
                QTRY_VERIFY(box.wasShown());
                QCOMPARE(box.title(), QString("Download programs"));
                QCOMPARE(box.text(), downloadBox);
            }
        }
        QCOMPARE(tableNames(), names);
        // The document still holds the same Beta object, so a download keeps a program whose name
        // is already present.
        QCOMPARE(document().getProgram("Beta"), KAVProgramPtr(pMine));
        QVERIFY(tab().getDownloadButton()->isEnabled());
        if (names.size() > 1) {
            // The download dialog uses the same label and maximum as the one built directly in
            // progressDialog.
            QCOMPARE(m_dialogs.first().label, QString("Downloading program table"));
            QCOMPARE(m_dialogs.first().maximum, 100);
        }
    }

    void failedUploadShowsOneBox()
    {
        // Row 3 is the Castor.
        const auto pUnit = connectRow(3);
        // The first time the unit sees this command byte it answers with the value 2. The tab must
        // report this with one Critical box, "Target device is busy".
        KAVEmulatedUnit::Fault busy;
        busy.commandByte = 0x25;
        busy.occurrence = 1;
        busy.value = 2;
        pUnit->injectFault(busy);
        document().addProgram(simple("Alpha", {{7.83, 60}}));

        ModalAnswer box({}, "QMessageBox");
        tab().getUploadButton()->click();
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QString("Upload error"));
        QCOMPARE(box.text(), QString("Target device is busy"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        // Both buttons come back on and no progress dialog is left after the failure.
        QVERIFY(tab().getUploadButton()->isEnabled());
        QVERIFY(tab().getDownloadButton()->isEnabled());
        QVERIFY(tab().findChildren<KAVIProgramsStreamProgressBar *>().isEmpty());
    }

    void uploadRefusals_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // An empty document is refused before any transfer.
        QTest::newRow("no programs") << true << "No programs"
                                     << "No programs were selected.\nPlease, use at least one program.";
        // The one program asks for 7530000 Hz, above the 4294967.295 Hz bound in the message, so 1
        // of 1 programs cannot be held.
        QTest::newRow("beyond the format") << false << "Config error"
                                           << "The Ondra Castor (table format III) cannot hold 1 of the 1 programs:\n"
                                              "- 1 with a frequency outside 0 to 4294967.295 Hz\n\"Radio\".";
    }

    void uploadRefusals()
    {
        QFETCH(bool, empty);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const auto pUnit = connectRow(3);
        if (!empty)
            document().addProgram(simple("Radio", {{7530000.0, 60}}));
        ModalAnswer box({}, "QMessageBox");
        tab().getUploadButton()->click();
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), title);
        QCOMPARE(box.text(), text);
        QVERIFY(tab().getUploadButton()->isEnabled());
        // The flash is still all 0xFF after the refusal, so nothing was written.
        QCOMPARE(pUnit->getTableFlash(), QByteArray(pUnit->getTableFlash().size(), char(0xFF)));
    }

    // A unit pulled out during an upload leaves the buttons off, as for any disconnected unit.
    void unplugDuringUpload()
    {
        const auto pUnit = connectRow(1);
        KAVEmulatedUnit::Fault unplug;
        // An unplug fault, triggered the first time the unit sees this command byte during the
        // upload.
        unplug.kind = KAVEmulatedUnit::Fault::Unplug;
        unplug.commandByte = 0x13;
        unplug.occurrence = 1;
        pUnit->injectFault(unplug);
        document().addProgram(simple("Alpha", {{7.83, 60}}));

        ModalAnswer box({}, "QMessageBox");
        tab().getUploadButton()->click();
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QString("Upload error"));
        m_pWindow->getConnectionState().onTimeout(); // the watcher notices at its next poll
        // Once the poll has seen the unplug, both buttons are off.
        QVERIFY(!tab().getUploadButton()->isEnabled());
        QVERIFY(!tab().getDownloadButton()->isEnabled());
    }

    // While a procedure runs, nothing the user does reaches the window:
    // Escape and the close buttons leave the dialog and the window open, a
    // click on Connect or on the interface tab's button starts nothing.
    void inputDuringProcedure_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("action");
        // Three procedures times seven actions gives 21 rows.
        for (const char *const procedure : {"upload", "download", "style"}) {
            for (const char *const action : {"escape", "close dialog", "close window", "alt+f4", "connect",
                                             "configure interfaces", "to device"})
                QTest::addRow("%s: %s", procedure, action) << QString(procedure) << QString(action);
        }
    }

    void inputDuringProcedure()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, action);
        const auto pUnit = connectRow(3); // the Castor takes all three procedures
        QVERIFY(pUnit);
        // A KAV-III UI tab whose configure button is both the "style" procedure and one of the
        // actions to try.
        auto *pUiTab = new KAV_III_UiTab(m_pWindow->getTabWidget(), &document(), &m_pWindow->getConnectionState());
        m_pWindow->getTabWidget()->addTab(pUiTab, "KAV-III UI");
        // Twelve programs, P0 to P11; the download case later checks that exactly these 12 come
        // back.
        for (int p = 0; p < 12; ++p)
            document().addProgram(simple(QString("P%1").arg(p), ramp(40, 1.0 + p, 60)));
        tab().refreshTable();
        // The download case first uploads these programs, then empties the document so the
        // download refills it.
        if (procedure == "download") {
            BoxAnswers boxes;
            tab().getUploadButton()->click();
            QCOMPARE(boxes.others(), QStringList());
            document().clearPrograms();
        }
        // The window is shown and exposed so key clicks, mouse clicks and close requests go to
        // real widgets.
        m_pWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
        // Counts bytes equal to 0x20 in the unit's command log. Afterwards the count must rise by
        // one for upload and style and stay the same for download.
        const int entriesBefore = pUnit->commandLog().count('\x20');

        bool acted = false;
        bool dialogStayed = false;
        // A zero-interval timer fires whenever the event loop runs, including the loop the
        // procedure runs inside the click.
        QTimer actor;
        actor.setInterval(0);
        connect(&actor, &QTimer::timeout, this, [&] {
            auto dialogs = m_pWindow->findChildren<KAVIProgramsStreamProgressBar *>();
            // Waits until a visible dialog exists, and acts only once.
            if (acted || dialogs.isEmpty() || !dialogs.first()->isVisible())
                return;
            acted = true;
            actor.stop(); // a due timer would fill every 10 ms slice of the procedure
            KAVIProgramsStreamProgressBar *pDialog = dialogs.first();
            if (action == "escape")
                QTest::keyClick(pDialog, Qt::Key_Escape);
            else if (action == "close dialog")
                pDialog->close();
            else if (action == "close window")
                m_pWindow->close();
            else if (action == "alt+f4")
                QTest::keyClick(m_pWindow.get(), Qt::Key_F4, Qt::AltModifier);
            else if (action == "connect")
                QTest::mouseClick(tab().getConnectButton(), Qt::LeftButton);
            else if (action == "configure interfaces")
                QTest::mouseClick(pUiTab->getConfigureButton(), Qt::LeftButton);
            else
                QTest::mouseClick(tab().getUploadButton(), Qt::LeftButton);
            // Read right after the action, before the procedure can close the dialog itself.
            dialogStayed = pDialog->isVisible();
        });
        // Started before the click, because the click returns only when the procedure has ended.
        actor.start();
        {
        BoxAnswers boxes;
        if (procedure == "upload")
            QTest::mouseClick(tab().getUploadButton(), Qt::LeftButton);
        else if (procedure == "download")
            QTest::mouseClick(tab().getDownloadButton(), Qt::LeftButton);
        else
            pUiTab->getConfigureButton()->click();
        // Stops the timer in case it never acted.
        actor.stop();

        QVERIFY(acted);
        QVERIFY(dialogStayed);
        QCOMPARE(boxes.others(), QStringList());
        QVERIFY(m_pWindow->isVisible());
        QVERIFY(m_pWindow->getConnectionState().isConnected());
        // exactly one procedure ran, to its end
        QCOMPARE(pUnit->commandLog().count('\x20'), entriesBefore + (procedure == "download" ? 0 : 1));
        QVERIFY(!pUnit->isProgramming());
        // The download brings back all twelve programs.
        if (procedure == "download")
            QCOMPARE(document().getProgramCount(), 12);
        QVERIFY(m_pWindow->findChildren<KAVIProgramsStreamProgressBar *>().isEmpty());
        }
        // and input reaches the window again; the downloaded programs are an
        // unsaved change, so closing asks first and Discard lets it go
        ModalAnswer saveQuestion([](QWidget *pModal) {
            auto *pBox = qobject_cast<QMessageBox *>(pModal);
            QTest::mouseClick(pBox->button(QMessageBox::Discard), Qt::LeftButton);
        }, "QMessageBox");
        m_pWindow->close();
        // Only the download leaves unsaved changes, so only the download case asks.
        QCOMPARE(saveQuestion.wasShown(), procedure == "download");
        QVERIFY(!m_pWindow->isVisible());
    }

    // "Complete list", then "to device" on a Castor: one box names what the
    // unit cannot hold; Escape and Enter cancel (nothing reaches the unit),
    // "Upload without them" writes the rest, and "from device" gives back
    // exactly those programs.
    void builtinsToCastor_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Upload without them") << "upload";
    }

    void builtinsToCastor()
    {
        QFETCH(QString, answer);
        const auto pUnit = connectRow(3);
        QVERIFY(pUnit);
        QString errorText;
        // Loads the "Complete list" into the document; on failure the test prints the error text.
        QVERIFY2(document().loadBuiltins(errorText), qPrintable(errorText));
        tab().refreshTable();
        // Names before the upload, used to check what comes back.
        const QStringList all = document().getProgramNames();

        QString boxText;
        // Records the box text, then answers with Escape, Enter, or a click on the button whose
        // text matches.
        ModalAnswer box([&](QWidget *pModal) {
            auto *pBox = qobject_cast<QMessageBox *>(pModal);
            boxText = pBox->text();
            if (answer == "escape") {
                QTest::keyClick(pBox, Qt::Key_Escape);
            } else if (answer == "enter") {
                QTest::keyClick(pBox, Qt::Key_Return);
            } else {
                for (QAbstractButton *pButton : pBox->buttons()) {
                    if (pButton->text() == "Upload without them")
                        QTest::mouseClick(pButton, Qt::LeftButton);
                }
            }
        }, "QMessageBox");
        tab().getUploadButton()->click();
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QString("Upload programs"));
        QCOMPARE(box.icon(), QMessageBox::Warning);
        QVERIFY2(boxText.startsWith("The Ondra Castor (table format III) cannot hold "), qPrintable(boxText));
        // The box must also say how many more there are.
        QVERIFY2(boxText.contains(" more."), qPrintable(boxText));
        if (answer != "upload") {
            // Escape and Enter both cancel: the flash stays all 0xFF.
            QCOMPARE(pUnit->getTableFlash(), QByteArray(pUnit->getTableFlash().size(), char(0xFF)));
            return;
        }

        // Empties the table so the download shows only what the unit holds.
        tab().onClearClicked();
        {
            BoxAnswers boxes;
            tab().getDownloadButton()->click();
            QCOMPARE(boxes.others(), QStringList());
        }
        // Counting space-separated words from 0, the model and format take words 1 to 5 and
        // "cannot hold" takes 6 and 7, so the count is word 8.
        const int unfit = boxText.section(' ', 8, 8).toInt(); // "... cannot hold N of the M programs"
        QVERIFY(unfit > 0);
        // The table holds exactly the programs that fit, and each was in the original list.
        QCOMPARE(tableNames().size(), all.size() - unfit);
        for (const QString &name : tableNames())
            QVERIFY(all.contains(name));
    }

    // A unit whose signature cannot be read stays connected with an unknown
    // firmware version, also after an earlier connection read it: every
    // procedure refuses with the advice to connect it again, and sends nothing.
    void failedSignatureReadThenEachProcedure_data()
    {
        QTest::addColumn<bool>("connectedBefore");
        QTest::newRow("first connection") << false;
        QTest::newRow("after a connection that read 3.1") << true;
    }

    void failedSignatureReadThenEachProcedure()
    {
        QFETCH(bool, connectedBefore);
        KAVEmulatedUnit::Fault busy;
        busy.commandByte = 0x12; // the signature page
        // When connected before, the earlier connection's signature read used up occurrence 1, so
        // the fault must hit the second read.
        busy.occurrence = connectedBefore ? 2 : 1;
        busy.value = 2;
        if (connectedBefore) {
            connectRow(3);
            QVERIFY(m_pWindow->getConnectionState().getDevice()->isFirmwareVersionKnown());
            // Clicking Connect on a connected unit disconnects it.
            tab().getConnectButton()->click(); // disconnect
            QVERIFY(!m_pWindow->getConnectionState().isConnected());
        }
        // Faults are injected on the Castor at chip 1 directly, before the connection that should
        // fail.
        const auto pUnit = std::dynamic_pointer_cast<KAVEmulatedUnit>(m_pBus->getUnit(3, 1));
        QVERIFY(pUnit);
        pUnit->injectFault(busy);
        connectRow(3);
        QVERIFY(m_pWindow->getConnectionState().isConnected());
        QVERIFY2(tab().getDeviceInfoLabel()->text().contains("Unable to obtaining product signature"),
                 qPrintable(tab().getDeviceInfoLabel()->text()));
        // The connection stays up while the firmware version is unknown.
        QVERIFY(!m_pWindow->getConnectionState().getDevice()->isFirmwareVersionKnown());

        document().addProgram(simple("Alpha", {{7.83, 60}}));
        // Created only for its configure button; it is not added to the tab widget.
        auto *pUiTab = new KAV_III_UiTab(m_pWindow->getTabWidget(), &document(), &m_pWindow->getConnectionState());
        const int commandsBefore = pUnit->commandCount();
        const QString advice = KAVTransfer::unknownFirmwareText();
        // Each of the three buttons stays on, and pressing it shows the advice. The download box
        // has its own title; the other two show "Upload error".
        for (QPushButton *pButton : {tab().getUploadButton(), tab().getDownloadButton(), pUiTab->getConfigureButton()}) {
            QVERIFY(pButton->isEnabled());
            ModalAnswer box({}, "QMessageBox");
            pButton->click();
            QTRY_VERIFY(box.wasShown());
            QCOMPARE(box.text(), advice);
            QCOMPARE(box.title(), QString(pButton == tab().getDownloadButton() ? "Download programs" : "Upload error"));
        }
        // No command reached the unit and the flash is untouched.
        QCOMPARE(pUnit->commandCount(), commandsBefore);
        QCOMPARE(pUnit->getTableFlash(), QByteArray(pUnit->getTableFlash().size(), char(0xFF)));
    }

    // Three units of one model are told apart by their serial numbers; the
    // older generation has a model name.
    void unitListShowsSerialNumbers()
    {
        QStringList texts;
        for (int i = 0; i < tab().getDeviceCombo()->count(); ++i)
            texts << tab().getDeviceCombo()->itemText(i);
        // The combo order matches the row numbers the other tests use.
        QCOMPARE(texts, (QStringList{"Ondra Vesta VKah009010001", "Ondra Vesta VKbh009020002", "Ondra Vesta VKch032010003",
                                     "Ondra Castor VKbh016010004", "Ondra (older generation) VKah022010005"}));
        connectRow(3);
        // A connected unit's entry gains " (Connected)".
        QCOMPARE(tab().getDeviceCombo()->currentText(), QString("Ondra Castor VKbh016010004 (Connected)"));
    }

    // A finished transfer says what it did; "verify" is remembered.
    void statusBarAndVerifyChoice_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("uploaded");
        QTest::newRow("Castor, verify") << 3 << true << "Uploaded 2 programs; the unit's table was read back and verified.";
        QTest::newRow("Castor, no verify") << 3 << false << "Uploaded 2 programs, not verified.";
        // Row 2 cannot be read back, so even with verify on its upload is reported as not
        // verified.
        QTest::newRow("product 32 cannot be read back") << 2 << true << "Uploaded 2 programs, not verified.";
    }

    void statusBarAndVerifyChoice()
    {
        QFETCH(int, row);
        QFETCH(bool, verify);
        QFETCH(QString, uploaded);
        auto *pVerify = m_pWindow->findChild<QCheckBox *>("verifyCheck");
        QVERIFY(pVerify);
        // A click turns it off, and the choice is written to QSettings at once.
        QVERIFY(pVerify->isChecked()); // on by default
        if (!verify)
            QTest::mouseClick(pVerify, Qt::LeftButton);
        QCOMPARE(QSettings().value("VerifyUpload", true).toBool(), verify);
        const auto pUnit = connectRow(row);
        document().addProgram(simple("Alpha", {{7.83, 60}}));
        document().addProgram(simple("Beta", {{8.0, 60}}));
        tab().refreshTable();
        {
            BoxAnswers boxes;
            QTest::mouseClick(tab().getUploadButton(), Qt::LeftButton);
            QCOMPARE(boxes.others(), QStringList());
        }
        QCOMPARE(m_pWindow->statusBar()->currentMessage(), uploaded);
        // Only units that can download check the download messages; row 2's button is off.
        if (tab().getDownloadButton()->isEnabled()) {
            BoxAnswers boxes;
            QTest::mouseClick(tab().getDownloadButton(), Qt::LeftButton);
            // Every downloaded name is already in the document, so nothing is added.
            QCOMPARE(m_pWindow->statusBar()->currentMessage(),
                     QString("Downloaded 2 programs; none was new, the table already holds every name."));
            tab().onClearClicked();
            QTest::mouseClick(tab().getDownloadButton(), Qt::LeftButton);
            // After clearing, both downloaded programs are new.
            QCOMPARE(m_pWindow->statusBar()->currentMessage(), QString("Downloaded 2 programs; 2 added to the table."));
        }
        // a new window starts with the choice last made
        m_pTab->removeEventFilter(this);
        m_pWindow = std::make_unique<KAVMainWindow>();
        m_pTab = m_pWindow->getTableTab();
        m_pTab->installEventFilter(this);
        // The new window reads the choice back from QSettings.
        QCOMPARE(m_pWindow->findChild<QCheckBox *>("verifyCheck")->isChecked(), verify);
        // The setting is removed so later tests and runs start with verify on.
        QSettings().remove("VerifyUpload");
        Q_UNUSED(pUnit)
    }

    void connectWithoutUnits()
    {
        // A connection state built without the test's window or bus.
        USBConnectionState empty(USBConnectionState::HandshakeProtocol); // lists nothing
        // The device row alone, with no parent widget.
        KAVDeviceRow row(nullptr, &empty);
        ModalAnswer box({}, "QMessageBox");
        QTest::mouseClick(row.getConnectButton(), Qt::LeftButton);
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QString("Error connecting"));
        // The box must begin with this sentence; the full text is printed on failure.
        QVERIFY2(box.text().startsWith("No unit is attached."), qPrintable(box.text()));
    }
};

// QTEST_MAIN builds the application and runs each private slot, with init before and cleanup after
// each one. The moc include that follows is needed because the Q_OBJECT class is declared in this
// .cpp file.
QTEST_MAIN(tst_TransferTab)
#include "tst_transfertab.moc"
