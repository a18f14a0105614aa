#include "AssertRecorder.h"
#include "KAVSettings.h"

#include <QSettings>
#include <QtTest>

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
        // ctest gives every test its own XDG_CONFIG_HOME; never the user's store.
        QVERIFY2(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")) || qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"),
                 qPrintable(QSettings().fileName()));
    }

    void init() { QSettings().clear(); }

    void moveToFrontWithoutDuplicates()
    {
        KAVSettings settings;
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "a");
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "b");
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, "a");
        QCOMPARE(settings.getHistory(KAVSettings::KAV_I_StyleHistory), (QStringList{"a", "b"}));
        QVERIFY(settings.getHistory(KAVSettings::KAV_III_StyleHistory).isEmpty());
    }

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
        QVERIFY(again.getHistoryFlag("anything"));
    }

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
