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
    // What was wrong with the style file that loaded last; empty when nothing was.
    QString getStyleNotice() const { return m_styleNotice; }
    // True while the style holds changes the user made since it was loaded or saved.
    bool hasUnsavedChanges() const { return m_unsaved; }

    // Shows the style of folder, loaded once (a chosen folder, unlike a typed
    // one, is not reloaded per keystroke). Unsaved changes are replaced only
    // when the user agrees; false when they are kept.
    bool openStyleFolder(const QString &folder);
    // Writes the style into folder, created if missing, with the style's
    // image files copied there, and shows it from there. Image files of
    // another style in the folder are replaced only when the user agrees.
    bool saveStyleAs(const QString &folder);
    QSize getScreenSize() const { return m_screenSize; }

    QPushButton *getConfigureButton() const { return m_pConfigureButton; }
    QPushButton *getSaveButton() const { return m_pSaveButton; }
    QPushButton *getSaveAsButton() const { return m_pSaveAsButton; }
    QPushButton *getBrowseButton() const { return m_pBrowseButton; }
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
    // "Browse…": picks a style folder.
    void onBrowseClicked();
    // "Save style as…": picks a folder and saves the style with its images there.
    void onSaveStyleAsClicked();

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
    // Loads the style file of the current folder (asking first when that
    // would replace unsaved changes), then redraws everything.
    void reloadStyle();
    // Sets the style folder without the per-keystroke reload.
    void setStyleFolder(const QString &folder);
    void redrawAll();
    // Puts the status text together from its parts and shows it.
    void showStatus();
    QString fontRows() const;
    // The file names of every image of the family, the splash first.
    QStringList imageNames() const;
    // Writes the style into folder; replaceImages lets files of the folder be
    // replaced by the style's (after asking), otherwise only missing ones are added.
    bool saveInto(const QString &folder, bool replaceImages);
    bool copyImages(const QString &target, bool replaceImages, QString &error);
    QString dialogFolder() const;
    void onStyleEdited();
    KAVDocument *m_pDocument;
    KAVStyling &m_styling;
    USBConnectionState *m_pConnectionState;
    const QSize m_screenSize;
    bool m_styleLoaded = false;
    QString m_styleNotice;
    bool m_unsaved = false;
    bool m_keptUnsaved = false; // the user kept the changes over the folder's style file
    bool m_settingFolder = false;
    // The last folder that held every image of the family: what the previews
    // show, and where a save takes the images it copies from.
    QString m_imageFolder;
    QString m_fileRows; // status rows of the image files

    QPushButton *m_pConfigureButton = nullptr;
    QPushButton *m_pSaveButton = nullptr;
    QPushButton *m_pSaveAsButton = nullptr;
    QPushButton *m_pBrowseButton = nullptr;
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
