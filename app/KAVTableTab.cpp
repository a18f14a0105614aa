/*
 * Shows the document's programs in a filterable name-and-options table beside an info pane. It
 * drives every change to them: clearing, loading, importing, saving, adding, editing, deleting,
 * and upload or download through the device row. Each change is pushed as a command onto a
 * QUndoStack. Undo and redo land in onUndoIndexChanged, which rebuilds the table from the
 * document; m_pushing keeps that from running for the action that pushed, which redraws on its
 * own. The current program is m_currentRow, a shown row marked in grey or -1, and showProgram
 * keeps it so; Edit and Delete are enabled only while a program is current.
 */
#include "KAVTableTab.h"

#include "KAVCombinationProgram.h"
#include "KAVCombinationProgramDialog.h"
#include "KAVDeviceRow.h"
#include "KAVDocument.h"
#include "KAVAddProgramCommand.h"
#include "KAVDeleteProgramCommand.h"
#include "KAVEditProgramCommand.h"
#include "KAVProgramSetCommand.h"
#include "KAVProgramCreateDialog.h"
#include "KAVSimpleProgram.h"
#include "KAVSimpleProgramDialog.h"
#include "KAVSplash.h"
#include "KAVTransfer.h"
#include "KAVTransferDialogs.h"
#include "PackageInfoWidget.h"
#include "USBConnectionState.h"

#include <QAction>
#include <QCheckBox>
#include <QSettings>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QStyle>
#include <QTextEdit>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// The icon edge in pixels for every button made by makeButton.
constexpr int IconSize = 32;
constexpr int StatusMessageMs = 10000; // how long a transfer's outcome stays in the status bar
const char *const VerifyUploadKey = "VerifyUpload"; // the settings key of "verify"
constexpr int ButtonExtraMargin = 20; // on each side of the top row's buttons
constexpr int NameColumnWidth = 400;
constexpr int TableMinimumWidth = 630;
// The tab stop in the info pane, which lines up the duration after each frequency.
constexpr int InfoTabStop = 100;
// Steps kept for undo; each load of a whole list keeps the list it replaced.
constexpr int UndoLimit = 100;

// "1:02:05": hours not padded, minutes and seconds two digits.
QString clockTime(qint64 seconds)
{
    // A negative value keeps its sign ahead of the hours: 3725 gives "1:02:05" and -65 gives
    // "-0:01:05".
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = qAbs(seconds);
    return QStringLiteral("%1%2:%3:%4").arg(sign).arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "0:59": whole minutes, then the seconds as two digits.
QString minutesSeconds(qint64 seconds)
{
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    seconds = qAbs(seconds);
    // Minutes are not capped at 59: 125 gives "2:05" and 3725 gives "62:05".
    return QStringLiteral("%1%2:%3").arg(sign).arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString optionsText(const KAVIProgram &program)
{
    // A combination always shows "---", whatever its getOptions returns.
    const qint32 options = program.isCombination() ? 0 : program.getOptions();
    // One place per option, with a dash where it is off: bipolar with dwell gives "B-D".
    QString text = QStringLiteral("---");
    if (options & KAVIProgram::OptionBipolar)
        text[0] = QLatin1Char('B');
    if (options & KAVIProgram::OptionModulation)
        text[1] = QLatin1Char('M');
    if (options & KAVIProgram::OptionDwell)
        text[2] = QLatin1Char('D');
    return text;
}

QPushButton *makeButton(QWidget *pParent, const QString &text, const char *icon, const QString &toolTip,
                        const char *objectName)
{
    // A null icon path makes an empty icon; the undo and redo buttons set theirs afterwards.
    auto *pButton = new QPushButton(QIcon(QString::fromLatin1(icon)), text, pParent);
    pButton->setIconSize(QSize(IconSize, IconSize));
    if (!toolTip.isEmpty())
        pButton->setToolTip(toolTip);
    pButton->setObjectName(QLatin1String(objectName));
    return pButton;
}

// A group box holding a row of buttons.
QGroupBox *makeButtonGroup(QWidget *pParent, const QString &title, std::initializer_list<QPushButton *> buttons)
{
    auto *pGroup = new QGroupBox(title, pParent);
    auto *pLayout = new QHBoxLayout(pGroup);
    for (QPushButton *pButton : buttons)
        pLayout->addWidget(pButton);
    return pGroup;
}

// Wider by the extra margin on both sides, keeping the platform's look.
void addMargins(QPushButton *pButton)
{
    // A button whose size hint is 80 pixels wide gets a minimum width of 120.
    pButton->setMinimumWidth(pButton->sizeHint().width() + 2 * ButtonExtraMargin);
}

} // namespace

KAVTableTab::KAVTableTab(QWidget *pParent, KAVDocument *pDocument, USBConnectionState *pConnectionState)
    : QWidget(pParent)
    , m_pDocument(pDocument)
    , m_pConnectionState(pConnectionState)
{
    // Lets a file be dropped on the tab; dragEnterEvent and dropEvent decide what is taken.
    setAcceptDrops(true);
    m_pUndoStack = new QUndoStack(this);
    m_pUndoStack->setUndoLimit(UndoLimit);
    // This order matters: buildUndo wires the buttons made in buildLayout, and the table must be
    // filled before a row can be shown.
    buildLayout();
    buildUndo();
    refreshTable();
    showProgram(0);
}

KAVTableTab::~KAVTableTab()
{
    // The stack clears itself when it goes and would report it to widgets,
    // and a window, already gone.
    m_pUndoStack->disconnect();
    delete m_pUndoStack;
}

void KAVTableTab::buildLayout()
{
    auto *pLayout = new QVBoxLayout(this);

    auto *pFileRow = new QHBoxLayout;
    m_pUndoButton = makeButton(this, tr("Undo"), nullptr, tr("Nothing to undo"), "undoButton");
    // Uses the theme icon where the platform has one, otherwise the style's arrow.
    m_pUndoButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-undo"), style()->standardIcon(QStyle::SP_ArrowBack)));
    m_pRedoButton = makeButton(this, tr("Redo"), nullptr, tr("Nothing to redo"), "redoButton");
    m_pRedoButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-redo"), style()->standardIcon(QStyle::SP_ArrowForward)));
    for (QPushButton *pButton : {m_pUndoButton, m_pRedoButton}) {
        // Stays disabled until the stack reports something to undo or redo.
        pButton->setEnabled(false);
        pFileRow->addWidget(pButton);
    }
    pFileRow->addStretch();
    m_pClearButton = makeButton(this, tr("Clear table"), ":broom.png", tr("Clear table."), "clearButton");
    m_pBuiltinsButton = makeButton(this, tr("Complete list"), ":openbuiltin.png",
                                   tr("Load complete list of treatments."), "builtinsButton");
    m_pImportButton = makeButton(this, tr("Import list"), ":open.png",
                                 tr("Load frequency table from an external file."), "importButton");
    m_pSaveButton = makeButton(this, tr("Save to file"), ":save.png",
                               tr("Save frequency table to an external file."), "saveButton");
    for (QPushButton *pButton : {m_pClearButton, m_pBuiltinsButton, m_pImportButton, m_pSaveButton}) {
        addMargins(pButton);
        pFileRow->addWidget(pButton);
    }
    pLayout->addLayout(pFileRow);

    m_pDeviceRow = new KAVDeviceRow(this, m_pConnectionState);
    m_pDeviceRow->setObjectName(QStringLiteral("deviceRow"));
    pLayout->addWidget(m_pDeviceRow);
    pLayout->addSpacing(5);
    m_pUpdatePanel = new PackageInfoWidget(true, QStringLiteral("ZoltProgrammer"), QString(), KAVSplash::VersionMajor,
                                           KAVSplash::VersionMinor, this);
    m_pUpdatePanel->setObjectName(QStringLiteral("updatePanel"));
    pLayout->addWidget(m_pUpdatePanel, 0, Qt::AlignCenter);
    pLayout->addSpacing(5);

    auto *pProgramsRow = new QHBoxLayout;
    auto *pTableColumn = new QVBoxLayout;
    auto *pFilterRow = new QHBoxLayout;
    m_pFilterEdit = new QLineEdit(this);
    m_pFilterEdit->setObjectName(QStringLiteral("filterEdit"));
    m_pFilterEdit->setPlaceholderText(tr("Filter programs"));
    m_pFilterEdit->setToolTip(tr("Show only the programs whose name contains this text (Ctrl+F)."));
    m_pFilterEdit->setClearButtonEnabled(true);
    pFilterRow->addWidget(m_pFilterEdit, 1);
    m_pFilterCountLabel = new QLabel(this);
    m_pFilterCountLabel->setObjectName(QStringLiteral("filterCount"));
    pFilterRow->addWidget(m_pFilterCountLabel);
    pTableColumn->addLayout(pFilterRow);
    m_pTable = new QTableWidget(0, 2, this);
    m_pTable->setObjectName(QStringLiteral("programsTable"));
    m_pTable->setHorizontalHeaderLabels({tr("Name"), tr("Options")});
    m_pTable->setColumnWidth(0, NameColumnWidth);
    m_pTable->setMinimumWidth(TableMinimumWidth);
    m_pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Cells are never edited in place; every change goes through the program dialogs.
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The current program is marked by colour, not by selection.
    m_pTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_pTable->setShowGrid(false);
    m_pTable->setFocusPolicy(Qt::NoFocus);
    pTableColumn->addWidget(m_pTable);
    pProgramsRow->addLayout(pTableColumn);

    auto *pSideColumn = new QVBoxLayout;
    auto *pInfoGroup = new QGroupBox(tr("Program info"), this);
    auto *pInfoLayout = new QVBoxLayout(pInfoGroup);
    m_pInfoView = new QTextEdit(pInfoGroup);
    m_pInfoView->setObjectName(QStringLiteral("programInfo"));
    m_pInfoView->setReadOnly(true);
    m_pInfoView->setAcceptDrops(false);
    m_pInfoView->setTabStopDistance(InfoTabStop);
    pInfoLayout->addWidget(m_pInfoView);
    pSideColumn->addWidget(pInfoGroup, 10);

    m_pAddButton = makeButton(this, tr("Add"), ":add.png", tr("Add a program."), "addButton");
    m_pEditButton = makeButton(this, tr("Edit"), ":edit.png", tr("Edit the selected program."), "editButton");
    m_pDeleteButton = makeButton(this, tr("Delete"), ":delete.png", tr("Delete the selected program."), "deleteButton");
    m_pEditButton->setEnabled(false);
    m_pDeleteButton->setEnabled(false);
    pSideColumn->addWidget(makeButtonGroup(this, tr("Custom treatments"), {m_pAddButton, m_pEditButton, m_pDeleteButton}));

    pProgramsRow->addLayout(pSideColumn, 10);
    pLayout->addLayout(pProgramsRow, 10);

    connect(m_pClearButton, &QPushButton::clicked, this, &KAVTableTab::onClearClicked);
    connect(m_pBuiltinsButton, &QPushButton::clicked, this, &KAVTableTab::onOpenBuiltinsClicked);
    connect(m_pImportButton, &QPushButton::clicked, this, &KAVTableTab::onOpenExternalClicked);
    connect(m_pSaveButton, &QPushButton::clicked, this, &KAVTableTab::onSaveExternalClicked);
    connect(m_pAddButton, &QPushButton::clicked, this, &KAVTableTab::onAddProgramClicked);
    connect(m_pEditButton, &QPushButton::clicked, this, &KAVTableTab::onEditProgramClicked);
    connect(m_pDeleteButton, &QPushButton::clicked, this, &KAVTableTab::onRemoveProgramClicked);
    connect(m_pDeviceRow, &KAVDeviceRow::uploadRequested, this, &KAVTableTab::onConfigureClicked);
    connect(m_pDeviceRow, &KAVDeviceRow::downloadRequested, this, &KAVTableTab::onDownloadClicked);
    // "verify" keeps the user's last choice across runs
    QCheckBox *pVerify = m_pDeviceRow->getVerifyCheck();
    // With no stored value the box starts checked, so it is unchecked only when the user last
    // turned it off.
    pVerify->setChecked(QSettings().value(QLatin1String(VerifyUploadKey), true).toBool());
    // Each toggle is written at once rather than at exit.
    connect(pVerify, &QCheckBox::toggled, this, [](bool verify) {
        QSettings settings;
        settings.setValue(QLatin1String(VerifyUploadKey), verify);
    });
    connect(m_pTable, &QTableWidget::itemClicked, this, &KAVTableTab::onItemClicked);
    connect(m_pFilterEdit, &QLineEdit::textChanged, this, &KAVTableTab::onFilterTextChanged);

    auto *pFind = new QAction(tr("Filter programs"), this);
    pFind->setObjectName(QStringLiteral("filterAction"));
    // This is Ctrl+F on most platforms, and as a tab action it works only while the tab is shown.
    pFind->setShortcut(QKeySequence::Find);
    connect(pFind, &QAction::triggered, this, [this] {
        m_pFilterEdit->setFocus(Qt::ShortcutFocusReason);
        // Selecting the text lets new typing replace the old filter.
        m_pFilterEdit->selectAll();
    });
    addAction(pFind);
}

void KAVTableTab::buildUndo()
{
    // Shortcuts live on the tab, so they act only while it is shown.
    auto *pUndo = new QAction(tr("Undo"), this);
    pUndo->setObjectName(QStringLiteral("undoAction"));
    pUndo->setShortcuts(QKeySequence::Undo);
    auto *pRedo = new QAction(tr("Redo"), this);
    pRedo->setObjectName(QStringLiteral("redoAction"));
    // Takes the platform's redo keys and adds Ctrl+Shift+Z only when they lack it, so the key is
    // never bound twice.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    const QKeySequence shiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (!redoKeys.contains(shiftZ))
        redoKeys.append(shiftZ);
    pRedo->setShortcuts(redoKeys);
    for (QAction *pAction : {pUndo, pRedo}) {
        pAction->setEnabled(false);
        addAction(pAction);
    }

    // Keys and buttons call the stack directly, and the stack's signals below keep their enabled
    // state and tooltips in step.
    connect(pUndo, &QAction::triggered, m_pUndoStack, &QUndoStack::undo);
    connect(pRedo, &QAction::triggered, m_pUndoStack, &QUndoStack::redo);
    connect(m_pUndoButton, &QPushButton::clicked, m_pUndoStack, &QUndoStack::undo);
    connect(m_pRedoButton, &QPushButton::clicked, m_pUndoStack, &QUndoStack::redo);
    connect(m_pUndoStack, &QUndoStack::canUndoChanged, pUndo, &QAction::setEnabled);
    connect(m_pUndoStack, &QUndoStack::canUndoChanged, m_pUndoButton, &QPushButton::setEnabled);
    connect(m_pUndoStack, &QUndoStack::canRedoChanged, pRedo, &QAction::setEnabled);
    connect(m_pUndoStack, &QUndoStack::canRedoChanged, m_pRedoButton, &QPushButton::setEnabled);
    // The tooltip names the step, for example "Undo clear table" after a clear.
    connect(m_pUndoStack, &QUndoStack::undoTextChanged, this, [this](const QString &text) {
        m_pUndoButton->setToolTip(text.isEmpty() ? tr("Nothing to undo") : tr("Undo %1").arg(text));
    });
    connect(m_pUndoStack, &QUndoStack::redoTextChanged, this, [this](const QString &text) {
        m_pRedoButton->setToolTip(text.isEmpty() ? tr("Nothing to redo") : tr("Redo %1").arg(text));
    });
    // Redraws after every undo and redo.
    connect(m_pUndoStack, &QUndoStack::indexChanged, this, &KAVTableTab::onUndoIndexChanged);
}

bool KAVTableTab::isModified() const
{
    // The stack is marked clean after a save and after a load that replaced an unmodified table,
    // so both states count as unmodified.
    return !m_pUndoStack->isClean();
}

void KAVTableTab::push(QUndoCommand *pCommand)
{
    // QUndoStack::push runs the command's redo and emits indexChanged at once; the flag tells
    // onUndoIndexChanged that the caller will redraw itself.
    m_pushing = true;
    m_pUndoStack->push(pCommand);
    m_pushing = false;
}

QString KAVTableTab::currentName() const
{
    // Empty when no row is current.
    return m_currentRow >= 0 && m_currentRow < m_pTable->rowCount() ? m_pTable->item(m_currentRow, 0)->text()
                                                                      : QString();
}

void KAVTableTab::onUndoIndexChanged()
{
    if (m_pushing)
        return; // the action that pushed shows its own result
    // The current program is remembered by name, because an undo can move or remove rows.
    const QString name = currentName();
    const int row = m_currentRow;
    refreshTable();
    // The same program stays current if it still exists; otherwise the row at the old position, or
    // the nearest shown one, takes over, as after undoing the add of the program in row 5.
    if (!name.isEmpty() && m_pDocument->containsProgram(name))
        selectProgram(name);
    else
        showProgram(nearestShownRow(qMax(row, 0)));
}

void KAVTableTab::applyFilter()
{
    const QString text = m_pFilterEdit->text();
    const int rows = m_pTable->rowCount();
    int shown = 0;
    for (int row = 0; row < rows; ++row) {
        // Matches a case-insensitive substring of the name, so "ALPHA" matches "Alphabet"; an
        // empty filter shows every row.
        const bool hide = !text.isEmpty() && !m_pTable->item(row, 0)->text().contains(text, Qt::CaseInsensitive);
        // Only rows whose hidden state changes are touched.
        if (m_pTable->isRowHidden(row) != hide)
            m_pTable->setRowHidden(row, hide);
        if (!hide)
            ++shown;
    }
    // Shows, for example, "1 program" or "12 programs", or "3 of 12 shown" while filtering.
    m_pFilterCountLabel->setText(text.isEmpty() ? (rows == 1 ? tr("1 program") : tr("%1 programs").arg(rows))
                                                : tr("%1 of %2 shown").arg(shown).arg(rows));
}

void KAVTableTab::onFilterTextChanged()
{
    // Pausing updates gives one repaint for the whole pass instead of one per row.
    m_pTable->setUpdatesEnabled(false);
    applyFilter();
    m_pTable->setUpdatesEnabled(true);
    // Edit and Delete act on what is shown: a hidden program is no longer current.
    if (m_currentRow < 0 || m_pTable->isRowHidden(m_currentRow))
        showProgram(nearestShownRow(0));
}

int KAVTableTab::nearestShownRow(int row) const
{
    const int rows = m_pTable->rowCount();
    // Searches forward from the row first, then backward: with rows 3 and 4 of five hidden, row 3
    // gives 2. An empty table or one with every row hidden gives -1.
    for (int r = qMax(row, 0); r < rows; ++r) {
        if (!m_pTable->isRowHidden(r))
            return r;
    }
    // qMin keeps a row past the end from starting the backward search outside the table.
    for (int r = qMin(row, rows) - 1; r >= 0; --r) {
        if (!m_pTable->isRowHidden(r))
            return r;
    }
    return -1;
}

QStringList KAVTableTab::combinationsUsing(const QString &name) const
{
    const KAVProgramPtr pProgram = m_pDocument->getProgram(name);
    QStringList users;
    const KAVProgramMap &programs = m_pDocument->getPrograms();
    for (auto it = programs.constBegin(); it != programs.constEnd(); ++it) {
        // Only combinations can use another program, and membership is by the same shared object,
        // not by name.
        const auto *pCombination = dynamic_cast<const KAVCombinationProgram *>(it.value().get());
        if (pCombination && pCombination->getMembers().contains(pProgram))
            users << QStringLiteral("\"%1\"").arg(it.key());
    }
    return users;
}

// These getters hand out the device row's widgets.
QComboBox *KAVTableTab::getDeviceCombo() const
{
    return m_pDeviceRow->getDeviceCombo();
}

QLabel *KAVTableTab::getDeviceInfoLabel() const
{
    return m_pDeviceRow->getDeviceInfoLabel();
}

QPushButton *KAVTableTab::getConnectButton() const
{
    return m_pDeviceRow->getConnectButton();
}

QPushButton *KAVTableTab::getUploadButton() const
{
    return m_pDeviceRow->getUploadButton();
}

QPushButton *KAVTableTab::getDownloadButton() const
{
    return m_pDeviceRow->getDownloadButton();
}

void KAVTableTab::refreshTable()
{
    // Signals are blocked while items are filled in, and updates are paused so the table repaints
    // once.
    m_pTable->setUpdatesEnabled(false);
    const bool wasBlocked = m_pTable->blockSignals(true);

    const QLocale locale;
    const KAVProgramMap &programs = m_pDocument->getPrograms();
    const int oldRows = m_pTable->rowCount();
    // Rows past the new count are dropped, and the items of rows that stay are reused.
    m_pTable->setRowCount(programs.count());
    int row = 0;
    for (auto it = programs.constBegin(); it != programs.constEnd(); ++it, ++row) {
        const KAVIProgram &program = *it.value();
        QString toolTip = it.key();
        const KAVFrequencyEntries entries = program.getEntries();
        // The tooltip lists each entry under the name with locale decimals, for example "100.00
        // Hz, 3:00".
        for (const KAVFrequencyEntry &entry : entries)
            toolTip += QStringLiteral("\n%1 Hz, %2").arg(locale.toString(entry.frequency, 'f', 2),
                                                         minutesSeconds(entry.duration));
        QTableWidgetItem *pName = row < oldRows ? m_pTable->item(row, 0) : nullptr;
        QTableWidgetItem *pOptions = row < oldRows ? m_pTable->item(row, 1) : nullptr;
        if (!pName) {
            pName = new QTableWidgetItem;
            m_pTable->setItem(row, 0, pName);
        }
        if (!pOptions) {
            pOptions = new QTableWidgetItem;
            m_pTable->setItem(row, 1, pOptions);
        }
        pName->setText(it.key());
        pName->setToolTip(toolTip);
        pOptions->setText(optionsText(program));
    }
    m_pTable->setHorizontalHeaderLabels({tr("Name"), tr("Options")});
    // New rows start shown, so the filter has to be applied again.
    applyFilter();

    // Restores the earlier blocked state rather than unblocking, so a caller that had blocked
    // signals keeps them blocked.
    m_pTable->blockSignals(wasBlocked);
    m_pTable->setUpdatesEnabled(true);
}

void KAVTableTab::setRowMarked(int row, bool marked)
{
    // Only the name cell carries the mark.
    if (QTableWidgetItem *pItem = m_pTable->item(row, 0))
        pItem->setBackground(marked ? QColor(Qt::lightGray) : QColor(Qt::white));
}

void KAVTableTab::setEditingEnabled(bool enabled)
{
    m_pEditButton->setEnabled(enabled);
    m_pDeleteButton->setEnabled(enabled);
}

void KAVTableTab::showProgram(int row)
{
    const int rows = m_pTable->rowCount();
    // An empty table has no current program.
    if (rows == 0) {
        m_pInfoView->clear();
        m_currentRow = -1;
        setEditingEnabled(false);
        return;
    }
    // a row the filter hides is never current: the nearest shown one is
    if (row >= 0 && row < rows && m_pTable->isRowHidden(row))
        row = nearestShownRow(row);
    // A row of -1, or one past the end, clears the current program and unmarks the old one.
    if (row < 0 || row >= rows) {
        if (m_currentRow >= 0 && m_currentRow < rows)
            setRowMarked(m_currentRow, false);
        m_currentRow = -1;
        m_pInfoView->clear();
        setEditingEnabled(false);
        return;
    }

    setEditingEnabled(true);
    // Showing the current row again only rebuilds the info text.
    if (row != m_currentRow) {
        if (m_currentRow >= 0 && m_currentRow < rows)
            setRowMarked(m_currentRow, false);
        setRowMarked(row, true);
        m_pTable->scrollToItem(m_pTable->item(row, 0));
    }

    // The program is looked up by the row's name; a name missing from the document leaves the pane
    // empty.
    const KAVProgramPtr pProgram = m_pDocument->getProgram(m_pTable->item(row, 0)->text());
    if (pProgram) {
        const qint32 options = pProgram->getOptions();
        QStringList lines;
        lines << pProgram->getName() << QString()
              << tr("Polarity: %1").arg(options & KAVIProgram::OptionBipolar ? tr("Bipolar") : tr("Unipolar"))
              << tr("Modulation: %1").arg(options & KAVIProgram::OptionModulation ? tr("5 Hz") : tr("None"))
              << tr("Dwell: %1").arg(options & KAVIProgram::OptionDwell ? tr("+/-1%") : tr("None"))
              << QString();
        const KAVFrequencyEntries entries = pProgram->getEntries();
        for (const KAVFrequencyEntry &entry : entries)
            lines << QStringLiteral("%1 Hz\t%2").arg(QString::number(entry.frequency, 'f', 2), clockTime(entry.duration));
        lines << QString() << tr("Total duration:\t%1").arg(clockTime(pProgram->getDuration()));
        // Plain text: a name such as "<b>" must show as written.
        m_pInfoView->setPlainText(lines.join(QLatin1Char('\n')));
    } else {
        m_pInfoView->clear();
    }
    // Updated last, because the unmarking above needs the old row.
    m_currentRow = row;
}

void KAVTableTab::selectProgram(const QString &name)
{
    // Only the name column counts; a match in the Options column is skipped.
    const QList<QTableWidgetItem *> hidden = m_pTable->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (QTableWidgetItem *pItem : hidden) {
        if (pItem->column() == 0 && m_pTable->isRowHidden(pItem->row())) {
            // Clearing emits textChanged, so the filter is reapplied before the row is shown.
            m_pFilterEdit->clear(); // the program asked for must be seen
            break;
        }
    }
    // If the name is not in the table, nothing changes.
    const QList<QTableWidgetItem *> found = m_pTable->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    for (QTableWidgetItem *pItem : found) {
        if (pItem->column() == 0) {
            showProgram(pItem->row());
            return;
        }
    }
}

void KAVTableTab::showLoaded()
{
    refreshTable();
    // After a whole-list change, the first shown row becomes current.
    showProgram(nearestShownRow(0));
}

void KAVTableTab::onClearClicked()
{
    // Clearing an empty table leaves no undo step.
    if (m_pDocument->getProgramCount() == 0)
        return;
    const KAVProgramMap before = m_pDocument->getPrograms();
    // The command is made after the clear, because it reads the new, empty set from the document.
    m_pDocument->clearPrograms();
    push(new KAVProgramSetCommand(*m_pDocument, before, tr("clear table")));
    showLoaded();
}

void KAVTableTab::onOpenBuiltinsClicked()
{
    QString errorText;
    const KAVProgramMap before = m_pDocument->getPrograms();
    // Read before the load, which changes the document; on failure nothing is pushed.
    const bool wasClean = m_pUndoStack->isClean();
    if (!m_pDocument->loadBuiltins(errorText)) {
        QMessageBox::critical(this, tr("Load built-in table"), errorText);
        return;
    }
    push(new KAVProgramSetCommand(*m_pDocument, before, tr("load complete list")));
    // A load is a fresh start, unless it replaced changes not saved yet.
    if (wasClean)
        m_pUndoStack->setClean();
    showLoaded();
    const int count = m_pDocument->getProgramCount();
    // Shown for 3000 ms, for example "1 program loaded." or "240 programs loaded."
    emit statusMessage(count == 1 ? tr("1 program loaded.") : tr("%1 programs loaded.").arg(count), 3000);
}

bool KAVTableTab::loadFrequencyTable(const QString &fileName, bool replace)
{
    QString errorText;
    const KAVProgramMap before = m_pDocument->getPrograms();
    const bool wasClean = m_pUndoStack->isClean();
    if (!m_pDocument->loadFile(fileName, replace, errorText)) {
        // Together with the note's own leading break, this leaves one blank line between the error
        // and the note.
        if (!errorText.endsWith(QLatin1Char('\n')))
            errorText += QLatin1Char('\n');
        QMessageBox::critical(this, tr("Load frequency table"),
                              errorText + tr("\nNothing was loaded from \"%1\"; the program table was not changed.")
                                              .arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    const QString shortName = QFileInfo(fileName).fileName();
    push(new KAVProgramSetCommand(*m_pDocument, before,
                                  replace ? tr("import \"%1\"").arg(shortName) : tr("merge \"%1\"").arg(shortName)));
    // Only a replacing load into an unmodified table counts as a fresh start; a merge always
    // leaves the table modified.
    if (replace && wasClean)
        m_pUndoStack->setClean();
    showLoaded();
    emit statusMessage(tr("Loaded \"%1\".").arg(QDir::toNativeSeparators(fileName)), 3000);
    return true;
}

bool KAVTableTab::saveFrequencyTable(const QString &fileName)
{
    QString errorText;
    if (!m_pDocument->writeFile(fileName, errorText)) {
        QMessageBox::critical(this, tr("Save frequency table"), errorText);
        return false;
    }
    // From here isModified is false until the next change.
    m_pUndoStack->setClean();
    emit statusMessage(tr("Saved \"%1\".").arg(QDir::toNativeSeparators(fileName)), 3000);
    return true;
}

void KAVTableTab::openExternal(bool replace)
{
    // Starts in the folder last used for loading or saving, which both share.
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Load frequency table"), m_lastFolder);
    // An empty name means the dialog was cancelled.
    if (fileName.isEmpty())
        return;
    m_lastFolder = QFileInfo(fileName).absolutePath();
    loadFrequencyTable(fileName, replace);
}

void KAVTableTab::onOpenExternalClicked()
{
    // The file replaces the table.
    openExternal(true);
}

void KAVTableTab::onOpenAddExternalClicked()
{
    // The file's programs are merged into the table.
    openExternal(false);
}

void KAVTableTab::onSaveExternalClicked()
{
    saveWithDialog();
}

bool KAVTableTab::saveWithDialog()
{
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Save frequency table"), m_lastFolder);
    if (fileName.isEmpty())
        return false;
    m_lastFolder = QFileInfo(fileName).absolutePath();
    return saveFrequencyTable(fileName);
}

void KAVTableTab::onItemClicked(QTableWidgetItem *pItem)
{
    // A click in either column selects the row; a null item, or one from another widget, clears
    // the current program.
    showProgram(pItem && pItem->tableWidget() == m_pTable ? pItem->row() : -1);
}

void KAVTableTab::onRemoveProgramClicked()
{
    const int row = m_currentRow;
    if (row < 0 || row >= m_pTable->rowCount())
        return;
    const QString name = m_pTable->item(row, 0)->text();
    const QStringList users = combinationsUsing(name);
    // Warns only when some combination holds this exact program.
    if (!users.isEmpty()) {
        // A combination keeps the entries, but its editor needs every member in the table.
        QMessageBox box(QMessageBox::Warning, tr("Delete program"),
                        tr("\"%1\" is used by the combinations %2.\nThey keep its entries, but cannot be edited "
                           "without it.\n\nDelete it anyway?").arg(name, users.join(QStringLiteral(", "))),
                        QMessageBox::NoButton, this);
        QPushButton *pDelete = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
        // Cancel is the default, so Enter does not delete.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        // Closing the box also counts as a cancel.
        if (box.clickedButton() != pDelete)
            return;
    }
    push(new KAVDeleteProgramCommand(*m_pDocument, name));
    // The row is taken out directly, because m_pushing kept onUndoIndexChanged from rebuilding the
    // table.
    m_pTable->removeRow(row);
    applyFilter();
    // Reset so that showProgram treats the program now at this index as new and marks it.
    m_currentRow = -1;
    // The next program moves into the gap; deleting the last of five rows gives row 3 through the
    // backward search.
    showProgram(nearestShownRow(row));
}

void KAVTableTab::onAddProgramClicked()
{
    KAVProgramCreateData data;
    {
        // The type chooser is closed before the editor opens.
        KAVProgramCreateDialog createDialog(this);
        if (createDialog.exec() != QDialog::Accepted)
            return;
        data = createDialog.getData();
    }

    // Every new program starts with this name; the dialog is where it gets its own.
    const QString name = tr("My program");
    KAVProgramPtr pProgram;
    std::unique_ptr<QDialog> pDialog;
    if (data.getProgramType() == KAVProgramCreateData::Combination) {
        auto pCombination = std::make_shared<KAVCombinationProgram>(name);
        // The first frequency table in name order starts the list.
        const KAVProgramMap &programs = m_pDocument->getPrograms();
        // With no frequency table in the document, the combination starts empty.
        for (auto it = programs.constBegin(); it != programs.constEnd(); ++it) {
            if (!it.value()->isCombination()) {
                pCombination->addMember(it.value());
                break;
            }
        }
        pDialog = std::make_unique<KAVCombinationProgramDialog>(this, m_pDocument, pCombination,
                                                                KAVCombinationProgramDialog::NewProgram);
        pProgram = pCombination;
    } else {
        auto pSimple = std::make_shared<KAVSimpleProgram>(name);
        // One entry of 100 Hz for 180 seconds, shown as 3 minutes, the same default as a row added
        // in the dialog.
        pSimple->addEntry(KAVFrequencyEntry{100.0, 180});
        pDialog = std::make_unique<KAVSimpleProgramDialog>(this, m_pDocument, pSimple, KAVSimpleProgramDialog::NewProgram);
        pProgram = pSimple;
    }

    // A cancel leaves the document and the undo stack as they were.
    if (pDialog->exec() != QDialog::Accepted)
        return;
    // The table is then rebuilt from the document, and the new program is made current by the name
    // the dialog gave it.
    push(new KAVAddProgramCommand(*m_pDocument, pProgram));
    refreshTable();
    selectProgram(pProgram->getName());
}

void KAVTableTab::onEditProgramClicked()
{
    const int row = m_currentRow;
    if (row < 0 || row >= m_pTable->rowCount())
        return;
    const QString name = m_pTable->item(row, 0)->text();
    if (!m_pDocument->containsProgram(name))
        return;
    const KAVProgramPtr pProgram = m_pDocument->getProgram(name);

    // The snapshot is taken before the dialog can change the program in place.
    const KAVEditProgramCommand::State before = KAVEditProgramCommand::State::of(*pProgram);
    // Out of the document while editing, so keeping the name passes the duplicate check.
    m_pDocument->removeProgram(name);
    const std::unique_ptr<QDialog> pDialog = pProgram->createDialog(this, m_pDocument, pProgram);
    // A null dialog counts as cancelled.
    const bool accepted = pDialog && pDialog->exec() == QDialog::Accepted;
    // The program is put back whether or not the dialog was accepted, under its possibly new name.
    m_pDocument->addProgram(pProgram);
    const KAVEditProgramCommand::State after = KAVEditProgramCommand::State::of(*pProgram);
    // An edit that changed nothing leaves no undo step.
    if (after != before)
        push(new KAVEditProgramCommand(*m_pDocument, pProgram, before, after));
    // Also after a cancel: a confirmation refused for its duration keeps the
    // options chosen, and the table must show them.
    refreshTable();
    // A rename can move the row, so an accepted edit is found by name, while a cancel keeps the
    // row.
    if (accepted)
        selectProgram(pProgram->getName());
    else
        showProgram(row);
}

// These forward connection events and the connect click to the device row.
void KAVTableTab::onConnectionStatusChanged()
{
    m_pDeviceRow->onConnectionStatusChanged();
}

void KAVTableTab::onAvailableDevicesChanged()
{
    m_pDeviceRow->onAvailableDevicesChanged();
}

void KAVTableTab::onDisconnect()
{
    m_pDeviceRow->onDisconnect();
}

void KAVTableTab::onConnectClicked()
{
    m_pDeviceRow->onConnectClicked();
}

void KAVTableTab::onConfigureClicked()
{
    // Without a connection state there is no driver to transfer through.
    if (!m_pConnectionState)
        return;
    // The running mark covers the whole upload and is cleared below even when the upload fails.
    m_pDeviceRow->setTransferRunning(true);
    KAVTransferDialogs dialogs(this);
    KAVTransfer transfer(m_pConnectionState->getDriver(), dialogs);
    // Uses the box the user sees, whose state is persisted in buildLayout.
    transfer.setVerify(m_pDeviceRow->getVerifyCheck()->isChecked());
    // An upload leaves the document as it is, so no undo step is pushed, and a failure shows no
    // status.
    if (transfer.uploadPrograms(*m_pDocument)) {
        const KAVTransfer::Outcome &outcome = transfer.getOutcome();
        const QString programs = outcome.programs == 1 ? tr("1 program") : tr("%1 programs").arg(outcome.programs);
        emit statusMessage(outcome.verified ? tr("Uploaded %1; the unit's table was read back and verified.").arg(programs)
                                            : tr("Uploaded %1, not verified.").arg(programs),
                           StatusMessageMs);
    }
    m_pDeviceRow->setTransferRunning(false);
}

void KAVTableTab::onDownloadClicked()
{
    if (!m_pConnectionState)
        return;
    m_pDeviceRow->setTransferRunning(true);
    KAVTransferDialogs dialogs(this);
    // Remembered so the same program can be made current again after the table changes.
    const QString current = currentName();
    const KAVProgramMap before = m_pDocument->getPrograms();
    KAVTransfer transfer(m_pConnectionState->getDriver(), dialogs);
    if (transfer.downloadPrograms(*m_pDocument)) {
        // A download that changed nothing leaves no undo step.
        if (m_pDocument->getPrograms() != before)
            push(new KAVProgramSetCommand(*m_pDocument, before, tr("download from device")));
        const KAVTransfer::Outcome &outcome = transfer.getOutcome();
        const QString programs = outcome.programs == 1 ? tr("1 program") : tr("%1 programs").arg(outcome.programs);
        emit statusMessage(outcome.added == 0
                               ? tr("Downloaded %1; none was new, the table already holds every name.").arg(programs)
                               : tr("Downloaded %1; %2 added to the table.").arg(programs).arg(outcome.added),
                           StatusMessageMs);
        refreshTable();
        // When no program was current before, the first row becomes current.
        if (current.isEmpty())
            showProgram(0);
        else
            selectProgram(current);
    }
    m_pDeviceRow->setTransferRunning(false);
}

namespace {

// The one local file a drag carries, or an empty string.
QString droppedFile(const QMimeData *pMime)
{
    // Only a drag of exactly one local file qualifies; several URLs, remote URLs and folders give
    // an empty string.
    if (!pMime || !pMime->hasUrls() || pMime->urls().count() != 1 || !pMime->urls().first().isLocalFile())
        return QString();
    const QString path = pMime->urls().first().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

void KAVTableTab::dragEnterEvent(QDragEnterEvent *pEvent)
{
    // Any other drag is not accepted, so no drop follows.
    if (!droppedFile(pEvent->mimeData()).isEmpty())
        pEvent->acceptProposedAction();
}

void KAVTableTab::dropEvent(QDropEvent *pEvent)
{
    // Checked again, since a drop is handled on its own.
    const QString fileName = droppedFile(pEvent->mimeData());
    if (fileName.isEmpty())
        return;
    pEvent->acceptProposedAction();
    // Like "Import list": the file replaces the table. Queued, so that a
    // message box does not run inside the drop.
    QMetaObject::invokeMethod(this, [this, fileName] { loadFrequencyTable(fileName, true); }, Qt::QueuedConnection);
}
