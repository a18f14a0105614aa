#pragma once

#include "KAVApplicationStream.h"
#include "KAVUnitFamily.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class KAVColourWidget;
class KAVDocument;
class KAVStyling;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTabWidget;
class QTextEdit;
class UIHistoryLineEdit;
class UIIUserInput;
class USBConnectionState;
template <class W>
class UIWidgetFor;

// What the two interface tabs share: the form bound to the family's style,
// the status table of the style folder's files, the three previews of the
// unit's screens, saving the style and sending it to the unit. KAV_I_UiTab
// and KAV_III_UiTab add their screen geometry, asset list and encoder.
class KAVUiTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonIconSize = 32;
    static constexpr int StatusMinimumHeight = 300;
    static constexpr int PreviewFrameStyle = 17; // a plain box
    static constexpr int FolderFieldCharacters = 30;

    ~KAVUiTab() override;

    // The picture at path when it exists and has the required size; otherwise
    // a null pixmap and, when pError is given, the reason.
    QPixmap getPixmap(const QString &path, int requiredHeight, int requiredWidth, QString *pError = nullptr) const;

    KAVStyling &getStyling() const { return m_styling; }
    bool isStyleLoaded() const { return m_styleLoaded; }
    QSize getScreenSize() const { return m_screenSize; }

    QPushButton *getConfigureButton() const { return m_pConfigureButton; }
    QPushButton *getSaveButton() const { return m_pSaveButton; }
    UIWidgetFor<UIHistoryLineEdit> *getStyleFolderEdit() const { return m_pStyleFolderEdit; }
    UIWidgetFor<QLineEdit> *getSplashEdit() const { return m_pSplashEdit; }
    // The bound form widget of a style property.
    UIIUserInput *getInput(int propertyId) const;
    QTextEdit *getStatusView() const { return m_pStatusView; }
    // The rich text last given to the status view.
    QString getStatusHtml() const { return m_statusHtml; }
    QTabWidget *getPreviewTabs() const { return m_pPreviewTabs; }
    QLabel *getSplashPreview() const { return m_pSplashPreview; }
    QLabel *getListPreview() const { return m_pListPreview; }
    QLabel *getRunPreview() const { return m_pRunPreview; }

public slots:
    // "Configure interfaces.": builds the family's image and sends it to the unit.
    void onConfigureClicked();
    void onStyleDirectoryChanged();
    void onSplashScreenSettingsChanged();
    void onListScreenSettingsChanged();
    void onRunScreenSettingsChanged();
    void updateStatusInfo();
    void onSaveStyleClicked();

protected:
    // One icon a preview needs, with its required size.
    struct Icon
    {
        const char *fileName;
        int width;
        int height;
    };

    KAVUiTab(QWidget *pParent, KAVDocument *pDocument, KAVStyling &styling, USBConnectionState *pConnectionState,
             const QSize &screenSize);

    // Builds the form and shows the style; the family's constructor calls it
    // once its own parts exist.
    void setUp();

    // The message of a wrongly sized image.
    virtual QString sizeMessage(const QSize &required, const QSize &actual) const = 0;
    virtual QPoint splashPosition() const = 0;
    // Asset files in the order of the status table (the splash comes first by itself).
    virtual QVector<KAVApplicationStream::Asset> statusAssets() const = 0;
    // The preview icons, then the drawing with them in the same order.
    virtual QVector<Icon> listIcons() const = 0;
    virtual void drawListScreen(QPainter &painter, const QVector<QPixmap> &icons) const = 0;
    virtual QVector<Icon> runIcons() const = 0;
    virtual void drawRunScreen(QPainter &painter, const QVector<QPixmap> &icons) const = 0;
    // The family's image of the style for the connected unit.
    virtual std::unique_ptr<KAVApplicationStream> buildImage() const = 0;
    // The units this tab styles.
    virtual KAVUnitFamily::Screen screen() const = 0;

    // Helpers of the drawings.
    QColor colour(int propertyId) const;
    QPen separatorPen() const;
    // The document's program names for the list screen, at most count.
    QStringList programNames(int count) const;
    // Draws the program names in the list font, with the highlight bar
    // behind the fifth one.
    void drawProgramList(QPainter &painter, int maxNames, int highlightRight) const;
    // The sample time 0:10:35 in the time font, one character per 32-pixel cell.
    void drawSampleTime(QPainter &painter, int firstCell, int baseline) const;
    KAVApplicationStream::FirmwareVersion connectedFirmware() const;

    void showEvent(QShowEvent *pEvent) override;

private:
    using DrawScreen = void (KAVUiTab::*)(QPainter &, const QVector<QPixmap> &) const;

    void redrawPreview(QLabel *pPreview, const QVector<Icon> &iconList, DrawScreen draw);
    QPixmap newPicture(const QColor &fill) const;
    // Loads every icon; empty when one is missing or wrongly sized.
    QVector<QPixmap> loadIcons(const QVector<Icon> &icons) const;
    bool isUnitConnected() const;

    KAVDocument *m_pDocument;
    KAVStyling &m_styling;
    USBConnectionState *m_pConnectionState;
    const QSize m_screenSize;
    bool m_styleLoaded = false;

    QPushButton *m_pConfigureButton = nullptr;
    QPushButton *m_pSaveButton = nullptr;
    UIWidgetFor<UIHistoryLineEdit> *m_pStyleFolderEdit = nullptr;
    UIWidgetFor<QLineEdit> *m_pSplashEdit = nullptr;
    QHash<int, UIIUserInput *> m_inputs;
    QTextEdit *m_pStatusView = nullptr;
    QString m_statusHtml;
    QTabWidget *m_pPreviewTabs = nullptr;
    QLabel *m_pSplashPreview = nullptr;
    QLabel *m_pListPreview = nullptr;
    QLabel *m_pRunPreview = nullptr;
};
