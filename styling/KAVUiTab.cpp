/*
 * The interface tab for editing one device family's style: setUp builds a scrolling form whose
 * inputs are bound to the KAVStyling properties, a status table and three screen previews. Edits
 * mark the style unsaved, and a finished edit runs the slot that redraws the affected preview. A
 * folder change goes through reloadStyle, which asks before discarding unsaved edits; saving goes
 * through saveInto, which copies images, writes the style file and records the folder in the
 * history. The flags m_settingFolder, m_unsaved, m_keptUnsaved and m_styleLoaded, with
 * m_styleNotice, m_fileRows and m_imageFolder, are shared by these paths and decide what the
 * status table shows.
 */
#include "KAVUiTab.h"

#include "Device.h"
#include "KAVColourWidget.h"
#include "KAVDocument.h"
#include "KAVSampleStyles.h"
#include "KAVStyleFonts.h"
#include "KAVStyling.h"
#include "KAVTransfer.h"
#include "KAVTransferDialogs.h"
#include "UIPropertyBinding.h"
#include "UIWidgetFor.h"
#include "USBConnectionState.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

// Every image path the previews and the status table look at; many per redraw,
// so off unless asked for (QT_LOGGING_RULES="zolt.styling.images.debug=true").
Q_LOGGING_CATEGORY(lcStyleImages, "zolt.styling.images", QtInfoMsg)

namespace {

// Colours of the status column: green for a file or font within its limits, red for a problem,
// orange for a style file that loaded with notices.
const char Green[] = "#00FF00";
const char Red[] = "#FF0000";
const char Orange[] = "#FF8000";

// Builds one two-column row of the status table with the text in the given colour; the arguments
// go into the HTML as they are.
QString statusRow(const QString &name, const char *colour, const QString &text)
{
    return QStringLiteral("<tr><td width=\"50%\">%1</td><td width=\"50%\"><font color=\"%2\">%3</font></td></tr>")
        .arg(name, QLatin1String(colour), text);
}

// Differing sizes answer at once without reading. Files that cannot both be opened compare as
// different, even when both are missing.
bool sameContents(const QString &a, const QString &b)
{
    QFile fileA(a);
    QFile fileB(b);
    if (fileA.size() != fileB.size() || !fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly))
        return false;
    return fileA.readAll() == fileB.readAll();
}

// Copies through a temporary file, so a failed copy leaves the old file whole.
bool copyFile(const QString &source, const QString &destination)
{
    QFile in(source);
    QSaveFile out(destination);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // readAll reports no failure itself, so in.error() is checked. On a short write or a failed
    // commit the QSaveFile discards its temporary file.
    return in.error() == QFileDevice::NoError && out.write(bytes) == bytes.size() && out.commit();
}

// The run-screen preview draws this sample time one character per cell; the array holds seven
// characters plus the terminating null, hence SampleTimeCells + 1.
constexpr int SampleTimeCells = 7;
const char SampleTime[SampleTimeCells + 1] = "0:10:35";

} // namespace

// Only stores its arguments; no widget exists until setUp runs, which is why showStatus checks
// m_pStatusView. The style is held by reference and must outlive the tab.
KAVUiTab::KAVUiTab(QWidget *pParent, KAVDocument *pDocument, KAVStyling &styling,
                   USBConnectionState *pConnectionState, const QSize &screenSize)
    : QWidget(pParent)
    , m_pDocument(pDocument)
    , m_styling(styling)
    , m_pConnectionState(pConnectionState)
    , m_screenSize(screenSize)
{
}

KAVUiTab::~KAVUiTab() = default;

void KAVUiTab::setUp()
{
    // A first start has no style folder yet: begin with the user's own copy
    // of the shipped sample (the sample itself only when no copy can be made).
    if (m_styling.getValue(KAVStyling::StyleFolder).toString().isEmpty()) {
        // userCopy copies the sample into the per-user data folder the first time and returns the
        // existing copy later. The value is set before any input exists, so no slot runs for it.
        QString start = KAVSampleStyles::userCopy(m_styling.getFamily());
        if (start.isEmpty())
            start = KAVSampleStyles::folder(m_styling.getFamily());
        if (!start.isEmpty())
            m_styling.setValue(KAVStyling::StyleFolder, start);
    }

    // The form and the previews are taller than a laptop screen leaves for a
    // tab: they scroll inside the tab, so the window still fits the screen.
    auto *pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(0, 0, 0, 0);
    auto *pScroll = new QScrollArea(this);
    pScroll->setObjectName(QStringLiteral("styleScrollArea"));
    pScroll->setFrameShape(QFrame::NoFrame);
    pScroll->setWidgetResizable(true);
    pOuter->addWidget(pScroll);
    auto *pPage = new QWidget(pScroll);
    auto *pLayout = new QVBoxLayout(pPage);

    auto *pTopRow = new QHBoxLayout;
    pTopRow->addStretch();
    m_pConfigureButton = new QPushButton(pPage);
    m_pConfigureButton->setIcon(QIcon(QStringLiteral(":commit.png")));
    m_pConfigureButton->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    m_pConfigureButton->setToolTip(QStringLiteral("Configure interfaces."));
    pTopRow->addWidget(m_pConfigureButton);
    pLayout->addLayout(pTopRow);
    pLayout->addSpacing(30);

    auto *pMiddle = new QHBoxLayout;
    auto *pStylingBox = new QGroupBox(QStringLiteral("Styling"), pPage);
    auto *pStylingLayout = new QVBoxLayout(pStylingBox);
    auto *pForm = new QFormLayout;

    // Uses the same settings object and history key as the style, whose constructor loads the
    // first history entry when the program next starts.
    m_pStyleFolderEdit = new UIWidgetFor<UIHistoryLineEdit>(m_styling.getSettings(), m_styling.getHistoryKey(),
                                                            pStylingBox);
    // Long folder paths in the history must not widen the form (and the window).
    m_pStyleFolderEdit->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pStyleFolderEdit->setMinimumContentsLength(FolderFieldCharacters);
    m_pSplashEdit = new UIWidgetFor<QLineEdit>(pStylingBox);
    auto fontBox = [pStylingBox]() {
        auto *pBox = new UIWidgetFor<QFontComboBox>(pStylingBox);
        pBox->setMinimumWidth(100);
        pBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        return pBox;
    };
    using Slot = void (KAVUiTab::*)();
    // Each row ties a label, an input widget, the style property it edits and the slot that
    // redraws the affected preview; the table drives both the form and the connections below.
    struct Row
    {
        const char *label;
        UIIUserInput *pInput;
        int property;
        Slot slot;
    };
    const Row rows[] = {
        {"Style folder", m_pStyleFolderEdit, KAVStyling::StyleFolder, &KAVUiTab::onStyleDirectoryChanged},
        {"Splash screen", m_pSplashEdit, KAVStyling::SplashScreen, &KAVUiTab::onSplashScreenSettingsChanged},
        {"Background colour", new KAVColourWidget(pStylingBox), KAVStyling::BackgroundColour,
         &KAVUiTab::onListScreenSettingsChanged},
        {"Seperator colour", new KAVColourWidget(pStylingBox), KAVStyling::SeparatorColour,
         &KAVUiTab::onListScreenSettingsChanged},
        {"List font colour", new KAVColourWidget(pStylingBox), KAVStyling::ListFontColour,
         &KAVUiTab::onListScreenSettingsChanged},
        {"List highlight colour", new KAVColourWidget(pStylingBox), KAVStyling::ListHighlightColour,
         &KAVUiTab::onListScreenSettingsChanged},
        {"List font", fontBox(), KAVStyling::ListFont, &KAVUiTab::onListScreenSettingsChanged},
        {"Time font colour", new KAVColourWidget(pStylingBox), KAVStyling::TimeFontColour,
         &KAVUiTab::onRunScreenSettingsChanged},
        {"Time font", fontBox(), KAVStyling::TimeFont, &KAVUiTab::onRunScreenSettingsChanged},
    };
    m_pBrowseButton = new QPushButton(QStringLiteral("Browse\u2026"), pStylingBox);
    m_pBrowseButton->setToolTip(QStringLiteral("Choose a style folder."));
    // The folder row gets the browse button beside it; stretch factor 1 gives the edit the spare
    // width.
    for (const Row &row : rows) {
        if (row.property == KAVStyling::StyleFolder) {
            auto *pFolderRow = new QHBoxLayout;
            pFolderRow->addWidget(row.pInput->widget(), 1);
            pFolderRow->addWidget(m_pBrowseButton);
            pForm->addRow(QString::fromLatin1(row.label), pFolderRow);
        } else {
            pForm->addRow(QString::fromLatin1(row.label), row.pInput->widget());
        }
        // The binding links the widget to its property of m_styling. m_inputs maps each property
        // id to its widget for getInput.
        row.pInput->setBinding(new UIPropertyBinding<KAVStylingTraits>(&m_styling, row.property));
        m_inputs.insert(row.property, row.pInput);
    }
    // Connected after the bindings loaded the values, so loading runs no slot.
    for (const Row &row : rows) {
        // The folder row is left out of UserEdited: changing the folder loads a style rather than
        // editing one, so it must not mark the style unsaved.
        row.pInput->onEvent(UIIUserInput::Finished, this, row.slot);
        if (row.property != KAVStyling::StyleFolder)
            row.pInput->onEvent(UIIUserInput::UserEdited, this, &KAVUiTab::onStyleEdited);
    }
    pStylingLayout->addLayout(pForm);

    auto *pSaveRow = new QHBoxLayout;
    pSaveRow->addStretch();
    m_pSaveButton = new QPushButton(pStylingBox);
    m_pSaveButton->setIcon(QIcon(QStringLiteral(":save.png")));
    m_pSaveButton->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    m_pSaveButton->setToolTip(QStringLiteral("Save style."));
    pSaveRow->addWidget(m_pSaveButton);
    m_pSaveAsButton = new QPushButton(QStringLiteral("Save style as\u2026"), pStylingBox);
    m_pSaveAsButton->setToolTip(QStringLiteral("Save the style with its images into another folder."));
    pSaveRow->addWidget(m_pSaveAsButton);
    pStylingLayout->addLayout(pSaveRow);

    // Shows the HTML built by showStatus: style file, image files, then fonts.
    m_pStatusView = new QTextEdit(pStylingBox);
    m_pStatusView->setReadOnly(true);
    m_pStatusView->setMinimumHeight(StatusMinimumHeight);
    m_pStatusView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pStylingLayout->addWidget(m_pStatusView);
    pMiddle->addWidget(pStylingBox);

    auto *pPreviewBox = new QGroupBox(QStringLiteral("Preview"), pPage);
    auto *pPreviewLayout = new QVBoxLayout(pPreviewBox);
    m_pPreviewTabs = new QTabWidget(pPreviewBox);
    // Each page starts as a dark-gray picture of the screen size and keeps it until a redraw with
    // all its images succeeds.
    auto previewPage = [this](const QString &title) {
        auto *pLabel = new QLabel(m_pPreviewTabs);
        pLabel->setFrameStyle(PreviewFrameStyle);
        pLabel->setAlignment(Qt::AlignCenter);
        pLabel->setPixmap(newPicture(Qt::darkGray));
        m_pPreviewTabs->addTab(pLabel, title);
        return pLabel;
    };
    m_pSplashPreview = previewPage(QStringLiteral("Splash screen"));
    m_pListPreview = previewPage(QStringLiteral("List screen"));
    m_pRunPreview = previewPage(QStringLiteral("Run screen"));
    pPreviewLayout->addWidget(m_pPreviewTabs);
    pMiddle->addWidget(pPreviewBox, 10);
    pLayout->addLayout(pMiddle);
    pLayout->addStretch(10);
    pScroll->setWidget(pPage);

    connect(m_pConfigureButton, &QPushButton::pressed, this, &KAVUiTab::onConfigureClicked);
    connect(m_pSaveButton, &QPushButton::pressed, this, &KAVUiTab::onSaveStyleClicked);
    // Clicked, not pressed: these open a dialog, which must not take the release.
    connect(m_pSaveAsButton, &QPushButton::clicked, this, &KAVUiTab::onSaveStyleAsClicked);
    connect(m_pBrowseButton, &QPushButton::clicked, this, &KAVUiTab::onBrowseClicked);

    // Loads the folder chosen above and draws the previews and the status now that every widget
    // exists.
    reloadStyle();
}

UIIUserInput *KAVUiTab::getInput(int propertyId) const
{
    return m_inputs.value(propertyId);
}

// The image must match the required size exactly; nothing is scaled. A file one pixel off in
// either direction returns a null pixmap and, when asked for, the text from sizeMessage.
QPixmap KAVUiTab::getPixmap(const QString &path, int requiredHeight, int requiredWidth, QString *pError) const
{
    qCDebug(lcStyleImages) << path;
    if (!QFileInfo::exists(path)) {
        if (pError)
            *pError = QStringLiteral("Image not found");
        return QPixmap();
    }
    const QPixmap pixmap(path);
    if (pixmap.height() == requiredHeight && pixmap.width() == requiredWidth)
        return pixmap;
    if (pError)
        *pError = sizeMessage(QSize(requiredWidth, requiredHeight), pixmap.size());
    return QPixmap();
}

void KAVUiTab::onStyleDirectoryChanged()
{
    // A folder set by the tab itself is loaded by the tab, once.
    if (m_settingFolder)
        return;
    reloadStyle();
}

// A folder without style.fsf asks nothing: loadStyle fails to open it, the current values stay,
// m_unsaved keeps its value, and the status row shows "not loaded".
void KAVUiTab::reloadStyle()
{
    m_keptUnsaved = false;
    const QString styleFile = m_styling.filePath(QLatin1String(KAVStyling::StyleFileName));
    if (m_unsaved && QFileInfo(styleFile).isFile()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("Style folder"),
            QStringLiteral("\"%1\" holds a saved style.\nLoad it and discard the changes you have not saved?")
                .arg(QDir::toNativeSeparators(QFileInfo(styleFile).absolutePath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Answering No keeps the edits, but the folder has changed, so the previews and image rows
        // are still redrawn from the new folder's images.
        if (answer != QMessageBox::Yes) {
            m_keptUnsaved = true;
            m_styleLoaded = false;
            m_styleNotice.clear();
            redrawAll();
            return;
        }
    }
    QString ignored;
    // The error text is not shown; the status row says only "not loaded". The notice lists
    // problems of a partial load and turns the row orange.
    m_styleLoaded = m_styling.loadStyle(ignored, &m_styleNotice);
    if (m_styleLoaded)
        m_unsaved = false;
    redrawAll();
}

// Each preview slot refreshes the status as it goes; the final updateStatusInfo rebuilds the image
// rows once all previews are drawn.
void KAVUiTab::redrawAll()
{
    onSplashScreenSettingsChanged();
    onListScreenSettingsChanged();
    onRunScreenSettingsChanged();
    updateStatusInfo();
}

// While the flag is set, onStyleDirectoryChanged does nothing, so the caller decides whether the
// new folder's style is loaded (openStyleFolder) or not (saveInto).
void KAVUiTab::setStyleFolder(const QString &folder)
{
    m_settingFolder = true;
    m_styling.setValue(KAVStyling::StyleFolder, folder);
    m_settingFolder = false;
}

// Returns false when the user kept unsaved edits; the folder has been switched even then.
bool KAVUiTab::openStyleFolder(const QString &folder)
{
    setStyleFolder(folder);
    reloadStyle();
    return !m_keptUnsaved;
}

void KAVUiTab::onStyleEdited()
{
    m_unsaved = true;
}

// The status comes first, so a missing or wrongly sized splash still shows red while the old
// preview stays. The background takes the splash's top-left pixel, so the area around the splash
// matches it.
void KAVUiTab::onSplashScreenSettingsChanged()
{
    updateStatusInfo();
    const QString name = m_styling.getValue(KAVStyling::SplashScreen).toString();
    const QPixmap splash = getPixmap(m_styling.filePath(name), KAVApplicationStream::SplashHeight,
                                     KAVApplicationStream::SplashWidth);
    if (splash.isNull())
        return;
    QPixmap picture = newPicture(splash.toImage().pixelColor(0, 0));
    QPainter painter(&picture);
    painter.drawPixmap(splashPosition(), splash);
    painter.end();
    m_pSplashPreview->setPixmap(picture);
}

// showStatus only reuses the cached image rows and recomputes the font rows, which is cheaper than
// updateStatusInfo.
void KAVUiTab::onListScreenSettingsChanged()
{
    redrawPreview(m_pListPreview, listIcons(), &KAVUiTab::drawListScreen);
    // The font rows follow a newly chosen font at once.
    showStatus();
}

void KAVUiTab::onRunScreenSettingsChanged()
{
    redrawPreview(m_pRunPreview, runIcons(), &KAVUiTab::drawRunScreen);
    showStatus();
}

// loadIcons returns an empty list when any one icon fails, so a screen is never drawn with only
// part of its icons; draw receives the icons in iconList's order.
void KAVUiTab::redrawPreview(QLabel *pPreview, const QVector<Icon> &iconList, DrawScreen draw)
{
    // A missing or wrongly sized icon keeps the previous picture.
    const QVector<QPixmap> icons = loadIcons(iconList);
    if (icons.isEmpty())
        return;
    QPixmap picture = newPicture(Qt::white);
    QPainter painter(&picture);
    (this->*draw)(painter, icons);
    painter.end();
    pPreview->setPixmap(picture);
}

// The splash is prepended with a null file name, which stands for the splash name the user chose.
void KAVUiTab::updateStatusInfo()
{
    QVector<KAVApplicationStream::Asset> assets = statusAssets();
    assets.prepend({nullptr, KAVApplicationStream::SplashWidth, KAVApplicationStream::SplashHeight});
    QString rows;
    bool complete = true;
    for (const KAVApplicationStream::Asset &asset : assets) {
        const QString name = asset.fileName ? QString::fromLatin1(asset.fileName)
                                            : m_styling.getValue(KAVStyling::SplashScreen).toString();
        QString error;
        const bool ok = !getPixmap(m_styling.filePath(name), asset.height, asset.width, &error).isNull();
        complete = complete && ok;
        rows += statusRow(QStringLiteral("%1 (%2x%3)").arg(name).arg(asset.width).arg(asset.height), ok ? Green : Red,
                          ok ? QStringLiteral("OK") : error);
    }
    m_fileRows = rows;
    // m_imageFolder changes only when every image is present at its size, so copyImages draws on
    // the last complete folder. Switching to an empty folder keeps the previous one, and "Save as"
    // can still copy its images there.
    if (complete)
        m_imageFolder = QDir(m_styling.getValue(KAVStyling::StyleFolder).toString()).absolutePath();
    showStatus();
}

// Builds the style-file row from the load state, then adds the cached image rows and freshly
// computed font rows; m_statusHtml keeps a copy of the result.
void KAVUiTab::showStatus()
{
    if (!m_pStatusView)
        return;
    QString html = QStringLiteral("<p><b>Status</b></p>") + QStringLiteral("<table>");
    const QString styleFile = QLatin1String(KAVStyling::StyleFileName);
    if (!m_styleLoaded)
        html += statusRow(styleFile, Red,
                          m_keptUnsaved ? QStringLiteral("not loaded: your unsaved changes were kept")
                                        : QStringLiteral("not loaded"));
    else if (!m_styleNotice.isEmpty())
        html += statusRow(styleFile, Orange, m_styleNotice.toHtmlEscaped());
    else
        html += statusRow(styleFile, Green, QStringLiteral("OK"));
    html += m_fileRows;
    html += fontRows();
    m_statusHtml = html;
    m_pStatusView->setHtml(html);
}

QString KAVUiTab::fontRows() const
{
    // The unit's limits, shown while the font is chosen rather than at the upload.
    const QFont listFont = KAVApplicationStream::listFontOf(m_styling);
    const KAVApplicationStream::ListFontMeasure list = KAVApplicationStream::measureListFont(listFont);
    const QString listError = KAVApplicationStream::listFontError(list);
    const QString listName = QStringLiteral("List font: %1, %2 px")
                                 .arg(KAVStyleFonts::drawnFamily(listFont))
                                 .arg(KAVApplicationStream::ListFontPixelSize);
    // Green only when listFontError returns empty text; the row then shows the average width to
    // three decimals against its maximum, and the data size against MaxListFontDataSize.
    QString rows = listError.isEmpty()
        ? statusRow(listName, Green,
                    QStringLiteral("OK (average width %1 of %2, %3 of %4 pixels)")
                        .arg(list.averageWidth, 0, 'f', 3)
                        .arg(KAVApplicationStream::MaxListFontAverageWidth, 0, 'f', 3)
                        .arg(list.dataSize)
                        .arg(KAVApplicationStream::MaxListFontDataSize))
        : statusRow(listName, Red, (listError + QStringLiteral(" Choose a narrower list font.")).toHtmlEscaped());

    const QFont timeFont = KAVApplicationStream::timeFontOf(m_styling);
    const int timeSize = KAVApplicationStream::measureTimeFont(timeFont);
    const QString timeError = KAVApplicationStream::timeFontError(timeSize);
    const QString timeName = QStringLiteral("Time font: %1, %2 px")
                                 .arg(KAVStyleFonts::drawnFamily(timeFont))
                                 .arg(KAVApplicationStream::TimeFontPixelSize);
    rows += timeError.isEmpty()
        ? statusRow(timeName, Green,
                    QStringLiteral("OK (%1 of %2 pixels)").arg(timeSize).arg(KAVApplicationStream::MaxTimeFontDataSize))
        : statusRow(timeName, Red,
                    (timeError + QStringLiteral(" Choose a time font with a smaller line height.")).toHtmlEscaped());
    return rows;
}

// A shipped sample folder is sent to "Save as" so the user picks another folder; otherwise images
// already in the folder are never replaced.
void KAVUiTab::onSaveStyleClicked()
{
    const QString folder = m_styling.getValue(KAVStyling::StyleFolder).toString();
    // The shipped samples stay as they are: their style goes elsewhere.
    if (KAVSampleStyles::isSampleFolder(QDir(m_styling.getValue(KAVStyling::StyleFolder).toString()).absolutePath())) {
        onSaveStyleAsClicked();
        return;
    }
    saveInto(folder, false);
}

void KAVUiTab::onSaveStyleAsClicked()
{
    // An empty result means the dialog was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save style as"), dialogFolder());
    if (!folder.isEmpty())
        saveStyleAs(folder);
}

void KAVUiTab::onBrowseClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Style folder"), dialogFolder());
    if (!folder.isEmpty())
        openStyleFolder(folder);
}

// Walks up until an existing ancestor is found; cdUp fails at the root and ends the loop. With
// /a/b/c set and only /a present, the dialog opens at /a; the home folder is used when none
// exists.
QString KAVUiTab::dialogFolder() const
{
    QDir dir(QDir(m_styling.getValue(KAVStyling::StyleFolder).toString()).absolutePath());
    while (!dir.exists() && dir.cdUp()) {
    }
    return dir.exists() ? dir.absolutePath() : QDir::homePath();
}

bool KAVUiTab::saveStyleAs(const QString &folder)
{
    return saveInto(QDir(folder).absolutePath(), true);
}

// Order matters: create the folder, copy images (which may ask), point the style at the folder so
// filePath writes there, then save; a failed save restores the previous folder.
bool KAVUiTab::saveInto(const QString &folder, bool replaceImages)
{
    QString error;
    if (!QDir().mkpath(folder))
        error = QStringLiteral("Unable to create the folder \"%1\".").arg(QDir::toNativeSeparators(folder));
    else if (!copyImages(folder, replaceImages, error) && error.isEmpty())
        return false; // the user cancelled
    if (error.isEmpty()) {
        const QString before = m_styling.getValue(KAVStyling::StyleFolder).toString();
        setStyleFolder(folder);
        if (!m_styling.saveStyle(error))
            setStyleFolder(before);
    }
    if (!error.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Saving style"), error, QMessageBox::Ok);
        return false;
    }
    // The flag keeps onStyleDirectoryChanged from reloading the style just written, should
    // remember reach it through the folder edit.
    m_settingFolder = true;
    m_pStyleFolderEdit->remember(folder);
    m_settingFolder = false;
    // The folder now holds this very style: its row turns green without a reload.
    m_styleLoaded = true;
    m_styleNotice.clear();
    m_keptUnsaved = false;
    m_unsaved = false;
    redrawAll();
    return true;
}

// Nothing is copied while no complete image folder is known, or when the target is that folder;
// canonical paths make other spellings of the same folder count as equal.
bool KAVUiTab::copyImages(const QString &target, bool replaceImages, QString &error)
{
    if (m_imageFolder.isEmpty() || QFileInfo(m_imageFolder).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    const QDir from(m_imageFolder);
    const QDir to(target);
    const QStringList names = imageNames();
    QStringList differing;
    // Only images present on both sides with other contents are collected. With "Save as", Yes
    // replaces them, No keeps the target's, and Cancel stops before any file is copied.
    for (const QString &name : names) {
        if (QFileInfo::exists(from.filePath(name)) && QFileInfo::exists(to.filePath(name))
            && !sameContents(from.filePath(name), to.filePath(name)))
            differing << name;
    }
    bool replace = false;
    if (replaceImages && !differing.isEmpty()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("Saving style"),
            QStringLiteral("\"%1\" already holds %2 image files that differ from this style's, such as \"%3\".\n"
                           "Replace them with this style's images?")
                .arg(QDir::toNativeSeparators(target))
                .arg(differing.size())
                .arg(differing.first()),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        replace = answer == QMessageBox::Yes;
    }
    for (const QString &name : names) {
        const QString source = from.filePath(name);
        const QString destination = to.filePath(name);
        // A file is copied only when its source exists and the destination is missing or is one
        // the user agreed to replace; missing source images are skipped without a message.
        if (!QFileInfo::exists(source) || (QFileInfo::exists(destination) && !(replace && differing.contains(name))))
            continue;
        // The first failure stops the loop; files copied before it stay in the target.
        if (!copyFile(source, destination)) {
            error = QStringLiteral("Unable to copy \"%1\" into \"%2\".").arg(name, QDir::toNativeSeparators(target));
            return false;
        }
    }
    return true;
}

// The splash name plus every status asset, the same list the status table checks, so a save copies
// exactly the files shown there.
QStringList KAVUiTab::imageNames() const
{
    QStringList names{m_styling.getValue(KAVStyling::SplashScreen).toString()};
    for (const KAVApplicationStream::Asset &asset : statusAssets())
        names << QString::fromLatin1(asset.fileName);
    return names;
}

void KAVUiTab::onConfigureClicked()
{
    // The unit comes first: it must take this family's styles, and the
    // KAV-III image depends on its firmware.
    const QString refusal =
        KAVTransfer::styleRefusal(isUnitConnected() ? m_pConnectionState->getDevice().get() : nullptr, screen());
    if (!refusal.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("Upload error"), refusal, QMessageBox::Ok);
        return;
    }
    const std::unique_ptr<KAVApplicationStream> image = buildImage();
    // An image that is not valid is refused there with "Config error" and its text.
    KAVTransferDialogs dialogs(this);
    KAVTransfer(m_pConnectionState->getDriver(), dialogs).uploadStyle(*image, screen());
}

bool KAVUiTab::isUnitConnected() const
{
    // Connected requires the state object, its connected flag and a device object.
    return m_pConnectionState && m_pConnectionState->isConnected() && m_pConnectionState->getDevice();
}

// Returns (0, 0) while no unit is connected.
KAVApplicationStream::FirmwareVersion KAVUiTab::connectedFirmware() const
{
    // Set on the device object from the product signature when the unit was connected.
    if (!isUnitConnected())
        return qMakePair(0, 0);
    return m_pConnectionState->getDevice()->getFirmwareVersion();
}

void KAVUiTab::showEvent(QShowEvent *pEvent)
{
    // The programs may have changed on the "Programs" tab meanwhile.
    onListScreenSettingsChanged();
    QWidget::showEvent(pEvent);
}

QPixmap KAVUiTab::newPicture(const QColor &fill) const
{
    // Every preview is a pixmap of the device screen's size, filled before drawing.
    QPixmap picture(m_screenSize);
    picture.fill(fill);
    return picture;
}

QVector<QPixmap> KAVUiTab::loadIcons(const QVector<Icon> &icons) const
{
    QVector<QPixmap> pixmaps;
    for (const Icon &icon : icons) {
        const QPixmap pixmap = getPixmap(m_styling.filePath(QString::fromLatin1(icon.fileName)), icon.height,
                                         icon.width);
        if (pixmap.isNull())
            return {};
        pixmaps << pixmap;
    }
    return pixmaps;
}

QColor KAVUiTab::colour(int propertyId) const
{
    return KAVApplicationStream::colourOf(m_styling, propertyId);
}

QPen KAVUiTab::separatorPen() const
{
    // A 3-pixel solid pen with square caps for the separator lines.
    return QPen(colour(KAVStyling::SeparatorColour), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QStringList KAVUiTab::programNames(int count) const
{
    // mid returns the whole list when count exceeds it; without a document the list is empty.
    return m_pDocument ? m_pDocument->getProgramNames().mid(0, count) : QStringList();
}

void KAVUiTab::drawProgramList(QPainter &painter, int maxNames, int highlightRight) const
{
    const QFont font = KAVApplicationStream::listFontOf(m_styling);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QStringList names = programNames(maxNames);
    // The first baseline lies 38 pixels below the ascent, and names follow 22 pixels apart. With
    // ascent 12 and descent 3, baselines are 50, 72, 94, 116 and 138, and the fifth name's
    // highlight spans y 127 to 141.
    int baseline = metrics.ascent() + 38;
    for (int i = 0; i < names.size(); ++i, baseline += 22) {
        // Only the fifth name is highlighted, from x 0 to highlightRight; with fewer than five
        // names nothing is highlighted.
        if (i == 4) {
            painter.fillRect(QRect(QPoint(0, baseline - metrics.ascent() + 1),
                                   QPoint(highlightRight, baseline + metrics.descent())),
                             colour(KAVStyling::ListHighlightColour));
        }
        painter.setPen(colour(KAVStyling::ListFontColour));
        painter.drawText(8, baseline, names[i]);
    }
}

void KAVUiTab::drawSampleTime(QPainter &painter, int firstCell, int baseline) const
{
    const QFont font = KAVApplicationStream::timeFontOf(m_styling);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(colour(KAVStyling::TimeFontColour));
    for (int i = 0; i < SampleTimeCells; ++i) {
        const QChar c = QLatin1Char(SampleTime[i]);
        const int cell = firstCell + i * KAVApplicationStream::TimeCellWidth;
        // Each character is centred in its cell. With cell width 20 and advance 10 it starts 5
        // pixels into the cell; the integer division rounds toward zero.
        painter.drawText(cell + (KAVApplicationStream::TimeCellWidth - metrics.horizontalAdvance(c)) / 2, baseline,
                         QString(c));
    }
}
