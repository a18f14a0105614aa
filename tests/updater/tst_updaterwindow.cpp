#include "KAVUpdaterWindow.h"
#include "PackageUpdateServer.h"
#include "UpdaterAppData.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

const QByteArray OldProgram = "#!/bin/sh\necho old version\n";
const QByteArray NewProgram = "#!/bin/sh\necho new version\n";

} // namespace

class tst_UpdaterWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_appDir;
    QTemporaryDir m_dataDir;

    static void press(QPushButton *pButton)
    {
        QTest::mousePress(pButton, Qt::LeftButton);
        QTest::mouseRelease(pButton, Qt::LeftButton);
    }

    static void verifyEndState(KAVUpdaterWindow &window)
    {
        QVERIFY(!window.getNextButton()->isVisible());
        QCOMPARE(window.getCancelButton()->text(), QStringLiteral("Done"));
        press(window.getCancelButton());
        QVERIFY(!window.isVisible());
    }

private slots:
    void init()
    {
        for (const QTemporaryDir *pDir : {&m_appDir, &m_dataDir}) {
            QDir(pDir->path()).removeRecursively();
            QDir().mkpath(pDir->path());
        }
        const QString executable = m_appDir.filePath(UpdaterAppData::executableName("ZoltProgrammer"));
        QVERIFY(writeFile(executable, OldProgram));
        QVERIFY(QFile::setPermissions(executable, QFile::permissions(executable) | QFile::ExeOwner));
    }

    void paths()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        QCOMPARE(window.getStagedPath(), m_dataDir.filePath("ZoltProgrammer.pkg"));
        QCOMPARE(window.getOldCopyPath(), m_appDir.filePath("ZoltProgrammer.old"));
#ifdef Q_OS_WIN
        QCOMPARE(window.getExecutablePath(), m_appDir.filePath("ZoltProgrammer.exe"));
#else
        QCOMPARE(window.getExecutablePath(), m_appDir.filePath("ZoltProgrammer"));
#endif
        QCOMPARE(window.getLabel()->text(),
                 QStringLiteral("Zolt Programmer will be updated with the latest version.\nClick \"Next\" to continue."));
        QVERIFY(!(window.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void noStagedPackage()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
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
        QVERIFY(writeFile(window.getStagedPath(), NewProgram));
        QVERIFY(writeFile(window.getOldCopyPath(), "from the update before"));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(), QStringLiteral("Update completed!"));
        QCOMPARE(readFile(window.getExecutablePath()), NewProgram);
        QCOMPARE(readFile(window.getOldCopyPath()), OldProgram);
        QVERIFY(QFile::exists(window.getStagedPath())); // kept for the record
#ifndef Q_OS_WIN
        // The staged file was plain data; the installed one must run.
        QProcess program;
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
        QVERIFY(writeFile(window.getStagedPath(), NewProgram));
        // Something that cannot be removed stands where the old copy goes.
        QVERIFY(QDir().mkpath(window.getOldCopyPath() + "/busy"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            press(window.getNextButton());
            QCOMPARE(window.getLabel()->text(),
                     QStringLiteral("Zolt Programmer is still running.\nClose all instances of Zolt Programmer and try again."));
            QCOMPARE(window.getNextButton()->text(), QStringLiteral("Try again"));
            QVERIFY(window.getNextButton()->isVisible());
            QCOMPARE(window.getCancelButton()->text(), QStringLiteral("Cancel"));
            QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
        }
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
        QVERIFY(writeFile(window.getStagedPath(), NewProgram));
        QVERIFY(QFile::remove(window.getExecutablePath()));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(),
                 QStringLiteral("Unable to remove old version of Zolt Programmer.\nCheck your permissions."));
        verifyEndState(window);
    }

    void failedCopyRestoresExecutable()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        // A staged "package" that cannot be read as a file.
        QVERIFY(QDir().mkpath(window.getStagedPath()));
        press(window.getNextButton());
        QCOMPARE(window.getLabel()->text(),
                 QStringLiteral("Unable to copy new version of Zolt Programmer.\nCheck your permissions."));
        QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
        QVERIFY(QFileInfo(window.getExecutablePath()).isExecutable());
        QVERIFY(!QFile::exists(window.getOldCopyPath()));
        verifyEndState(window);
    }

    void cancelCloses()
    {
        KAVUpdaterWindow window(m_appDir.path(), m_dataDir.path());
        window.show();
        press(window.getCancelButton());
        QVERIFY(!window.isVisible());
        QCOMPARE(readFile(window.getExecutablePath()), OldProgram);
    }
};

QTEST_MAIN(tst_UpdaterWindow)
#include "tst_updaterwindow.moc"
