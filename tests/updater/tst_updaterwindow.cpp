/*
 * Drives the updater window, which swaps a staged package in for the installed program, and checks
 * its label, its buttons and the files left on disk for each outcome. init empties both temporary
 * folders before every test function and writes an executable old program, so each test starts
 * from the same installed state. stage() then writes the staged file and stores a signed,
 * compressed manifest naming a version and checksum. Tests press Next or Cancel through press(),
 * and most end with verifyEndState: Next hidden, Cancel relabelled "Done", and the window closed
 * by it. initTestCase calls useTestKey once, before any of this.
 */
#include "KAVUpdaterWindow.h"
#include "PackageUpdateServer.h"
#include "UpdateTestTools.h"
#include "UpdaterAppData.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpdateTestTools;

namespace {

// Two shell scripts whose output differs, so file contents and what the installed program prints
// both tell the versions apart.
const QByteArray OldProgram = "#!/bin/sh\necho old version\n";
const QByteArray NewProgram = "#!/bin/sh\necho new version\n";

} // namespace

class tst_UpdaterWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_appDir;
    QTemporaryDir m_dataDir;

    // A full press and release, so the button emits clicked as it would for a real click.
    static void press(QPushButton *pButton)
    {
        QTest::mousePress(pButton, Qt::LeftButton);
        QTest::mouseRelease(pButton, Qt::LeftButton);
    }

    // The new version staged as a check leaves it: the file and the signed
    // manifest that names it.
    bool stage(const KAVUpdaterWindow &window, const QByteArray &program, const QByteArray &named = NewProgram)
    {
        // The checksum comes from named rather than from program, so a test can stage one file
        // while the manifest names another.
        const QByteArray manifest = QStringLiteral(R"(<m><app MajorVersion="3" MinorVersion="2" Checksum="%1"/></m>)")
                                        .arg(crc32Of(named))
                                        .toLatin1();
        // The manifest is stored only if the staged file was written, and both must succeed for
        // stage to return true.
        return writeFile(window.getStagedPath(), program)
               && storeSignedManifest(m_dataDir.path(), "ZoltProgrammer", manifest);
    }

    static void verifyEndState(KAVUpdaterWindow &window)
    {
        // isVisible() is true only while the window itself is shown, which is why every caller
        // shows the window first.
        QVERIFY(!window.getNextButton()->isVisible());
        QCOMPARE(window.getCancelButton()->text(), QStringLiteral("Done"));
        press(window.getCancelButton());
        QVERIFY(!window.isVisible());
    }

private slots:
    void initTestCase() { useTestKey(); }

    // The QTemporaryDir objects live as long as the test object, so their contents are removed and
    // the folders recreated to isolate each test function.
    void init()
    {
        for (const QTemporaryDir *pDir : {&m_appDir, &m_dataDir}) {
            QDir(pDir->path()).removeRecursively();
            QDir().mkpath(pDir->path());
        }
        const QString executable = m_appDir.filePath(UpdaterAppData::executableName("ZoltProgrammer"));
        QVERIFY(writeFile(executable, OldProgram));
        // The old program is made executable so onlyTheSignedVersionIsInstalled can check that a
        // refused install leaves it runnable.
        QVERIFY(QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner));
    }

    void paths()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        // The staged package sits in the data folder as .pkg, and the old copy goes beside the
        // executable as .old; .exe is added on Windows only.
        QCOMPARE(window.getStagedPath(), m_dataDir.filePath("ZoltProgrammer.pkg"));
        QCOMPARE(window.getOldCopyPath(), m_appDir.filePath("ZoltProgrammer.old"));
#ifdef Q_OS_WIN
        QCOMPARE(window.getExecutablePath(), m_appDir.filePath("ZoltProgrammer.exe"));
#else
        QCOMPARE(window.getExecutablePath(), m_appDir.filePath("ZoltProgrammer"));
#endif
        QCOMPARE(window.getLabel()->text(),
                 QStringLiteral("Zolt Programmer will be updated with the latest version.\nClick \"Next\" to continue."));
        // The title bar shows no context-help button.
        QVERIFY(!(window.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void noStagedPackage()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        // With nothing staged, Next ends in the error state and the installed program is
        // untouched.
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(), "Unable to find the latest update package.\nCheck for updates online or visit "
                                                + PackageUpdateServer::makerWebAddress() + ".");
        QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
        verifyEndState(window);
    }

    void successfulSwap()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        QVERIFY(stage(window, NewProgram));
        // A leftover old copy from an earlier update must be replaced by the program being swapped
        // out.
        QVERIFY(writeFile(window.getOldCopyPath(), "from the update before"));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(), QStringLiteral("Update completed!"));
        QCOMPARE(readFile(window.getExecutablePath()), NewProgram);
        QCOMPARE(readFile(window.getOldCopyPath()), OldProgram);
        QVERIFY(QFile::exists(window.getStagedPath())); // kept for the record
#ifndef Q_OS_WIN
        // The staged file was plain data; the installed one must run.
        QProcess program;
        // The output shows which script was installed, and running it at all shows it was given
        // execute permission.
        program.start(window.getExecutablePath(), QStringList());
        QVERIFY2(program.waitForFinished(10000), qPrintable(program.errorString()));
        QCOMPARE(program.readAllStandardOutput(), QByteArray("new version\n"));
#endif
        verifyEndState(window);
    }

    void oldCopyInUse()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        QVERIFY(stage(window, NewProgram));
        // Something that cannot be removed stands where the old copy goes.
        QVERIFY(QDir().mkpath(window.getOldCopyPath() + "/busy"));
        // Two rounds show that a failed attempt can be retried and leaves the same state each
        // time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            press(window.getNextButton());
            QCOMPARE(window.getLabel()->text(),
                     QStringLiteral("Zolt Programmer is still running.\nClose all instances of Zolt Programmer and try again."));
            QCOMPARE(window.getNextButton()->text(), QStringLiteral("Try again"));
            QVERIFY(window.getNextButton()->isVisible());
            QCOMPARE(window.getCancelButton()->text(), QStringLiteral("Cancel"));
            QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
        }
        // Once the obstacle is gone, the next press completes the swap.
        QVERIFY(QDir(window.getOldCopyPath()).removeRecursively());
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(), QStringLiteral("Update completed!"));
        QCOMPARE(readFile(window.getExecutablePath()), NewProgram);
        verifyEndState(window);
    }

    void executableMissing()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        QVERIFY(stage(window, NewProgram));
        // With the executable gone, the window reports that it cannot remove the old version and
        // ends.
        QVERIFY(QFile::remove(window.getExecutablePath()));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(),
                 QStringLiteral("Unable to remove old version of Zolt Programmer.\nCheck your permissions."));
        verifyEndState(window);
    }

    void onlyTheSignedVersionIsInstalled_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        // Three different signature faults share this one reason.
        const QString unsigned_ = "The stored update manifest is not signed by the maker.";
        QTest::newRow("staged file is not the one the manifest names")
            << "other file" << "The staged package ZoltProgrammer.pkg does not match the signed update manifest.";
        QTest::newRow("staged package cannot be read")
            << "folder" << "The staged package ZoltProgrammer.pkg does not match the signed update manifest.";
        QTest::newRow("manifest signature missing") << "no signature" << unsigned_;
        QTest::newRow("manifest signed with another key") << "other key" << unsigned_;
        QTest::newRow("manifest changed after signing") << "manifest changed" << unsigned_;
        QTest::newRow("no signed manifest") << "no manifest" << "No signed update manifest is stored.";
    }

    void onlyTheSignedVersionIsInstalled()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        QVERIFY(stage(window, NewProgram));
        // stage stores the manifest as a compressed .pkm.qz copy in the data folder, with its
        // signature beside it as .sig.
        const QString copy = m_dataDir.filePath("ZoltProgrammer.pkm.qz");
        if (change == "other file")
            QVERIFY(writeFile(window.getStagedPath(), "#!/bin/sh\necho not from the maker\n"));
        else if (change == "folder")
            QVERIFY(QFile::remove(window.getStagedPath()) && QDir().mkpath(window.getStagedPath()));
        else if (change == "no signature")
            QVERIFY(QFile::remove(copy + ".sig"));
        else if (change == "other key")
            QVERIFY(writeFile(copy + ".sig", signWithTestKey(readFile(copy), "intruder")));
        else if (change == "manifest changed")
            QVERIFY(writeFile(copy, qCompress(R"(<m><app MajorVersion="3" MinorVersion="2" Checksum="1"/></m>)")));
        else if (change == "no manifest")
            QVERIFY(QFile::remove(copy));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(), "The latest update package cannot be verified and is not installed.\n" + reason
                                                + "\nCheck for updates online or visit "
                                                + PackageUpdateServer::makerWebAddress() + ".");
        // After a refusal, the installed file is unchanged, still executable, and no old copy
        // exists, so verification happens before any file is moved.
        QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
        QVERIFY(QFileInfo(window.getExecutablePath()).isExecutable());
        QVERIFY(!QFile::exists(window.getOldCopyPath()));
        verifyEndState(window);
    }

    void cancelCloses()
    {
        // Cancel closes the window without installing anything.
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        press(window.getCancelButton());
        QVERIFY(!window.isVisible());
        QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
    }
};

QTEST_MAIN(tst_UpdaterWindow)
#include "tst_updaterwindow.moc"
