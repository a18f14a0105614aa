/*
 * Checks startup pieces: the super-user command-line switch, the splash texts and where they are
 * painted, and the main window's first title, size and tab. The splash test paints the texts on a
 * white image the size of the splash picture. It then scans one band of rows per text line for
 * dark pixels to find where each line begins and ends.
 */
#include "KAVMainWindow.h"
#include "KAVSplash.h"

#include <QLabel>
#include <QTabWidget>
#include <QtTest>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void superUserSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("superUser");
        QTest::newRow("none") << QStringList{"ZoltProgrammer"} << false;
        QTest::newRow("exact") << QStringList{"ZoltProgrammer", "--super-user"} << true;
        QTest::newRow("among others") << QStringList{"ZoltProgrammer", "-x", "--super-user"} << true;
        QTest::newRow("letter case") << QStringList{"ZoltProgrammer", "--Super-User"} << false;
        QTest::newRow("appended") << QStringList{"ZoltProgrammer", "--super-user2"} << false;
        QTest::newRow("prefix only") << QStringList{"ZoltProgrammer", "--super"} << false;
    }

    // Only an exact, case-sensitive "--super-user" argument counts, whether it comes directly
    // after the program name or after another option.
    void superUserSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, superUser);
        QCOMPARE(KAVMainWindow::isSuperUser(arguments), superUser);
    }

    void splashTexts()
    {
        const QDate date = KAVSplash::buildDate();
        QCOMPARE(date, QDate(2020, 6, 10));
        // The texts are derived from the build date; four lines are expected, the last one not
        // compared here.
        const QStringList texts = KAVSplash::texts(date);
        QCOMPARE(texts.value(0), QStringLiteral("Version 3.1.100620"));
        QCOMPARE(texts.value(1), QStringLiteral("Build date 10/06/2020"));
        QCOMPARE(texts.value(2), QStringLiteral("Powered by Brevonix Designs"));
        QCOMPARE(texts.count(), 4);
    }

    void splashLinesEndAt555()
    {
        const QImage picture(QStringLiteral(":splash.png"));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() > 555);
        QImage blank(picture.size(), QImage::Format_RGB32);
        blank.fill(Qt::white);
        const QImage painted = KAVSplash::paint(blank, KAVSplash::texts(KAVSplash::buildDate()));

        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        const int h = QFontMetrics(font).height();
        for (int k = 0; k < 4; ++k) {
            const int baseline = 40 + k * h;
            int right = -1, left = painted.width();
            for (int y = baseline - h + 2; y <= baseline + 2; ++y) {
                for (int x = 0; x < painted.width(); ++x) {
                    // A gray value below 160 counts as ink. Each line's rightmost ink must end
                    // between 549 and 555, so the lines are right-aligned near 555, and each line
                    // must start left of 520.
                    if (qGray(painted.pixel(x, y)) < 160) {
                        right = qMax(right, x);
                        left = qMin(left, x);
                    }
                }
            }
            QVERIFY2(right >= 549 && right <= 555, qPrintable(QStringLiteral("line %1 ends at %2").arg(k).arg(right)));
            QVERIFY2(left < 520, qPrintable(QStringLiteral("line %1 starts at %2").arg(k).arg(left)));
        }
    }

    void mainWindow()
    {
        // A fresh window is unmodified, 850 by 600, and has one Programs tab and a connection
        // icon.
        KAVMainWindow window;
        // the platform's mark of unsaved changes goes where "[*]" stands
        QCOMPARE(window.windowTitle(), QStringLiteral("Zolt Ondra Programmer[*]"));
        QVERIFY(!window.isWindowModified());
        QCOMPARE(window.size(), QSize(850, 600));
        QCOMPARE(window.getTabWidget()->count(), 1);
        QCOMPARE(window.getTabWidget()->tabText(0), QStringLiteral("Programs"));
        QVERIFY(!window.getConnectionIcon()->pixmap(Qt::ReturnByValue).isNull());
    }
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
