/*
 * Exercises the interface-style tabs of both unit families (KAV-I and KAV-III) through their
 * public getters, clicks and typed keys. Each test builds a Fixture, which gives one family's
 * document a style folder and fixed colours, and then creates the tab over that document. The tab
 * is created only after the files and programs it should see are in place. Tests then read the
 * rendered previews pixel by pixel, the HTML status text and the style values, and some answer
 * modal dialogs through ModalAnswer. The upload tests also route USB through an emulated bus and a
 * virtual clock, and reset both globals afterwards.
 */
#include "Bootloader.h"
#include "KAVApplicationTraits.h"
#include "KAVDemoUnits.h"
#include "KAVDocument.h"
#include "KAVIClock.h"
#include "KAVMainWindow.h"
#include "KAVSampleStyles.h"
#include "KAVSettings.h"
#include "KAVSimpleProgram.h"
#include "KAVTableTab.h"
#include "KAV_III_ApplicationStream.h"
#include "KAV_III_UiTab.h"
#include "KAV_I_ApplicationStream.h"
#include "KAV_I_UiTab.h"
#include "ModalAnswer.h"
#include "ProductSignature.h"
#include "StyleFolder.h"
#include "UIWidgetFor.h"
#include "USBConnectionState.h"
#include "USBFtdiEmulatedBus.h"
#include "USBFtdiLibrary.h"

#include <QFontComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Five distinct colours, so a pixel read from a preview shows which element was drawn there.
// prepareStyle writes them into every fixture's style, and tests compare pixels against them
// directly.
const QColor Background(10, 40, 90);
const QColor Separator(200, 30, 30);
const QColor ListText(250, 250, 200);
const QColor Highlight(30, 160, 60);
const QColor TimeText(240, 200, 0);

// Builds one status-table row in the exact markup the tab emits, so tests can search the status
// HTML for it. A true ok gives green #00FF00 and false gives red #FF0000. For example,
// ("style.fsf", false, "not loaded") yields a two-cell row whose second cell is a red "not
// loaded".
QString statusRow(const QString &name, bool ok, const QString &text)
{
    return QStringLiteral("<tr><td width=\"50%\">%1</td><td width=\"50%\"><font color=\"%2\">%3</font></td></tr>")
        .arg(name, ok ? QStringLiteral("#00FF00") : QStringLiteral("#FF0000"), text);
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes a copy of the label's pixmap as an image, so the result stays fixed while the tab later
// redraws the label.
QImage picture(const QLabel *pLabel)
{
    return pLabel->pixmap(Qt::ReturnByValue).toImage();
}

// A document whose style of the family points at folder and uses the test colours.
void prepareStyle(KAVStyling &style, const StyleFolder &folder)
{
    // The folder is applied first, and the colours and fonts set afterwards override whatever it
    // sets for those keys. Each preview pixel check depends on these exact values.
    folder.applyTo(style);
    style.setValue(KAVStyling::BackgroundColour, Background);
    style.setValue(KAVStyling::SeparatorColour, Separator);
    style.setValue(KAVStyling::ListFontColour, ListText);
    style.setValue(KAVStyling::ListHighlightColour, Highlight);
    style.setValue(KAVStyling::TimeFontColour, TimeText);
    style.setValue(KAVStyling::ListFont, QFont(QStringLiteral("Liberation Sans")));
    style.setValue(KAVStyling::TimeFont, QFont(QStringLiteral("Liberation Sans")));
}

// One family's tab over its own document and style folder.
struct Fixture
{
    // Any family other than 1 selects the KAV-III assets. document is declared before folder, so
    // it already exists when the constructor body styles it.
    explicit Fixture(int family)
        : folder(family == 1 ? KAV_I_ApplicationStream::assets() : KAV_III_ApplicationStream::assets())
    {
        // Picks the styling object matching the family and fills it, so the tab created later sees
        // the folder and the test colours.
        prepareStyle(family == 1 ? document.getStyling_I() : document.getStyling_III(), folder);
    }

    // reset deletes any earlier tab before the new one takes over. With no parent widget, the
    // unique_ptr is the only owner. pWatcher stays null unless a test supplies a connected USB
    // state.
    void createTab(int family, USBConnectionState *pWatcher = nullptr)
    {
        if (family == 1)
            pTab.reset(new KAV_I_UiTab(nullptr, &document, pWatcher));
        else
            pTab.reset(new KAV_III_UiTab(nullptr, &document, pWatcher));
    }

    // Names are zero-padded to two digits, so i = 5 gives "P05" and i = 12 gives "P12". Call this
    // before createTab so the list preview draws the programs.
    void addPrograms(int count)
    {
        for (int i = 1; i <= count; ++i)
            document.addProgram(std::make_shared<KAVSimpleProgram>(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))));
    }

    // Members are destroyed in reverse order, so pTab goes first and the tab never outlives the
    // document and folder it points at.
    KAVDocument document;
    StyleFolder folder;
    std::unique_ptr<KAVUiTab> pTab;
};

} // namespace

class tst_UiTab : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. Test mode moves the writable standard locations away from the
    // user's real ones. The organisation and application names decide where QSettings and
    // AppDataLocation resolve.
    void initTestCase()
    {
        // Settings and data folders of their own, also when run by hand.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
        // addApplicationFont returns -1 on failure. The font path comes from ZOLT_SOURCE_DIR, so
        // the font is only found when that variable names the source tree.
        QVERIFY(QFontDatabase::addApplicationFont(qEnvironmentVariable("ZOLT_SOURCE_DIR")
                                                  + QStringLiteral("/tests/styling/fonts/ZoltTestTall.ttf"))
                >= 0);
    }

    // Qt Test calls this before every test function. Clearing settings and deleting the user style
    // copies makes each test a first start with empty histories.
    void init()
    {
        QSettings().clear();
        QDir(userStyles()).removeRecursively();
    }

    static QString userStyles()
    {
        // The folder where a first start puts its copies of the shipped samples, one subfolder per
        // family name.
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/styles");
    }

    // Where each picture lands on the three previews: a point inside it and
    // the colour expected there (a file's solid colour, or a style colour).
    void previews_data()
    {
        // Each row names a family, a screen ("list" or "run"), a point inside one drawn element
        // and the source of its expected colour. The source is an image file name or one of the
        // keywords background, separator or white.
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("source");

        const struct
        {
            int family;
            const char *screen;
            QPoint point;
            const char *source;
        } rows[] = {
            {1, "list", {205, 17}, "battery2Icon.png"}, {1, "list", {40, 280}, "upIcon.png"},
            {1, "list", {120, 280}, "downIcon.png"}, {1, "list", {200, 280}, "playIcon.png"},
            {1, "list", {120, 150}, "background"}, {1, "list", {120, 238}, "separator"},
            {1, "list", {120, 35}, "separator"}, {1, "list", {5, 10}, "white"},
            {1, "run", {205, 17}, "battery2Icon.png"}, {1, "run", {60, 200}, "bigMinusIcon.png"},
            {1, "run", {180, 200}, "bigPlusIcon.png"}, {1, "run", {60, 280}, "bigBackIcon.png"},
            {1, "run", {180, 280}, "bigPauseIcon.png"}, {1, "run", {120, 158}, "separator"},
            {1, "run", {2, 100}, "white"},
            {3, "list", {35, 17}, "battery2Icon.png"}, {3, "list", {446, 34}, "upIcon.png"},
            {3, "list", {446, 102}, "downIcon.png"}, {3, "list", {446, 170}, "playIcon.png"},
            {3, "list", {446, 238}, "settingsIcon.png"}, {3, "list", {300, 150}, "background"},
            {3, "list", {410, 150}, "separator"}, {3, "list", {200, 35}, "separator"},
            {3, "list", {200, 10}, "white"},
            {3, "run", {35, 17}, "battery2Icon.png"}, {3, "run", {446, 34}, "minusIcon.png"},
            {3, "run", {446, 102}, "plusIcon.png"}, {3, "run", {446, 170}, "backIcon.png"},
            {3, "run", {446, 238}, "pauseIcon.png"}, {3, "run", {35, 235}, "smallElectrodesIcon.png"},
            {3, "run", {380, 100}, "background"}, {3, "run", {200, 166}, "separator"},
            {3, "run", {200, 196}, "separator"}, {3, "run", {410, 100}, "separator"},
        };
        // Row names combine the three texts, for example "KAV-I run bigPlusIcon.png".
        for (const auto &row : rows)
            QTest::addRow("KAV-%s %s %s", row.family == 1 ? "I" : "III", row.screen, row.source)
                << row.family << row.screen << row.point << row.source;
    }

    // Renders one preview and compares a single pixel with its expected colour.
    void previews()
    {
        QFETCH(int, family);
        QFETCH(QString, screen);
        QFETCH(QPoint, point);
        QFETCH(QString, source);

        Fixture f(family);
        f.createTab(family);
        const QImage image = picture(screen == QLatin1String("list") ? f.pTab->getListPreview()
                                                                     : f.pTab->getRunPreview());
        // The KAV-I previews are portrait 240 x 320 and the KAV-III previews landscape 480 x 272.
        // Every row's point must lie inside these sizes.
        QCOMPARE(image.size(), family == 1 ? QSize(240, 320) : QSize(480, 272));

        // Starts from the solid colour the folder holds for that file. Keywords override it with a
        // style colour, or with white for the margin outside the drawn screen.
        QColor expected = f.folder.colourOf(source);
        if (source == QLatin1String("background"))
            expected = Background;
        else if (source == QLatin1String("separator"))
            expected = Separator;
        else if (source == QLatin1String("white"))
            expected = Qt::white;
        QCOMPARE(image.pixelColor(point), expected);
    }

    void splashPreview_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QPoint>("position");
        // Each position is where the 200 x 200 splash is expected to start on that family's
        // preview.
        QTest::newRow("KAV-I") << 1 << QPoint(20, 60);
        QTest::newRow("KAV-III") << 3 << QPoint(140, 36);
    }

    // The picture takes the colour of the splash's top-left pixel, the splash sits at its place.
    void splashPreview()
    {
        QFETCH(int, family);
        QFETCH(QPoint, position);

        Fixture f(family);
        // A blue splash with a single green pixel at its top-left corner. It is saved before the
        // tab exists, so the tab loads it when constructed.
        QImage splash(200, 200, QImage::Format_RGB32);
        splash.fill(QColor(0, 0, 200));
        splash.setPixelColor(0, 0, QColor(0, 200, 0));
        QVERIFY(splash.save(f.folder.filePath(QStringLiteral("splashScreen.png"))));
        f.createTab(family);

        const QImage image = picture(f.pTab->getSplashPreview());
        // The area around the splash is filled with its top-left colour. For KAV-I at (20, 60) the
        // splash covers x 20..219 and y 60..259. So (19, 59) and (220, 260) are green, while (21,
        // 61) and (219, 259) are blue.
        QCOMPARE(image.pixelColor(0, 0), QColor(0, 200, 0));
        QCOMPARE(image.pixelColor(position - QPoint(1, 1)), QColor(0, 200, 0));
        QCOMPARE(image.pixelColor(position + QPoint(1, 1)), QColor(0, 0, 200));
        QCOMPARE(image.pixelColor(position + QPoint(199, 199)), QColor(0, 0, 200));
        QCOMPARE(image.pixelColor(position + QPoint(200, 200)), QColor(0, 200, 0));
    }

    // The highlight bar sits behind the fifth name only; names beyond the
    // screen's count are not drawn.
    void listNames_data()
    {
        // highlighted is true when the list holds a fifth program to highlight. Four programs
        // leave no fifth name and so no bar.
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("programs");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("KAV-I four") << 1 << 4 << false;
        QTest::newRow("KAV-I twelve") << 1 << 12 << true;
        QTest::newRow("KAV-III four") << 3 << 4 << false;
        QTest::newRow("KAV-III twelve") << 3 << 12 << true;
    }

    void listNames()
    {
        QFETCH(int, family);
        QFETCH(int, programs);
        QFETCH(bool, highlighted);

        Fixture f(family);
        f.addPrograms(programs);
        f.createTab(family);
        const QImage image = picture(f.pTab->getListPreview());
        // Rebuilds the list font at 18 px to predict row geometry from its ascent and descent.
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(18);
        const QFontMetrics metrics(font);
        // The first name's baseline is ascent + 38, and each further name is 22 px lower. With an
        // ascent of 17 px, the fifth baseline is 17 + 38 + 88 = 143.
        const int fifth = metrics.ascent() + 38 + 4 * 22;
        const int right = family == 1 ? 239 : 409; // the bar's last column
        if (highlighted) {
            // The bar spans from the descent line below the baseline to one pixel under the ascent
            // line, and from column 0 to the last column.
            QCOMPARE(image.pixelColor(right, fifth + metrics.descent()), Highlight);
            QCOMPARE(image.pixelColor(right, fifth - metrics.ascent() + 1), Highlight);
            QCOMPARE(image.pixelColor(0, fifth), Highlight);
        } else {
            QCOMPARE(image.pixelColor(200, fifth), Background);
        }
        // The rows just above and just below the bar stay background, which pins the bar's height
        // exactly.
        QCOMPARE(image.pixelColor(200, fifth - metrics.ascent()), Background);
        QCOMPARE(image.pixelColor(200, fifth + metrics.descent() + 1), Background);
        // On KAV-III, column 410 just right of the bar is the separator, matching the previews row
        // at (410, 150).
        if (family == 3)
            QCOMPARE(image.pixelColor(right + 1, fifth), Separator);

        // The first name beyond the count would start here: nothing of it is drawn.
        const int maxNames = family == 1 ? 9 : 10;
        const int beyond = metrics.ascent() + 38 + maxNames * 22;
        // On KAV-I that spot is covered by the up icon, which the previews place at (40, 280). On
        // KAV-III it is plain background.
        const QColor under = family == 1 ? f.folder.colourOf(QStringLiteral("upIcon.png")) : Background;
        // (On KAV-I the separator and the icons lie there.)
        const int top = family == 1 ? 240 : beyond - metrics.ascent() + 1;
        // qMin keeps the scan inside the image, since on KAV-III beyond (ascent + 258) can pass
        // the 272-pixel height.
        for (int y = top; y < qMin(beyond, image.height()); ++y) {
            for (int x = 8; x < 40; ++x)
                QCOMPARE(image.pixelColor(x, y), under);
        }
    }

    void runIconIsRequiredButNotDrawn_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("runIcon");
        // The run icon's file name differs per family: the KAV-I folder uses a big variant.
        QTest::newRow("KAV-I") << 1 << "bigRunIcon.png";
        QTest::newRow("KAV-III") << 3 << "runIcon.png";
    }

    void runIconIsRequiredButNotDrawn()
    {
        QFETCH(int, family);
        QFETCH(QString, runIcon);

        Fixture f(family);
        f.createTab(family);
        const QImage drawn = picture(f.pTab->getRunPreview());
        // Every pixel of the run preview is checked against the run icon's solid colour to show
        // the icon is never drawn.
        const QRgb runColour = f.folder.colourOf(runIcon).rgb();
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                QVERIFY(drawn.pixel(x, y) != runColour);
        }
        // Without it the run screen is not redrawn.
        QVERIFY(f.folder.remove(runIcon));
        // Both stylings are changed, so the same lines serve whichever family the row uses.
        f.document.getStyling_I().setValue(KAVStyling::TimeFontColour, QColor(Qt::red));
        f.document.getStyling_III().setValue(KAVStyling::TimeFontColour, QColor(Qt::red));
        f.pTab->onRunScreenSettingsChanged();
        QCOMPARE(picture(f.pTab->getRunPreview()), drawn);
    }

    // Only the run screen shows the time font colour, though no image holds it.
    void timeFontColourChangesRunPreview()
    {
        Fixture f(3);
        f.createTab(3);
        // Both previews are captured before the change. Each screen's notification is then called,
        // so a redraw of the list would be seen if it happened.
        const QImage before = picture(f.pTab->getRunPreview());
        const QImage list = picture(f.pTab->getListPreview());
        // Cyan, a colour the fixture sets nowhere else, so the run preview must differ once it is
        // drawn with it.
        f.document.getStyling_III().setValue(KAVStyling::TimeFontColour, QColor(0, 255, 255));
        f.pTab->onRunScreenSettingsChanged();
        f.pTab->onListScreenSettingsChanged();
        QVERIFY(picture(f.pTab->getRunPreview()) != before);
        QCOMPARE(picture(f.pTab->getListPreview()), list);
    }

    void missingBattery_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("KAV-I") << 1;
        QTest::newRow("KAV-III") << 3;
    }

    // A missing file keeps both previews that need it and turns its row red.
    void missingBattery()
    {
        QFETCH(int, family);
        Fixture f(family);
        f.createTab(family);
        const QImage list = picture(f.pTab->getListPreview());
        const QImage run = picture(f.pTab->getRunPreview());
        // The row label shows the file name with its required size, 50 x 30.
        QVERIFY(f.pTab->getStatusHtml().contains(statusRow(QStringLiteral("battery2Icon.png (50x30)"), true, "OK")));

        QVERIFY(f.folder.remove(QStringLiteral("battery2Icon.png")));
        // A magenta background would change both previews if they were redrawn. Their staying
        // equal proves the old pictures were kept.
        f.pTab->getStyling().setValue(KAVStyling::BackgroundColour, QColor(255, 0, 255));
        f.pTab->getStyling().setValue(KAVStyling::StyleFolder, f.folder.path());
        // The folder value is set again and the directory notification called, so the tab rescans
        // the folder it has just lost a file from.
        f.pTab->onStyleDirectoryChanged();
        QCOMPARE(picture(f.pTab->getListPreview()), list);
        QCOMPARE(picture(f.pTab->getRunPreview()), run);
        QVERIFY2(f.pTab->getStatusHtml().contains(
                     statusRow(QStringLiteral("battery2Icon.png (50x30)"), false, "Image not found")),
                 qPrintable(f.pTab->getStatusHtml()));
    }

    void sizeMessages_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("row");
        // KAV-I gets a 68 x 68 up icon where 80 x 80 is required, and its message names the
        // required size. KAV-III gets 80 x 80 where 68 x 68 is required, and its message names the
        // size found. Both labels show the required size.
        QTest::newRow("KAV-I") << 1 << QSize(68, 68)
                               << statusRow("upIcon.png (80x80)", false, "Incorrect image size. Required size: 80 x 80.");
        QTest::newRow("KAV-III") << 3 << QSize(80, 80)
                                 << statusRow("upIcon.png (68x68)", false, "Incorrect image size (80 x 80).");
    }

    void sizeMessages()
    {
        QFETCH(int, family);
        QFETCH(QSize, size);
        QFETCH(QString, row);
        Fixture f(family);
        // Overwrites the fixture's up icon with a solid red image of the row's size before the tab
        // reads the folder.
        QVERIFY(f.folder.writeImage(QStringLiteral("upIcon.png"), size.width(), size.height(), Qt::red));
        f.createTab(family);
        QVERIFY2(f.pTab->getStatusHtml().contains(row), qPrintable(f.pTab->getStatusHtml()));
    }

    // The whole status text of a complete KAV-III folder, rows in their table order.
    void statusTable()
    {
        Fixture f(3);
        f.createTab(3);
        // No style file has been saved into the fixture folder, so the first row reads "not
        // loaded". The splash row follows.
        QString expected = QStringLiteral("<p><b>Status</b></p><table>")
            + statusRow(QStringLiteral("style.fsf"), false, QStringLiteral("not loaded"))
            + statusRow(QStringLiteral("splashScreen.png (200x200)"), true, QStringLiteral("OK"));
        const char *const order[] = {
            "upIcon", "pressedUpIcon", "downIcon", "pressedDownIcon", "playIcon", "pressedPlayIcon",
            "settingsIcon", "pressedSettingsIcon", "pressedEditIcon", "editIcon", "deleteIcon",
            "pressedDeleteIcon", "deleteLineIcon", "pressedDeleteLineIcon", "continuityTestIcon",
            "programEditIcon", "programAddIcon", "programDeleteIcon", "infoIcon", "yesIcon", "noIcon", "allIcon",
            "capsKey", "backKey", "powerIcon", "battery0Icon", "battery1Icon", "battery2Icon", "battery3Icon",
            "speakerOnIcon", "speakerOffIcon", "backIcon", "runIcon", "pauseIcon", "plusIcon", "minusIcon",
            "nextIcon", "prevIcon", "pressedBackIcon", "pressedRunIcon", "pressedPauseIcon", "pressedPlusIcon",
            "pressedMinusIcon", "pressedNextIcon", "pressedPrevIcon", "coilIcon", "electrodesIcon",
            "smallCoilIcon", "smallElectrodesIcon"};
        // Labels use each file's actual size read from disk, so the expected text follows whatever
        // the fixture folder holds.
        for (const char *name : order) {
            const QString file = QLatin1String(name) + QStringLiteral(".png");
            const QImage image(f.folder.filePath(file));
            expected += statusRow(QStringLiteral("%1 (%2x%3)").arg(file).arg(image.width()).arg(image.height()), true,
                                  QStringLiteral("OK"));
        }
        // Then the two fonts against the unit's limits.
        QVERIFY2(f.pTab->getStatusHtml().startsWith(expected), qPrintable(f.pTab->getStatusHtml()));
        // After the image rows, only the two font rows may remain, which the count of "<tr>" pins
        // to exactly two.
        const QString fonts = f.pTab->getStatusHtml().mid(expected.size());
        // The list font row is checked up to the start of its average-width text. The numbers
        // after that depend on the platform's font rendering.
        QVERIFY2(fonts.startsWith(QStringLiteral("<tr><td width=\"50%\">List font: Liberation Sans, 18 px</td>"
                                                 "<td width=\"50%\"><font color=\"#00FF00\">OK (average width ")),
                 qPrintable(fonts));
        QVERIFY2(fonts.contains(QStringLiteral("<tr><td width=\"50%\">Time font: Liberation Sans, 54 px</td>"
                                               "<td width=\"50%\"><font color=\"#00FF00\">OK (")),
                 qPrintable(fonts));
        QCOMPARE(fonts.count(QStringLiteral("<tr>")), 2);
    }

    // Each keystroke reloads the style file: the row turns green only in the folder holding one.
    void typingFolderPath()
    {
        Fixture f(1);
        // A second empty folder with no style file in it.
        QTemporaryDir other;
        f.createTab(1);
        QString error;
        // Writes style.fsf into the fixture folder, which the style already points at, so typing
        // that folder's path can load it later.
        QVERIFY2(f.document.getStyling_I().saveStyle(error), qPrintable(error));

        const QString okRow = statusRow(QStringLiteral("style.fsf"), true, QStringLiteral("OK"));
        const QString failedRow = statusRow(QStringLiteral("style.fsf"), false, QStringLiteral("not loaded"));
        QLineEdit *pEdit = f.pTab->getStyleFolderEdit()->lineEdit();
        pEdit->clear();
        // keyClicks sends one character at a time. Each keystroke updates the StyleFolder value,
        // which the next line checks.
        QTest::keyClicks(pEdit, other.path());
        QCOMPARE(f.document.getStyling_I().getValue(KAVStyling::StyleFolder).toString(), other.path());
        QVERIFY(!f.pTab->isStyleLoaded());
        QVERIFY(f.pTab->getStatusHtml().contains(failedRow));

        pEdit->clear();
        const QString path = f.folder.path();
        // Every character but the last leaves an incomplete path with no style file, so the row
        // stays red.
        QTest::keyClicks(pEdit, path.left(path.size() - 1));
        QVERIFY(f.pTab->getStatusHtml().contains(failedRow));
        // The final character completes the path, and the load happens on that keystroke.
        QTest::keyClicks(pEdit, path.right(1));
        QVERIFY(f.pTab->isStyleLoaded());
        QVERIFY2(f.pTab->getStatusHtml().contains(okRow), qPrintable(f.pTab->getStatusHtml()));
    }

    // Saving writes the style file and puts its folder on top of the history, once.
    void saveStyle()
    {
        Fixture f(3);
        QTemporaryDir older;
        const QString key = QLatin1String(KAVSettings::KAV_III_StyleHistory);
        // Two entries are made in history. The check after saving shows the saved folder at index
        // 0 and the older one kept exactly once.
        f.document.getSettings().addToHistory(key, f.folder.path());
        f.document.getSettings().addToHistory(key, older.path());
        f.createTab(3);
        f.pTab->getStyling().setValue(KAVStyling::StyleFolder, f.folder.path());
        // A colour that nothing else uses, read back from disk below to prove the save wrote the
        // current values.
        f.pTab->getStyling().setValue(KAVStyling::ListHighlightColour, QColor(1, 2, 3));

        f.pTab->getSaveButton()->click();
        QCOMPARE(f.document.getSettings().getHistory(key), QStringList({f.folder.path(), older.path()}));
        // The folder combo box lists the history, so its first item follows the new top entry.
        QCOMPARE(f.pTab->getStyleFolderEdit()->itemText(0), f.folder.path());
        // A fresh styling reads the saved file independently of the tab.
        KAVStyling reread;
        reread.setValue(KAVStyling::StyleFolder, f.folder.path());
        QString error;
        QVERIFY2(reread.loadStyle(error), qPrintable(error));
        QCOMPARE(reread.getValue(KAVStyling::ListHighlightColour).value<QColor>(), QColor(1, 2, 3));
        QVERIFY(f.pTab->isStyleLoaded());
    }

    void saveFailureIsShown()
    {
        Fixture f(1);
        f.createTab(1);
        // A folder below a file cannot be made.
        const QString folder = f.folder.filePath(QStringLiteral("upIcon.png/style"));
        f.pTab->getStyling().setValue(KAVStyling::StyleFolder, folder);
        ModalAnswer box;
        QTest::mouseClick(f.pTab->getSaveButton(), Qt::LeftButton);
        // QTRY_VERIFY keeps the event loop running and retries until the box appears or Qt Test's
        // default timeout runs out.
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Saving style"));
        QCOMPARE(box.text(), QStringLiteral("Unable to create the folder \"%1\".").arg(folder));
        // A failed save leaves the KAV-I history empty; init cleared it before this test.
        QVERIFY(f.document.getSettings().getHistory(QLatin1String(KAVSettings::KAV_I_StyleHistory)).isEmpty());
    }

    // The README's way: type a new folder, press "Save style.": the folder is
    // made and gets the style file and every image the previews show.
    void saveIntoTypedNewFolder()
    {
        Fixture f(1);
        QTemporaryDir parent;
        f.createTab(1);
        // Two levels deep, neither of which exists yet, so saving must create both.
        const QString target = parent.filePath(QStringLiteral("mine/vesta"));
        QLineEdit *pEdit = f.pTab->getStyleFolderEdit()->lineEdit();
        pEdit->clear();
        QTest::keyClicks(pEdit, target);
        QVERIFY(!f.pTab->isStyleLoaded());
        ModalAnswer noBox;
        QTest::mouseClick(f.pTab->getSaveButton(), Qt::LeftButton);
        // No box may appear. If one does, its title and text become the failure message.
        QVERIFY2(!noBox.wasShown(), qPrintable(noBox.title() + QLatin1String(": ") + noBox.text()));

        // An asset without a file name stands for the splash screen, which is stored as
        // splashScreen.png. Each copied image must equal the fixture's original.
        for (const KAVApplicationStream::Asset &asset : KAV_I_ApplicationStream::assets()) {
            const QString name = asset.fileName ? QLatin1String(asset.fileName) : QStringLiteral("splashScreen.png");
            QCOMPARE(QImage(QDir(target).filePath(name)), QImage(f.folder.filePath(name)));
        }
        QVERIFY(QFileInfo::exists(QDir(target).filePath(QStringLiteral("style.fsf"))));
        QVERIFY(f.pTab->isStyleLoaded());
        QVERIFY2(!f.pTab->getStatusHtml().contains(QStringLiteral("#FF0000")), qPrintable(f.pTab->getStatusHtml()));
        // value(0) returns an empty string on an empty list, so a missing history entry fails this
        // comparison rather than crashing.
        QCOMPARE(f.document.getSettings().getHistory(QLatin1String(KAVSettings::KAV_I_StyleHistory)).value(0), target);
    }

    // "Save style as..." through its folder dialog, answered by typing the folder and Enter.
    void saveAsThroughDialog()
    {
        Fixture f(3);
        QTemporaryDir target;
        f.createTab(3);
        // The handler fills in the dialog's file name field. It finds the field through the child
        // name fileNameEdit, which Qt's own widget-based file dialog uses for its line edit.
        ModalAnswer dialog(
            [&](QWidget *pModal) {
                auto *pNameEdit = pModal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(pNameEdit);
                pNameEdit->clear();
                QTest::keyClicks(pNameEdit, target.path());
                QTest::keyClick(pNameEdit, Qt::Key_Return);
            },
            "QFileDialog");
        QTest::mouseClick(f.pTab->getSaveAsButton(), Qt::LeftButton);
        QVERIFY(dialog.wasShown());
        QCOMPARE(dialog.title(), QStringLiteral("Save style as"));

        QCOMPARE(f.document.getStyling_III().getValue(KAVStyling::StyleFolder).toString(), target.path());
        KAVStyling reread;
        reread.setValue(KAVStyling::StyleFolder, target.path());
        QString error;
        QVERIFY2(reread.loadStyle(error), qPrintable(error));
        QCOMPARE(reread.getValue(KAVStyling::BackgroundColour).value<QColor>(), Background);
        // Builds the KAV-III upload image for firmware (3, 0) from the style reread from disk. It
        // must equal the image built from the live styling, so the saved style round-trips
        // completely.
        const KAV_III_ApplicationStream image(reread, qMakePair(3, 0));
        QVERIFY2(image.isValid(), qPrintable(image.errorString()));
        QCOMPARE(image.getImage(), KAV_III_ApplicationStream(f.document.getStyling_III(), qMakePair(3, 0)).getImage());
    }

    // Another style's images in the chosen folder are replaced only when the user says so.
    void saveAsOverOtherImages_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("replaced");
        // The answer is stored as an int and cast back to a standard button in the handler. Yes
        // saves and replaces the other image, No saves but keeps it, and Cancel saves nothing.
        QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("no") << int(QMessageBox::No) << true << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
    }

    void saveAsOverOtherImages()
    {
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(bool, replaced);
        Fixture f(1);
        // A second folder that already holds an 80 x 80 up icon in a colour no fixture uses.
        StyleFolder other({{"upIcon.png", 80, 80}});
        QVERIFY(other.writeImage(QStringLiteral("upIcon.png"), 80, 80, QColor(1, 2, 248)));
        f.createTab(1);
        // answer is captured by value, so the handler keeps the row's choice when it runs inside
        // the modal loop.
        ModalAnswer box([answer](QWidget *pModal) {
            auto *pBox = qobject_cast<QMessageBox *>(pModal);
            QVERIFY(pBox);
            pBox->button(QMessageBox::StandardButton(answer))->click();
        });
        QCOMPARE(f.pTab->saveStyleAs(other.path()), saved);
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Saving style"));
        // Pixel (0, 0) tells whose up icon is there now: the fixture's colour if it was replaced,
        // (1, 2, 248) if it was kept.
        QCOMPARE(QImage(other.filePath(QStringLiteral("upIcon.png"))).pixelColor(0, 0),
                 replaced ? f.folder.colourOf(QStringLiteral("upIcon.png")) : QColor(1, 2, 248));
        QCOMPARE(QFileInfo::exists(other.filePath(QStringLiteral("style.fsf"))), saved);
        // downIcon.png exists only in the fixture folder, so its presence shows the other images
        // were written even when the up icon was kept.
        QCOMPARE(QFileInfo::exists(other.filePath(QStringLiteral("downIcon.png"))), saved);
        // On Cancel, the style keeps pointing at the fixture folder.
        QCOMPARE(f.document.getStyling_I().getValue(KAVStyling::StyleFolder).toString(),
                 saved ? other.path() : f.folder.path());
    }

    // "Browse..." loads the chosen folder's style once.
    void browseLoadsFolder()
    {
        Fixture f(1);
        // A second fixture whose saved style has a green background, so loading it is visible in
        // the first document's values.
        Fixture second(1);
        second.document.getStyling_I().setValue(KAVStyling::BackgroundColour, QColor(0, 99, 0));
        QString error;
        QVERIFY2(second.document.getStyling_I().saveStyle(error), qPrintable(error));
        f.createTab(1);
        ModalAnswer dialog(
            [&](QWidget *pModal) {
                auto *pNameEdit = pModal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(pNameEdit);
                pNameEdit->clear();
                QTest::keyClicks(pNameEdit, second.folder.path());
                QTest::keyClick(pNameEdit, Qt::Key_Return);
            },
            "QFileDialog");
        QTest::mouseClick(f.pTab->getBrowseButton(), Qt::LeftButton);
        QVERIFY(dialog.wasShown());
        QCOMPARE(f.pTab->getStyleFolderEdit()->currentText(), second.folder.path());
        QVERIFY(f.pTab->isStyleLoaded());
        // The first document now holds the second folder's background, so the folder's style file
        // was loaded into it.
        QCOMPARE(f.document.getStyling_I().getValue(KAVStyling::BackgroundColour).value<QColor>(), QColor(0, 99, 0));
    }

    // A style file found while typing replaces unsaved changes only when the user agrees.
    void typingOverUnsavedChanges_data()
    {
        QTest::addColumn<bool>("replace");
        // The empty handler leaves the box to its default answer; the second row clicks Yes.
        QTest::newRow("keep the changes (default)") << false;
        QTest::newRow("load the folder's style") << true;
    }

    void typingOverUnsavedChanges()
    {
        QFETCH(bool, replace);
        Fixture f(1);
        Fixture second(1);
        second.document.getStyling_I().setValue(KAVStyling::BackgroundColour, QColor(0, 99, 0));
        QString error;
        QVERIFY2(second.document.getStyling_I().saveStyle(error), qPrintable(error));
        f.createTab(1);
        QVERIFY(!f.pTab->hasUnsavedChanges());
        // Typing "x" and pressing Return turns the splash name into "splashScreen.pngx", an edit
        // that is not yet saved.
        QTest::keyClicks(f.pTab->getSplashEdit(), QStringLiteral("x"));
        QTest::keyClick(f.pTab->getSplashEdit(), Qt::Key_Return);
        QVERIFY(f.pTab->hasUnsavedChanges());

        // A default-constructed Handler answers nothing itself, so the box is left to its default.
        ModalAnswer box(replace ? ModalAnswer::Handler([](QWidget *pModal) {
            qobject_cast<QMessageBox *>(pModal)->button(QMessageBox::Yes)->click();
        })
                                : ModalAnswer::Handler());
        QLineEdit *pEdit = f.pTab->getStyleFolderEdit()->lineEdit();
        pEdit->clear();
        // The path is typed one character at a time. The box appears once the typed path reaches a
        // folder that holds a style file.
        QTest::keyClicks(pEdit, second.folder.path());
        QVERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Style folder"));
        const KAVStyling &style = f.document.getStyling_I();
        // The folder value changes in both cases; only the style values differ.
        QCOMPARE(style.getValue(KAVStyling::StyleFolder).toString(), second.folder.path());
        if (replace) {
            QVERIFY(f.pTab->isStyleLoaded());
            QCOMPARE(style.getValue(KAVStyling::BackgroundColour).value<QColor>(), QColor(0, 99, 0));
            QCOMPARE(style.getValue(KAVStyling::SplashScreen).toString(), QStringLiteral("splashScreen.png"));
            QVERIFY(!f.pTab->hasUnsavedChanges());
        } else {
            QVERIFY(!f.pTab->isStyleLoaded());
            QCOMPARE(style.getValue(KAVStyling::BackgroundColour).value<QColor>(), Background);
            QCOMPARE(style.getValue(KAVStyling::SplashScreen).toString(), QStringLiteral("splashScreen.pngx"));
            QVERIFY(f.pTab->getStatusHtml().contains(statusRow(
                QStringLiteral("style.fsf"), false, QStringLiteral("not loaded: your unsaved changes were kept"))));
        }
    }

    // A style file with an int in a colour slot loads the later values; its row says what was wrong.
    void styleRowMarksProblems()
    {
        Fixture f(3);
        KAVStyling &style = f.document.getStyling_III();
        QString error;
        // Writes a valid style file, which is then rewritten with one slot corrupted.
        QVERIFY2(style.saveStyle(error), qPrintable(error));
        QFile file(f.folder.filePath(QStringLiteral("style.fsf")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        QString header;
        qint32 version = 0;
        QVariantList values;
        in >> header >> version;
        for (int i = 0; i < 8; ++i) {
            QVariant value;
            in >> value;
            values << value;
        }
        file.close();
        // Puts an int where a colour belongs; the loader must report it and carry on.
        values[1] = 42; // the background colour
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QDataStream out(&file);
        // Header, version and values are written back in the same order, with the stream's default
        // version on both sides, so only slot 1 differs.
        out << header << version;
        for (const QVariant &value : values)
            out << value;
        file.close();
        // A font change made after saving. Loading the file on tab creation must bring back the
        // saved font, which shows values after the bad slot were still read.
        style.setValue(KAVStyling::ListFont, QFont(QStringLiteral("DejaVu Sans")));

        f.createTab(3);
        QVERIFY(f.pTab->isStyleLoaded());
        QCOMPARE(style.getValue(KAVStyling::ListFont).value<QFont>().family(), QStringLiteral("Liberation Sans"));
        // The int surfaces as an invalid colour, drawn black.
        QCOMPARE(KAVApplicationStream::colourOf(style, KAVStyling::BackgroundColour), QColor(0, 0, 0));
        const QString row = QStringLiteral("<tr><td width=\"50%\">style.fsf</td><td width=\"50%\"><font color=\"#FF8000\">"
                                           "&quot;Background colour&quot; holds a value of type int, not a colour.</font></td></tr>");
        QVERIFY2(f.pTab->getStatusHtml().contains(row), qPrintable(f.pTab->getStatusHtml()));
    }

    // A font past a limit turns its row red as soon as it is chosen.
    void fontRowsTurnRed()
    {
        Fixture f(1);
        f.createTab(1);
        // The default 18 px list font starts within limits and green.
        QVERIFY(f.pTab->getStatusHtml().contains(QStringLiteral("List font: Liberation Sans, 18 px</td><td width=\"50%\"><font color=\"#00FF00\">")));
        // getInput gives the form row for a style key. Its widget here is a font combo box that
        // writes into the style when changed.
        auto *pListFont = qobject_cast<QFontComboBox *>(f.pTab->getInput(KAVStyling::ListFont)->widget());
        auto *pTimeFont = qobject_cast<QFontComboBox *>(f.pTab->getInput(KAVStyling::TimeFont)->widget());
        QVERIFY(pListFont && pTimeFont);
        pListFont->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
        QCOMPARE(f.document.getStyling_I().getValue(KAVStyling::ListFont).value<QFont>().family(), QStringLiteral("DejaVu Sans"));
        // The measured size depends on the platform's font rendering, so the pattern accepts any
        // number against the list limit of 21000.
        QRegularExpression listRow(QStringLiteral(
            "List font: DejaVu Sans, 18 px</td><td width=\"50%\"><font color=\"#FF0000\">The font data size is too large "
            "\\(\\d+ &gt; 21000\\)\\. Choose a narrower list font\\.</font>"));
        const QString html = f.pTab->getStatusHtml();
        QVERIFY2(html.contains(listRow), qPrintable(html.mid(html.indexOf(QStringLiteral("List font")))));

        // The test font added in initTestCase has a tall line height. At 54 px its data comes to
        // 34848, past the time font limit of 30000.
        pTimeFont->setCurrentFont(QFont(QStringLiteral("Zolt Test Tall")));
        QVERIFY2(f.pTab->getStatusHtml().contains(QStringLiteral(
                     "Time font: Zolt Test Tall, 54 px</td><td width=\"50%\"><font color=\"#FF0000\">The font data size is "
                     "too large (34848 &gt; 30000). Choose a time font with a smaller line height.</font>")),
                 qPrintable(f.pTab->getStatusHtml().mid(f.pTab->getStatusHtml().indexOf(QStringLiteral("Time font")))));
    }

    // A first start works on copies of the samples in the user's data folder;
    // the shipped samples are never written.
    void firstStartCopiesSamples()
    {
        // Captures the bytes of every shipped sample file before the window exists, to show at the
        // end that none changed.
        QMap<QString, QByteArray> shipped;
        for (const char *family : {"KAV-I", "KAV-III"}) {
            const QDir sample(KAVSampleStyles::folder(QLatin1String(family)));
            for (const QString &name : sample.entryList(QDir::Files))
                shipped.insert(sample.filePath(name), readAll(sample.filePath(name)));
        }
        QVERIFY(!shipped.isEmpty());
        // init removed this folder, so the window starts without copies.
        QVERIFY(!QFileInfo::exists(userStyles()));

        KAVMainWindow window;
        for (KAVUiTab *pTab : {static_cast<KAVUiTab *>(window.getUiTab_I()), static_cast<KAVUiTab *>(window.getUiTab_III())}) {
            // The family name also names the copy's subfolder under the user style folder.
            const QString family = pTab->getStyling().getFamily();
            const QString copy = userStyles() + QLatin1Char('/') + family;
            QCOMPARE(pTab->getStyling().getValue(KAVStyling::StyleFolder).toString(), copy);
            // The copy holds the same file names as the shipped sample.
            QCOMPARE(QDir(copy).entryList(QDir::Files), QDir(KAVSampleStyles::folder(family)).entryList(QDir::Files));
            QVERIFY(pTab->isStyleLoaded());
            QVERIFY2(!pTab->getStatusHtml().contains(QStringLiteral("#FF0000")), qPrintable(pTab->getStatusHtml()));

            // Saving after a change must write into the copy, as the reread below shows.
            pTab->getStyling().setValue(KAVStyling::BackgroundColour, QColor(1, 2, 3));
            QTest::mouseClick(pTab->getSaveButton(), Qt::LeftButton);
            KAVStyling reread;
            reread.setValue(KAVStyling::StyleFolder, copy);
            QString error;
            QVERIFY2(reread.loadStyle(error), qPrintable(error));
            QCOMPARE(reread.getValue(KAVStyling::BackgroundColour).value<QColor>(), QColor(1, 2, 3));

            // Pointed at the shipped sample, "Save style." asks for another folder.
            pTab->openStyleFolder(KAVSampleStyles::folder(family));
            ModalAnswer dialog;
            QTest::mouseClick(pTab->getSaveButton(), Qt::LeftButton);
            QVERIFY(dialog.wasShown());
            // The shipped folder itself is not written; saving asks for another folder through a
            // file dialog instead.
            QCOMPARE(dialog.className(), QStringLiteral("QFileDialog"));
        }
        // Every shipped file must still have its original bytes after both tabs have saved.
        for (auto it = shipped.cbegin(); it != shipped.cend(); ++it)
            QVERIFY2(readAll(it.key()) == it.value(), qPrintable(it.key()));
    }

    void configureWithoutUnit()
    {
        Fixture f(3);
        // Without a watcher the tab has no connection to consult.
        f.createTab(3);
        ModalAnswer box;
        f.pTab->getConfigureButton()->click();
        QTRY_VERIFY(box.wasShown());
        QCOMPARE(box.title(), QStringLiteral("Upload error"));
        QVERIFY2(box.text().startsWith(QStringLiteral("No unit is connected.")), qPrintable(box.text()));
    }

    void styleUpload_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<int>("major");
        QTest::addColumn<bool>("complete");
        // refusal is empty when the upload should proceed.
        QTest::addColumn<QString>("refusal"); // an "Upload error" before anything is sent
        QTest::addColumn<bool>("savedAs"); // first saved as into a new folder, the old one emptied
        // %1 is the connected unit's name, %2 its family and %3 the family this tab styles. Each
        // refusal row fills these in.
        const QString other = QStringLiteral("The connected unit is an %1 (%2), which does not take %3 styles.\n"
                                             "This tab styles %3 units only; connect one of them.");
        // Columns in order: family, serial number, firmware major, whether the folder is complete,
        // expected refusal, and whether the style is first saved elsewhere.
        QTest::newRow("KAV-I") << 1 << QByteArray("VKah009010001") << 2 << true << QString() << false;
        QTest::newRow("KAV-I, product 32") << 1 << QByteArray("VKch032010003") << 1 << true << QString() << false;
        QTest::newRow("KAV-III firmware 2") << 3 << QByteArray("VKbh016010004") << 2 << true << QString() << false;
        QTest::newRow("KAV-III firmware 3") << 3 << QByteArray("VKbh016010004") << 3 << true << QString() << false;
        QTest::newRow("KAV-III without up icon") << 3 << QByteArray("VKbh016010004") << 3 << false << QString() << false;
        QTest::newRow("KAV-I tab, Castor") << 1 << QByteArray("VKbh016010004") << 3 << true
                                           << other.arg("Ondra Castor", "KAV-III", "KAV-I") << false;
        QTest::newRow("KAV-I tab, older generation")
            << 1 << QByteArray("VKah022010005") << 1 << true
            << other.arg("Ondra (older generation)", "product 22/1", "KAV-I") << false;
        QTest::newRow("KAV-III tab, Vesta") << 3 << QByteArray("VKah009010001") << 2 << true
                                            << other.arg("Ondra Vesta", "KAV-I", "KAV-III") << false;
        QTest::newRow("KAV-III tab, product 32") << 3 << QByteArray("VKch032010003") << 1 << true
                                                 << other.arg("Ondra Vesta", "KAV-I", "KAV-III") << false;
        QTest::newRow("KAV-III tab, older generation")
            << 3 << QByteArray("VKah022010005") << 1 << true
            << other.arg("Ondra (older generation)", "product 22/1", "KAV-III") << false;
        QTest::newRow("KAV-I saved as") << 1 << QByteArray("VKah009010001") << 2 << true << QString() << true;
        QTest::newRow("KAV-III saved as") << 3 << QByteArray("VKbh016010004") << 3 << true << QString() << true;
    }

    // "Configure interfaces." writes exactly the family's image for the
    // connected unit's firmware into the unit's style area.
    void styleUpload()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, serial);
        QFETCH(int, major);
        QFETCH(bool, complete);
        QFETCH(QString, refusal);
        QFETCH(bool, savedAs);

        // Installed as the current clock, so waits during the upload take no real time; it is
        // removed again at the end.
        KAVVirtualClock clock; // the ten-second wait costs nothing
        KAVIClock::setCurrent(&clock);
        // An emulated USB bus with one emulated unit built from the row's serial and firmware
        // major. Making it current routes the library's calls to it.
        auto pBus = std::make_shared<USBFtdiEmulatedBus>();
        KAVEmulatedUnit::Setup setup;
        setup.serialNumber = serial;
        setup.firmwareMajor = major;
        const auto pUnit = KAVDemoUnits::addUnit(*pBus, USBFtdiILibrary::ChipFT232R, "KAV", setup);
        USBFtdiLibrary::setCurrent(pBus);
        // The style area as it is before any upload, kept to show later that a refused or failed
        // upload leaves it untouched.
        const QByteArray erased = pUnit->getStyleFlash();
        {
            USBConnectionState watcher(USBConnectionState::HandshakeProtocol);
            watcher.setTraits(std::make_shared<KAVApplicationTraits>());
            // One timeout drives a scan of the bus, which must find exactly the one emulated unit,
            // connected here at 500000.
            watcher.onTimeout();
            QCOMPARE(watcher.getAvailableDevices().size(), 1);
            QVERIFY(watcher.connect(watcher.getAvailableDevices().first(), 500000).isSuccess());
            // As on connecting: the signature sets the device's firmware version.
            ProductSignature signature;
            QVERIFY(Bootloader().readSignature(watcher.getDriver(), signature).isSuccess());

            // The fixture is built after connecting. Removing the up icon makes the folder
            // incomplete for the Config error row.
            Fixture f(family);
            if (!complete)
                QVERIFY(f.folder.remove(QStringLiteral("upIcon.png")));
            f.createTab(family, &watcher);
            QTemporaryDir parent;
            if (savedAs) {
                // Saves into a new folder and empties the old one, so a complete upload shows the
                // tab read from the folder it was saved to.
                QVERIFY(f.pTab->saveStyleAs(parent.filePath(QStringLiteral("new/style"))));
                for (const QString &name : QDir(f.folder.path()).entryList(QDir::Files))
                    QVERIFY(f.folder.remove(name));
            }
            // Only a message box counts: on a slow machine the progress
            // dialog of the upload shows as well, and must not be answered.
            ModalAnswer box({}, "QMessageBox");
            f.pTab->onConfigureClicked();
            // One pass of events lets the upload or its refusal start before the checks.
            QCoreApplication::processEvents();

            if (!refusal.isEmpty()) {
                QTRY_VERIFY(box.wasShown());
                QCOMPARE(box.title(), QStringLiteral("Upload error"));
                QCOMPARE(box.text(), refusal);
                // A refusal is shown before anything is sent, so the flash equals the erased
                // contents captured earlier.
                QCOMPARE(pUnit->getStyleFlash(), erased); // the unit's own style stays
            } else if (complete) {
                // The expected image for KAV-I does not depend on firmware. The KAV-III one is
                // built for the unit's firmware major, minor 0.
                const QByteArray image = family == 1
                    ? KAV_I_ApplicationStream(f.document.getStyling_I()).getImage()
                    : KAV_III_ApplicationStream(f.document.getStyling_III(), qMakePair(major, 0)).getImage();
                const QByteArray flash = pUnit->getStyleFlash();
                QVERIFY2(!box.wasShown(), qPrintable(box.title() + QLatin1String(": ") + box.text()));
                // The flash starts with the image, and every byte after it reads 0xFF.
                QCOMPARE(flash.left(image.size()), image);
                QCOMPARE(flash.mid(image.size()), QByteArray(flash.size() - image.size(), char(0xFF)));
            } else {
                QTRY_VERIFY(box.wasShown());
                QCOMPARE(box.title(), QStringLiteral("Config error"));
                // The error names the full path of the missing file in the current folder.
                QCOMPARE(box.text(), QStringLiteral("Unable to find image file \"%1\".")
                                         .arg(f.folder.filePath(QStringLiteral("upIcon.png"))));
                QCOMPARE(pUnit->getStyleFlash(), erased);
            }
            // Disconnecting while the emulated bus is still current closes the connection before
            // the bus is released below.
            watcher.disconnect();
        }
        USBFtdiLibrary::setCurrent(nullptr);
        KAVIClock::setCurrent(nullptr);
    }

    void formRows()
    {
        Fixture f(1);
        f.createTab(1);
        // A picked colour goes into the style at once and redraws the list screen.
        f.pTab->getInput(KAVStyling::BackgroundColour)->setValue(QColor(0, 128, 128));
        QCOMPARE(f.document.getStyling_I().getValue(KAVStyling::BackgroundColour).value<QColor>(),
                 QColor(0, 128, 128));
        auto *pSplash = f.pTab->getSplashEdit();
        QCOMPARE(pSplash->text(), QStringLiteral("splashScreen.png"));
        QCOMPARE(f.pTab->getConfigureButton()->toolTip(), QStringLiteral("Configure interfaces."));
        QCOMPARE(f.pTab->getSaveButton()->toolTip(), QStringLiteral("Save style."));
        // The preview area has three tabs; the one at index 1 is the list screen.
        QCOMPARE(f.pTab->getPreviewTabs()->count(), 3);
        QCOMPARE(f.pTab->getPreviewTabs()->tabText(1), QStringLiteral("List screen"));
    }

    // The super-user window fits a 1366 x 768 laptop screen (with room for the
    // title bar and a panel), also with long style folders in the histories;
    // the interface tabs scroll instead, the programs tab stays as it was.
    void mainWindowFitsLaptopScreen()
    {
        // A folder name of 160 'x' characters makes the history combo boxes as wide as they can
        // get.
        const QString longFolder = QDir::tempPath() + QStringLiteral("/%1/style").arg(QString(160, QLatin1Char('x')));
        {
            KAVSettings settings;
            settings.addToHistory(QLatin1String(KAVSettings::KAV_I_StyleHistory), longFolder);
            settings.addToHistory(QLatin1String(KAVSettings::KAV_III_StyleHistory), longFolder + QStringLiteral("2"));
        }
        KAVMainWindow window;
        window.show();
        // The layout's minimum must fit 1366 wide and 768 minus 70 high, which leaves room for a
        // title bar and a panel.
        const QSize minimum = window.layout()->minimumSize();
        QVERIFY2(minimum.width() <= 1366 && minimum.height() <= 768 - 70,
                 qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
        // The programs table stays the first tab.
        QCOMPARE(window.getTabWidget()->indexOf(window.getTableTab()), 0);

        // Sized to the same 1366 x 698 that the minimum check allows.
        window.resize(1366, 768 - 70);
        for (KAVUiTab *pTab : {static_cast<KAVUiTab *>(window.getUiTab_I()), static_cast<KAVUiTab *>(window.getUiTab_III())}) {
            window.getTabWidget()->setCurrentWidget(pTab);
            // Each interface tab puts its form in a scroll area, which lets the window stay this
            // small.
            auto *pScroll = pTab->findChild<QScrollArea *>();
            QVERIFY(pScroll);
            // Every control can be scrolled into view.
            const QList<QWidget *> controls = {pTab->getSaveButton(), pTab->getStatusView(), pTab->getConfigureButton()};
            for (QWidget *pWidget : controls) {
                pScroll->ensureWidgetVisible(pWidget);
                // The widget's rectangle in viewport coordinates. It must at least overlap the
                // viewport once scrolled into view.
                const QRect shown(pWidget->mapTo(pScroll->viewport(), QPoint(0, 0)), pWidget->size());
                QVERIFY(pScroll->viewport()->rect().intersects(shown));
            }
        }
    }

    // With "--super-user" the window has both tabs, each showing its sample on a first start.
    void mainWindowTabs()
    {
        // main adds the switch, so the application's arguments always contain it.
        QVERIFY(KAVMainWindow::isSuperUser(QCoreApplication::arguments()));
        KAVMainWindow window;
        QTabWidget *pTabs = window.getTabWidget();
        // The programs table tab at index 0, then one tab per family.
        QCOMPARE(pTabs->count(), 3);
        QCOMPARE(pTabs->tabText(1), QStringLiteral("KAV-I UI"));
        QCOMPARE(pTabs->tabText(2), QStringLiteral("KAV-III UI"));
        QCOMPARE(pTabs->widget(1), window.getUiTab_I());
        QCOMPARE(pTabs->widget(2), window.getUiTab_III());
        for (KAVUiTab *pTab : {static_cast<KAVUiTab *>(window.getUiTab_I()), static_cast<KAVUiTab *>(window.getUiTab_III())}) {
            // On a first start each tab points at its family's copy under the user style folder.
            QCOMPARE(pTab->getStyling().getValue(KAVStyling::StyleFolder).toString(),
                     userStyles() + QLatin1Char('/') + pTab->getStyling().getFamily());
            QVERIFY(pTab->isStyleLoaded());
            QVERIFY(!pTab->getStatusHtml().contains(QStringLiteral("#FF0000")));
        }
    }
};

// The program's switches are read from the application's own arguments.
int main(int argc, char *argv[])
{
    // Copies the arguments and adds the super-user switch for QApplication only. The vector, the
    // switch buffer and count all live until qExec returns, as QApplication needs.
    std::vector<char *> arguments(argv, argv + argc);
    char superUser[] = "--super-user";
    arguments.push_back(superUser);
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    tst_UiTab test;
    // Qt Test gets the original arguments, so its own option parsing never sees the extra switch.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uitab.moc"
