#include "KAVUiTab.h"

#include "Device.h"
#include "KAVColourWidget.h"
#include "KAVDocument.h"
#include "KAVSampleStyles.h"
#include "KAVStyling.h"
#include "KAVTransfer.h"
#include "KAVTransferDialogs.h"
#include "UIPropertyBinding.h"
#include "UIWidgetFor.h"
#include "USBConnectionState.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

// Every image path the previews and the status table look at; many per redraw,
// so off unless asked for (QT_LOGGING_RULES="zolt.styling.images.debug=true").
Q_LOGGING_CATEGORY(lcStyleImages, "zolt.styling.images", QtInfoMsg)

namespace {

const char Green[] = "#00FF00";
const char Red[] = "#FF0000";

constexpr int SampleTimeCells = 7;
const char SampleTime[SampleTimeCells + 1] = "0:10:35";

} // namespace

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
    // A first start has no style folder yet: begin with the shipped sample.
    if (m_styling.getValue(KAVStyling::StyleFolder).toString().isEmpty()) {
        const QString sample = KAVSampleStyles::folder(m_styling.getFamily());
        if (!sample.isEmpty())
            m_styling.setValue(KAVStyling::StyleFolder, sample);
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
    for (const Row &row : rows) {
        pForm->addRow(QString::fromLatin1(row.label), row.pInput->widget());
        row.pInput->setBinding(new UIPropertyBinding<KAVStylingTraits>(&m_styling, row.property));
        m_inputs.insert(row.property, row.pInput);
    }
    // Connected after the bindings loaded the values, so loading runs no slot.
    for (const Row &row : rows)
        row.pInput->onEvent(UIIUserInput::Finished, this, row.slot);
    pStylingLayout->addLayout(pForm);

    auto *pSaveRow = new QHBoxLayout;
    pSaveRow->addStretch();
    m_pSaveButton = new QPushButton(pStylingBox);
    m_pSaveButton->setIcon(QIcon(QStringLiteral(":save.png")));
    m_pSaveButton->setIconSize(QSize(ButtonIconSize, ButtonIconSize));
    m_pSaveButton->setToolTip(QStringLiteral("Save style."));
    pSaveRow->addWidget(m_pSaveButton);
    pStylingLayout->addLayout(pSaveRow);

    m_pStatusView = new QTextEdit(pStylingBox);
    m_pStatusView->setReadOnly(true);
    m_pStatusView->setMinimumHeight(StatusMinimumHeight);
    m_pStatusView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pStylingLayout->addWidget(m_pStatusView);
    pMiddle->addWidget(pStylingBox);

    auto *pPreviewBox = new QGroupBox(QStringLiteral("Preview"), pPage);
    auto *pPreviewLayout = new QVBoxLayout(pPreviewBox);
    m_pPreviewTabs = new QTabWidget(pPreviewBox);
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

    onStyleDirectoryChanged();
}

UIIUserInput *KAVUiTab::getInput(int propertyId) const
{
    return m_inputs.value(propertyId);
}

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
    QString ignored;
    m_styleLoaded = m_styling.loadStyle(ignored);
    onSplashScreenSettingsChanged();
    onListScreenSettingsChanged();
    onRunScreenSettingsChanged();
    updateStatusInfo();
}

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

void KAVUiTab::onListScreenSettingsChanged()
{
    redrawPreview(m_pListPreview, listIcons(), &KAVUiTab::drawListScreen);
}

void KAVUiTab::onRunScreenSettingsChanged()
{
    redrawPreview(m_pRunPreview, runIcons(), &KAVUiTab::drawRunScreen);
}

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

void KAVUiTab::updateStatusInfo()
{
    QString html = QStringLiteral("<p><b>Status</b></p>") + QStringLiteral("<table>");
    const char *styleColour = m_styleLoaded ? Green : Red;
    html += QStringLiteral("<tr><td width=\"50%\">%1</td><td width=\"50%\"><font color=\"%2\">%3</font></td></tr>")
                .arg(QLatin1String(KAVStyling::StyleFileName), QLatin1String(styleColour),
                     m_styleLoaded ? QStringLiteral("OK") : QStringLiteral("not loaded"));

    QVector<KAVApplicationStream::Asset> assets = statusAssets();
    assets.prepend({nullptr, KAVApplicationStream::SplashWidth, KAVApplicationStream::SplashHeight});
    for (const KAVApplicationStream::Asset &asset : assets) {
        const QString name = asset.fileName ? QString::fromLatin1(asset.fileName)
                                            : m_styling.getValue(KAVStyling::SplashScreen).toString();
        QString error;
        const bool ok = !getPixmap(m_styling.filePath(name), asset.height, asset.width, &error).isNull();
        html += QStringLiteral(
                    "<tr><td width=\"50%\">%1 (%2x%3)</td><td width=\"50%\"><font color=\"%4\">%5</font></td></tr>")
                    .arg(name)
                    .arg(asset.width)
                    .arg(asset.height)
                    .arg(QLatin1String(ok ? Green : Red), ok ? QStringLiteral("OK") : error);
    }
    m_statusHtml = html;
    m_pStatusView->setHtml(html);
}

void KAVUiTab::onSaveStyleClicked()
{
    QString error;
    if (!m_styling.saveStyle(error)) {
        QMessageBox::critical(this, QStringLiteral("Saving style"), error, QMessageBox::Ok);
        return;
    }
    m_pStyleFolderEdit->remember(m_styling.getValue(KAVStyling::StyleFolder).toString());
    // The folder now holds this very style: its row turns green without a reload.
    m_styleLoaded = true;
    updateStatusInfo();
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
    return m_pConnectionState && m_pConnectionState->isConnected() && m_pConnectionState->getDevice();
}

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
    return QPen(colour(KAVStyling::SeparatorColour), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QStringList KAVUiTab::programNames(int count) const
{
    return m_pDocument ? m_pDocument->getProgramNames().mid(0, count) : QStringList();
}

void KAVUiTab::drawProgramList(QPainter &painter, int maxNames, int highlightRight) const
{
    const QFont font = KAVApplicationStream::listFontOf(m_styling);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QStringList names = programNames(maxNames);
    int baseline = metrics.ascent() + 38;
    for (int i = 0; i < names.size(); ++i, baseline += 22) {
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
        painter.drawText(cell + (KAVApplicationStream::TimeCellWidth - metrics.horizontalAdvance(c)) / 2, baseline,
                         QString(c));
    }
}
