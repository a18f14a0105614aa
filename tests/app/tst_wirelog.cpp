/*
 * Tests the process-wide DeviceWireLog through KAVMainWindow: it collects lines while a connection
 * exchanges data, it is saved to a chosen file by the saveWireLog action, and it is capped at a
 * fixed capacity. Because the log and the current USBFtdiLibrary are global, cleanup clears both
 * after every test. Each save goes through saveFrom, which answers the file dialog.
 */
#include "DeviceWireLog.h"
#include "KAVDemoUnits.h"
#include "KAVMainWindow.h"
#include "ModalAnswer.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QAction>
#include <QFileDialog>
#include <QtTest>

// The wire log a user saves from the main window for a support request.
class tst_WireLog : public QObject
{
    Q_OBJECT

    // Triggers "Save wire log..." and answers its file dialog with the path.
    static void saveFrom(KAVMainWindow &window, const QString &path)
    {
        // The answer is set up before the action is triggered, so it is waiting when the dialog
        // opens; wasShown then proves the action really asked for a file.
        ModalAnswer answer(
            [path](QWidget *pModal) {
                auto *pDialog = qobject_cast<QFileDialog *>(pModal);
                pDialog->selectFile(path);
                static_cast<QDialog *>(pDialog)->accept();
            },
            "QFileDialog");
        // The action is looked up by its object name, so the name must stay saveWireLog.
        window.findChild<QAction *>(QStringLiteral("saveWireLog"))->trigger();
        QVERIFY(answer.wasShown());
    }

private slots:
    void cleanup()
    {
        // Runs after each test so no test sees another test's library or log lines.
        USBFtdiLibrary::setCurrent(nullptr);
        DeviceWireLog::clear();
    }

    void savesTheExchangesOfAConnection()
    {
        // The demo bus is installed as the current library before the window is built.
        USBFtdiLibrary::setCurrent(KAVDemoUnits::createBus());
        KAVMainWindow window;
        // onTimeout is called once, and the device list is read after it.
        window.getConnectionState().onTimeout();
        const auto devices = window.getConnectionState().getAvailableDevices();
        QVERIFY(!devices.isEmpty());
        const DeviceResult result = window.getConnectionState().connect(devices.first(), 500000);
        QVERIFY2(result.isSuccess(), qPrintable(result.message()));
        window.getConnectionState().disconnect();

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("zolt-wire.log"));
        saveFrom(window, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        // MultilineOption lets ^ match at each line start: some line must begin with an
        // hh:mm:ss.mmm time followed by "device", a number and " > ".
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3} device \d+ > )"),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(text.left(400)));
        // Some line must also hold " < ", the other direction of the exchange.
        QVERIFY2(text.contains(QLatin1String(" < ")), qPrintable(text.left(400)));
    }

    void refusedFileIsReported()
    {
        KAVMainWindow window;
        // One line is appended so the save has content to write.
        DeviceWireLog::append(QStringLiteral("device 0 > 14"));
        QTemporaryDir folder;
        // The folder missing is never created, so writing the file must fail.
        const QString path = folder.filePath(QStringLiteral("missing/zolt-wire.log"));
        // The box is recorded so that its title, icon and text can be checked.
        ModalAnswer box({}, "QMessageBox");
        saveFrom(window, path);
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Save wire log"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QVERIFY2(box.text().startsWith(QStringLiteral("Cannot write ")), qPrintable(box.text()));
        QVERIFY2(box.text().contains(QLatin1String("missing/zolt-wire.log")), qPrintable(box.text()));
        QVERIFY(!QFile::exists(path));
    }

    void keepsTheLastLines()
    {
        // Appends Capacity + 5 numbered lines. If Capacity were 100, these are 0 to 104, and only
        // 5 to 104 remain.
        for (int i = 0; i < DeviceWireLog::Capacity + 5; ++i)
            DeviceWireLog::append(QString::number(i));
        const QStringList lines = DeviceWireLog::lines();
        QCOMPARE(lines.count(), DeviceWireLog::Capacity);
        // Each stored line ends in a space and the appended text, so the oldest kept ends in " 5"
        // and the newest in " " followed by Capacity + 4.
        QVERIFY(lines.first().endsWith(QLatin1String(" 5")));
        QVERIFY(lines.last().endsWith(QStringLiteral(" %1").arg(DeviceWireLog::Capacity + 4)));
    }
};

QTEST_MAIN(tst_WireLog)
#include "tst_wirelog.moc"
