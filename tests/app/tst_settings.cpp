/*
 * Tests KAVSettings' per-style histories: newest-first string lists, capped at twenty entries,
 * that persist across instances and assert on an unknown key. Every test runs against a store that
 * init() clears and that initTestCase requires to lie under the test-home folder given by the
 * environment. One test starts a second copy of this program with HOME set to an empty temporary
 * folder and the test and XDG variables removed. It shows that the child still writes its settings
 * outside that folder and leaves it empty.
 */
#include "AssertRecorder.h"
#include "KAVSettings.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
        // ctest, or the program itself when started by hand, gives every
        // test its own folders; never the user's store.
        const QString testHome = qEnvironmentVariable("ZOLT_TEST_HOME");
        // Without the test-home variable the store could not be shown to lie inside the test
        // folder, so the run stops here.
        QVERIFY(!testHome.isEmpty());
        // QSettings().fileName() is where the default store lives; it must be inside the test
        // folder.
        QVERIFY2(QSettings().fileName().startsWith(testHome + QLatin1Char('/')), qPrintable(QSettings().fileName()));
    }

    // Clears the store before each test so that history from an earlier test cannot leak into the
    // next.
    void init() { QSettings().clear(); }

    // Adding "a" again moves it to the front instead of adding a duplicate; the other style key
    // keeps its own, still empty, list.
    void moveToFrontWithoutDuplicates()
    {
        KAVSettings settings;
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "a");
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "b");
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "a");
        QCOMPARE(settings.getHistory(KAVSettings::KAV_I_StyleHistory), (QStringList{"a", "b"}));
        QVERIFY(settings.getHistory(KAVSettings::KAV_III_StyleHistory).isEmpty());
    }

    // Adding 1 to 21 keeps the newest twenty, newest first: 21 down to 2, with 1 dropped.
    void twentyFirstDropsOldest()
    {
        KAVSettings settings;
        for (int i = 1; i <= 21; ++i)
            settings.addToHistory(KAVSettings::KAV_III_StyleHistory, QString::number(i));
        const QStringList history = settings.getHistory(KAVSettings::KAV_III_StyleHistory);
        QCOMPARE(history.count(), 20);
        QCOMPARE(history.first(), QStringLiteral("21"));
        QCOMPARE(history.last(), QStringLiteral("2"));
    }

    // The first instance is destroyed at the closing brace, before a new one reads, so the
    // histories must come back from the store.
    void survivesRestart()
    {
        {
            KAVSettings settings;
            settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "/styles/one");
            settings.addToHistory(KAVSettings::KAV_III_StyleHistory, "/styles/three");
        }
        KAVSettings again;
        QCOMPARE(again.getHistory(KAVSettings::KAV_I_StyleHistory), QStringList{"/styles/one"});
        QCOMPARE(again.getHistory(KAVSettings::KAV_III_StyleHistory), QStringList{"/styles/three"});
        // In a cleared store, getHistoryFlag returns true for a name that was never set.
        QVERIFY(again.getHistoryFlag("anything"));
    }

    // Started by hand, with a person's HOME and no XDG folders set, the test
    // program writes its settings into a temporary folder, not into HOME.
    void startedByHandKeepsAwayFromRealSettings()
    {
        // Child run only: writes one history entry and prints the settings file path for the
        // parent to read from stdout.
        if (qEnvironmentVariableIsSet("ZOLT_SETTINGS_CHILD")) {
            KAVSettings settings;
            settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "/child");
            std::printf("%s\n", qPrintable(QSettings().fileName()));
            return;
        }
        QTemporaryDir realHome;
        QVERIFY(realHome.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removes the test-home and XDG variables so that the child sees only HOME, as a program
        // started by hand would.
        for (const char *name : {"ZOLT_TEST_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("HOME", realHome.path());
        environment.insert("ZOLT_SETTINGS_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        // The child reruns only this test function, named on its command line.
        child.start(QCoreApplication::applicationFilePath(), {"startedByHandKeepsAwayFromRealSettings"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n');
        // Picks the printed path out of the other test output by its file name.
        const auto file = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
            return line.endsWith(QLatin1String("ZoltProgrammer.conf"));
        });
        QVERIFY2(file != lines.end(), qPrintable(lines.join('\n')));
        QVERIFY2(!file->startsWith(realHome.path()), qPrintable(*file));
        // the child's folder is gone with it, and the person's home stays empty
        QVERIFY(!QFile::exists(*file));
        QCOMPARE(QDir(realHome.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // An unknown key returns an empty list and raises exactly one assertion, which AssertRecorder
    // captures along with its source and position.
    void unknownKeyAsserts()
    {
        AssertRecorder recorder;
        KAVSettings settings;
        QVERIFY(settings.getHistory("Other").isEmpty());
        QCOMPARE(recorder.count(), 1);
        QCOMPARE(recorder.last().source, QStringLiteral("src\\KAVSettings"));
        QCOMPARE(recorder.last().line, 44);
    }
};

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
