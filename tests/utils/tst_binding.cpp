/*
 * Tests the binding of form widgets to a property set: a UIPropertyBinding links one widget to one
 * id of a FormData, carrying user input into the set and showing values that code sets in the
 * widget. makeBound builds each widget kind inside m_pForm, which init creates and cleanup
 * deletes, so every widget a test function creates is freed with the form. m_history supplies the
 * history lists, and init resets them each time. RelaySpies count four relay kinds, which tells
 * user edits and commits apart from values set by code. Further tests cover info tips, validators
 * and dependencies, enablers, companions, event connections, and the assertions AssertRecorder
 * captures for unsupported operations.
 */
#include "AssertRecorder.h"
#include "KAVColourWidget.h"
#include "KAVSettings.h"
#include "UIInfoTip.h"
#include "UIPropertyBinding.h"
#include "UIWidgetEnabler.h"
#include "UIWidgetFor.h"
#include "UIWidgetValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Ids 1 to 5, one for each widget kind makeBound builds.
struct FormTraits
{
    enum Id { Text = 1, Choice = 2, Font = 3, Folder = 4, Colour = 5 };
};

// Property set over FormTraits ids; onSet lets a test correct the value that has just been set.
class FormData : public Properties<FormTraits>, public FormTraits
{
public:
    // Lets a test play a model that corrects what it is given.
    std::function<void(FormData *, qint32)> onSet;

protected:
    // Only a change with reason 0 reaches onSet; replacedValueIsShown shows that a value committed
    // from an edit arrives this way.
    void onChanged(qint32 id, int reason) override
    {
        if (reason == 0 && onSet)
            onSet(this, id);
    }
};

using Binding = UIPropertyBinding<FormTraits>;

// Records every value the set announces.
struct Recorder : Properties<FormTraits>::IChangeObserver
{
    // Registers itself with the set on construction; the destructor unregisters only while the set
    // is still known, since propertiesDetached clears m_pData when the set lets its observers go.
    explicit Recorder(FormData *pData) : m_pData(pData) { pData->addObserver(this); }
    ~Recorder() override
    {
        if (m_pData)
            m_pData->removeObserver(this);
    }
    // Every announcement is appended in order, so tests can check both intermediate values and
    // whether anything was announced at all.
    void propertyChanged(qint32 id, const QVariant &value) override { changes.append({id, value}); }
    void propertyRefused(qint32, const QString &) override {}
    void propertiesDetached(Properties<FormTraits> *) override { m_pData = nullptr; }

    QList<QPair<qint32, QVariant>> changes;
    Properties<FormTraits> *m_pData;
};

// Relay spies for the kinds a test looks at.
struct RelaySpies
{
    // One QSignalSpy on the signal of each of the four relays a test inspects.
    explicit RelaySpies(UIIUserInput *pInput)
        : edited(pInput->getRelay(UIIUserInput::UserEdited), &UISignalRelay::signal)
        , changed(pInput->getRelay(UIIUserInput::Changed), &UISignalRelay::signal)
        , valueSet(pInput->getRelay(UIIUserInput::ValueSet), &UISignalRelay::signal)
        , committed(pInput->getRelay(UIIUserInput::UserCommitted), &UISignalRelay::signal)
    {
    }
    QSignalSpy edited, changed, valueSet, committed;
};

// In-memory history: addToHistory removes any earlier copy and puts the text first, so adding "/b"
// to {"/a", "/b"} gives {"/b", "/a"}, as historyRemember expects.
class RecordingHistory : public IHistory
{
public:
    QStringList getHistory(const QString &key) const override { return m_lists.value(key); }
    void addToHistory(const QString &key, const QString &text) override
    {
        m_lists[key].removeAll(text);
        m_lists[key].prepend(text);
    }
    void setHistoryFlag(const QString &key, bool flag) override { m_flags[key] = flag; }
    // An unknown key reads as false.
    bool getHistoryFlag(const QString &key) const override { return m_flags.value(key); }

    QMap<QString, QStringList> m_lists;
    QMap<QString, bool> m_flags;
};

class RejectEverything : public UIIValidator
{
public:
    // Texts starting with "ok" pass. Any other text yields the message "Not allowed", false, and
    // "ok"; in validatorReplacesAndDependencyRevalidates the edit ends up holding "ok" and the
    // message becomes its tip.
    Result validate(const QVariant &value) const override
    {
        if (value.toString().startsWith(QLatin1String("ok")))
            return {};
        return {QStringLiteral("Not allowed"), false, QStringLiteral("ok")};
    }
};

enum class Kind { LineEdit, Combo, FontCombo, History, Colour };

// Answers the next modal dialog: a colour to pick, or an invalid one to cancel.
void answerColourDialog(const QColor &colour, QString *pTitle = nullptr)
{
    // The zero-delay timer fires only once the click has opened the modal dialog and is running
    // its event loop, because the click does not return until the dialog closes. An invalid colour
    // rejects the dialog, as Cancel would.
    QTimer::singleShot(0, [colour, pTitle] {
        auto *pDialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        QVERIFY(pDialog);
        if (pTitle)
            *pTitle = pDialog->windowTitle();
        if (colour.isValid()) {
            pDialog->setCurrentColor(colour);
            pDialog->accept();
        } else {
            pDialog->reject();
        }
    });
}

QColor iconColour(const QPushButton *pButton)
{
    // Reads one pixel inside the icon drawn at KAVColourWidget::IconSize, which tests compare with
    // the chosen colour.
    return pButton->icon().pixmap(KAVColourWidget::IconSize).toImage().pixelColor(10, 10);
}

QList<QLabel *> tipsFor(QWidget *pWidget)
{
    QList<QLabel *> tips;
    // Tips are labels among the direct children of the widget's parent whose UIInfoTip::Property
    // points back at the widget, so a tip sits beside its widget, not inside it.
    for (QLabel *pLabel : pWidget->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (pLabel->property(UIInfoTip::Property).value<QObject *>() == pWidget)
            tips.append(pLabel);
    }
    return tips;
}

} // namespace

// Registers Kind so it can be used as a test data column and read back with QFETCH.
Q_DECLARE_METATYPE(Kind)

class tst_Binding : public QObject
{
    Q_OBJECT

private:
    // Parent of every widget a test function creates, so deleting it in cleanup frees them all.
    QWidget *m_pForm = nullptr;
    RecordingHistory m_history;

    // A bound widget of the given kind inside the form, with two combo items
    // (data 10 and 20) and two history texts.
    UIIWidget *makeBound(Kind kind, FormData *pData, qint32 *pId)
    {
        UIIWidget *pWidget = nullptr;
        switch (kind) {
        case Kind::LineEdit:
            pWidget = new UIWidgetFor<QLineEdit>(m_pForm);
            *pId = FormTraits::Text;
            break;
        case Kind::Combo: {
            auto *pCombo = new UIWidgetFor<QComboBox>(m_pForm);
            pCombo->addItem(QStringLiteral("ten"), 10);
            pCombo->addItem(QStringLiteral("twenty"), 20);
            pWidget = pCombo;
            *pId = FormTraits::Choice;
            break;
        }
        case Kind::FontCombo:
            pWidget = new UIWidgetFor<QFontComboBox>(m_pForm);
            *pId = FormTraits::Font;
            break;
        case Kind::History:
            pWidget = new UIWidgetFor<UIHistoryLineEdit>(&m_history, QStringLiteral("folders"), m_pForm);
            *pId = FormTraits::Folder;
            break;
        case Kind::Colour:
            pWidget = new KAVColourWidget(m_pForm);
            *pId = FormTraits::Colour;
            break;
        }
        // setBinding takes the binding created here with new; rebindingReplacesTheBinding shows
        // that a replaced binding is deleted.
        pWidget->setBinding(new Binding(pData, *pId));
        return pWidget;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zolt"));
        QCoreApplication::setApplicationName(QStringLiteral("ZoltProgrammer"));
        // Clears stored settings so history left by an earlier run cannot change what
        // historyOverTheSettings reads.
        QSettings().clear();
    }

    void init()
    {
        m_pForm = new QWidget;
        // Reset for each test function, because remember reorders this list.
        m_history.m_lists[QStringLiteral("folders")] = QStringList{QStringLiteral("/a"), QStringLiteral("/b")};
    }

    void cleanup()
    {
        delete m_pForm;
        m_pForm = nullptr;
    }

    void lineEditCommitsWhenEditingFinishes()
    {
        FormData data;
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->setBinding(new Binding(&data, FormTraits::Text));
        RelaySpies spies(pEdit);

        // Three keystrokes give three UserEdited relays, but the set holds nothing until Return
        // commits.
        QTest::keyClicks(pEdit, QStringLiteral("abc"));
        QCOMPARE(spies.edited.count(), 3);
        QCOMPARE(data.getValue(FormTraits::Text).toString(), QString());

        QTest::keyClick(pEdit, Qt::Key_Return);
        QCOMPARE(data.getValue(FormTraits::Text).toString(), QStringLiteral("abc"));
        QCOMPARE(spies.committed.count(), 1);
    }

    void listenersSeeTheCommittedValue()
    {
        // A form slot on Finished reads the property: it must already hold the input.
        FormData data;
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->setBinding(new Binding(&data, FormTraits::Text));
        QString seen;
        QObject context;
        // The listener reads the property; getting "xy" shows that the binding commits before
        // Finished listeners run.
        pEdit->onEvent(UIIUserInput::Finished, &context, [&] { seen = data.getValue(FormTraits::Text).toString(); });
        QTest::keyClicks(pEdit, QStringLiteral("xy"));
        QTest::keyClick(pEdit, Qt::Key_Return);
        QCOMPARE(seen, QStringLiteral("xy"));
    }

    void choiceWidgetsCommitAtOnce_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("combo box") << Kind::Combo;
        QTest::newRow("font box") << Kind::FontCombo;
        QTest::newRow("colour") << Kind::Colour;
    }

    void choiceWidgetsCommitAtOnce()
    {
        QFETCH(Kind, kind);
        FormData data;
        qint32 id = 0;
        UIIWidget *pWidget = makeBound(kind, &data, &id);
        if (kind == Kind::FontCombo)
            pWidget->setValue(QFont(static_cast<QFontComboBox *>(pWidget->widget())->itemText(0)));
        const QVariant before = data.getValue(id);
        RelaySpies spies(pWidget);

        if (kind == Kind::Colour) {
            QString title;
            // The dialog will be answered with blue, and its title is captured for the check
            // below.
            answerColourDialog(QColor(Qt::blue), &title);
            QTest::mouseClick(pWidget->widget(), Qt::LeftButton);
            QCOMPARE(title, QStringLiteral("Select colour"));
            QCOMPARE(iconColour(static_cast<KAVColourWidget *>(pWidget)), QColor(Qt::blue));
        } else {
            auto *pCombo = static_cast<QComboBox *>(pWidget->widget());
            QVERIFY2(pCombo->count() > 1, "the font box needs two fonts");
            // Key_Down selects the next item, which commits at once without Return.
            QTest::keyClick(pCombo, Qt::Key_Down);
        }

        QVERIFY(data.getValue(id) != before);
        QCOMPARE(data.getValue(id), pWidget->value());
        QVERIFY(spies.edited.count() >= 1);
        QVERIFY(spies.committed.count() >= 1);
        // A choice made by the user counts as an edit and a commit, never as a ValueSet.
        QCOMPARE(spies.valueSet.count(), 0);
    }

    void settingThePropertyUpdatesTheWidgetSilently_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valueSet");
        QTest::newRow("line edit") << Kind::LineEdit << QVariant(QStringLiteral("hello")) << "hello" << true;
        QTest::newRow("combo box") << Kind::Combo << QVariant(20) << "twenty" << true;
        // The history edit is the only kind here that reports no ValueSet relay for a value set by
        // code.
        QTest::newRow("history edit") << Kind::History << QVariant(QStringLiteral("/typed")) << "/typed" << false;
        // A colour is shown as #rrggbb text: 0x12, 0x34, 0x56 gives "#123456".
        QTest::newRow("colour") << Kind::Colour << QVariant(QColor(0x12, 0x34, 0x56)) << "#123456" << true;
    }

    void settingThePropertyUpdatesTheWidgetSilently()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QFETCH(bool, valueSet);
        FormData data;
        qint32 id = 0;
        UIIWidget *pWidget = makeBound(kind, &data, &id);
        RelaySpies spies(pWidget);

        data.setValue(id, value);
        QCOMPARE(pWidget->value().toString(), value.toString());
        QCOMPARE(pWidget->text(), text);
        QCOMPARE(spies.edited.count(), 0);
        QCOMPARE(spies.committed.count(), 0);
        // A value set by code raises Changed but never UserEdited or UserCommitted.
        QVERIFY(spies.changed.count() >= 1);
        QCOMPARE(spies.valueSet.count() > 0, valueSet);
        QCOMPARE(data.getValue(id), value);
    }

    void fontFromCodeAndNonFontValue()
    {
        FormData data;
        qint32 id = 0;
        auto *pFonts = static_cast<UIWidgetFor<QFontComboBox> *>(makeBound(Kind::FontCombo, &data, &id));
        RelaySpies spies(pFonts);
        // The family is taken from QFontInfo so the comparison uses the name the font resolves to,
        // which the box then shows.
        const QString family = QFontInfo(QFont(pFonts->itemText(pFonts->count() - 1))).family();
        data.setValue(id, QFont(family));
        QCOMPARE(pFonts->currentText(), family);
        QCOMPARE(data.getValue(id).value<QFont>().family(), pFonts->text());
        QCOMPARE(spies.edited.count(), 0);
        QCOMPARE(spies.committed.count(), 0);

        // Not a font: the default font is shown and committed.
        data.setValue(id, 42);
        QCOMPARE(data.getValue(id).userType(), int(QMetaType::QFont));
        QCOMPARE(pFonts->value(), data.getValue(id));
    }

    void historyEditCommitsEveryKeystroke()
    {
        FormData data;
        Recorder recorder(&data);
        auto *pHistory = new UIWidgetFor<UIHistoryLineEdit>(&m_history, QStringLiteral("folders"), m_pForm);
        // Before binding, the box shows the first history entry; binding replaces it with the
        // set's unset value.
        QCOMPARE(pHistory->currentText(), QStringLiteral("/a"));
        pHistory->setBinding(new Binding(&data, FormTraits::Folder));
        QCOMPARE(pHistory->currentText(), QString()); // the unset property is shown
        // Clears the announcements made while binding, so only typing is recorded.
        recorder.changes.clear();

        QTest::keyClicks(pHistory->lineEdit(), QStringLiteral("xy"));
        QCOMPARE(data.getValue(FormTraits::Folder).toString(), QStringLiteral("xy"));
        // The intermediate "x" was announced, so every keystroke is a commit.
        QVERIFY(recorder.changes.contains({FormTraits::Folder, QStringLiteral("x")}));
        QCOMPARE(pHistory->count(), 2); // typed texts are not inserted
    }

    void replacedValueIsShown()
    {
        FormData data;
        data.onSet = [](FormData *pData, qint32 id) {
            const QString text = pData->getValue(id).toString();
            // The guard sets the value only when the text is not already upper case, so the nested
            // set of "ABC" passes the check and the recursion stops.
            if (text != text.toUpper())
                pData->setValue(id, text.toUpper());
        };
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->setBinding(new Binding(&data, FormTraits::Text));
        QTest::keyClicks(pEdit, QStringLiteral("abc"));
        QTest::keyClick(pEdit, Qt::Key_Return);
        QCOMPARE(data.getValue(FormTraits::Text).toString(), QStringLiteral("ABC"));
        QCOMPARE(pEdit->text(), QStringLiteral("ABC"));
    }

    void refusalReloadsAndShowsTheMessage()
    {
        FormData data;
        data.setValue(FormTraits::Text, QStringLiteral("kept"));
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pBinding = new Binding(&data, FormTraits::Text);
        pEdit->setBinding(pBinding);
        pEdit->setText(QStringLiteral("typed"));

        // A refusal reloads the widget from the set, replacing "typed" with "kept", and shows the
        // message as a single tip.
        pBinding->propertyRefused(FormTraits::Text, QStringLiteral("No such folder"));
        QCOMPARE(pEdit->text(), QStringLiteral("kept"));
        const QList<QLabel *> tips = tipsFor(pEdit);
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first()->toolTip(), QStringLiteral("No such folder"));

        // A refusal for another id is ignored, and the earlier tip is left as it was.
        pBinding->propertyRefused(FormTraits::Choice, QStringLiteral("other id"));
        QCOMPARE(tipsFor(pEdit).first()->toolTip(), QStringLiteral("No such folder"));
    }

    void unknownComboValueShowsFirstItem()
    {
        FormData data;
        qint32 id = 0;
        auto *pCombo = static_cast<UIWidgetFor<QComboBox> *>(makeBound(Kind::Combo, &data, &id));
        data.setValue(id, 20);
        QCOMPARE(pCombo->currentIndex(), 1);
        RelaySpies spies(pCombo);

        // 99 matches no item: the box shows item 0, but the set keeps 99 because the widget writes
        // nothing back.
        data.setValue(id, 99);
        QCOMPARE(pCombo->currentIndex(), 0);
        QCOMPARE(data.getValue(id).toInt(), 99);
        QCOMPARE(spies.committed.count(), 0);
        QCOMPARE(spies.valueSet.count(), 0);
    }

    void cancelledColourDialogChangesNothing()
    {
        FormData data;
        qint32 id = 0;
        auto *pColour = static_cast<KAVColourWidget *>(makeBound(Kind::Colour, &data, &id));
        data.setValue(id, QColor(Qt::red));
        QCOMPARE(iconColour(pColour), QColor(Qt::red));
        Recorder recorder(&data);
        QSignalSpy changed(pColour, &KAVColourWidget::colourChanged);

        // An invalid colour cancels the dialog, so colour, icon, signal and set must all stay as
        // they were.
        answerColourDialog(QColor());
        QTest::mouseClick(pColour, Qt::LeftButton);
        QCOMPARE(pColour->getColour(), QColor(Qt::red));
        QCOMPARE(iconColour(pColour), QColor(Qt::red));
        QCOMPARE(changed.count(), 0);
        QVERIFY(recorder.changes.isEmpty());
    }

    void infoTips()
    {
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->move(40, 30);
        // A second error replaces the first, so only one tip remains.
        pEdit->showError(QStringLiteral("first"));
        pEdit->showError(QStringLiteral("second"));
        QList<QLabel *> tips = tipsFor(pEdit);
        QCOMPARE(tips.count(), 1);
        QCOMPARE(tips.first()->toolTip(), QStringLiteral("second"));
        // For a widget at (40, 30) the tip is placed at (28, 22), 12 pixels left of and 8 above
        // its top-left corner.
        QCOMPARE(tips.first()->pos(), QPoint(28, 22));
        QVERIFY(!tips.first()->pixmap(Qt::ReturnByValue).isNull());

        // The Clear kind removes the widget's tips.
        UIInfoTip(UIInfoTip::Clear, pEdit, QString(), -1);
        QVERIFY(tipsFor(pEdit).isEmpty());

        // An Info tip removes its label by itself; QTRY_VERIFY keeps polling until the QPointer
        // reads null.
        const UIInfoTip info(UIInfoTip::Info, pEdit, QStringLiteral("note"), 20);
        QPointer<QLabel> pLabel = info.getLabel();
        QVERIFY(pLabel);
        QTRY_VERIFY(pLabel.isNull());

        AssertRecorder rec;
        // Kind 7 is not handled: one assertion is recorded from UIInfoTip with expression "0", and
        // no tip is created.
        UIInfoTip(7, pEdit, QStringLiteral("bad kind"), -1);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().expression, QStringLiteral("0"));
        QCOMPARE(rec.last().source, QStringLiteral("src\\UIInfoTip"));
        QVERIFY(tipsFor(pEdit).isEmpty());
    }

    void validatorReplacesAndDependencyRevalidates()
    {
        FormData data;
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pOther = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->setBinding(new Binding(&data, FormTraits::Text));
        pEdit->setValidator(std::make_shared<RejectEverything>());
        pEdit->addDependency(pOther);

        // "bad" fails validation: the edit and the set both end with the replacement "ok", and the
        // message becomes the tip.
        QTest::keyClicks(pEdit, QStringLiteral("bad"));
        QTest::keyClick(pEdit, Qt::Key_Return);
        QCOMPARE(pEdit->text(), QStringLiteral("ok"));
        QCOMPARE(data.getValue(FormTraits::Text).toString(), QStringLiteral("ok"));
        QCOMPARE(tipsFor(pEdit).count(), 1);
        QCOMPARE(tipsFor(pEdit).first()->toolTip(), QStringLiteral("Not allowed"));

        // Code may put a bad value in; the other field finishing checks it again.
        pEdit->setText(QStringLiteral("worse"));
        // Because of addDependency, pOther finishing makes pEdit validate again, which replaces
        // "worse".
        QTest::keyClick(pOther, Qt::Key_Return);
        QCOMPARE(pEdit->text(), QStringLiteral("ok"));
    }

    void unsupportedOperationsAssert()
    {
        auto *pCombo = new UIWidgetFor<QComboBox>(m_pForm);
        auto *pFonts = new UIWidgetFor<QFontComboBox>(m_pForm);
        auto *pHistory = new UIWidgetFor<UIHistoryLineEdit>(&m_history, QStringLiteral("folders"), m_pForm);
        auto *pColour = new KAVColourWidget(m_pForm);
        const UIValidatorPtr pValidator = std::make_shared<RejectEverything>();

        AssertRecorder rec;
        // Combo box, font box and history edit each assert once for setValidator and once for
        // addDependency, which gives 3 × 2 = 6 entries.
        for (UIIUserInput *pInput : std::initializer_list<UIIUserInput *>{pCombo, pFonts, pHistory}) {
            pInput->setValidator(pValidator);
            pInput->addDependency(pColour);
        }
        QCOMPARE(rec.count(), 6);
        for (const AssertRecorder::Entry &entry : rec.entries()) {
            QCOMPARE(entry.expression, QStringLiteral("0"));
            QCOMPARE(entry.source, QStringLiteral("src\\UIWidgetFor"));
        }

        rec.clear();
        // The colour widget accepts all three calls without asserting, and showError creates no
        // tip for it.
        pColour->setValidator(pValidator);
        pColour->addDependency(pCombo);
        pColour->showError(QStringLiteral("ignored"));
        QCOMPARE(rec.count(), 0);
        QVERIFY(tipsFor(pColour).isEmpty());
    }

    void companionFollowsEnabledState()
    {
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pLabel = new QLabel(m_pForm);
        // The companion label takes the edit's enabled state on every change.
        pEdit->setCompanion(pLabel);
        pEdit->setEnabled(false);
        QVERIFY(!pEdit->isEnabled());
        QVERIFY(!pLabel->isEnabled());
        pEdit->setEnabled(true);
        QVERIFY(pLabel->isEnabled());
        delete pLabel; // the companion is not owned
        pEdit->setEnabled(false);
        QVERIFY(!pEdit->isEnabled());
    }

    void eventsReachStringAndMemberReceivers()
    {
        FormData data;
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        pEdit->setBinding(new Binding(&data, FormTraits::Text));
        QPushButton receiver;
        QSignalSpy clicked(&receiver, &QPushButton::clicked);
        // connectEvent accepts a string slot for a known event id and returns false for an unknown
        // id such as 42.
        QVERIFY(pEdit->connectEvent(&receiver, SLOT(click()), UIIUserInput::FocusLost));
        QVERIFY(!pEdit->connectEvent(&receiver, SLOT(click()), 42));

        QFocusEvent focusOut(QEvent::FocusOut);
        // Focus out raises FocusLost, which clicks the receiver once.
        QApplication::sendEvent(pEdit, &focusOut);
        QCOMPARE(clicked.count(), 1);
    }

    void editingAfterTheSetIsGoneIsHarmless()
    {
        auto pData = std::make_unique<FormData>();
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        qint32 comboId = 0;
        auto *pCombo = static_cast<UIWidgetFor<QComboBox> *>(makeBound(Kind::Combo, pData.get(), &comboId));
        auto *pBinding = new Binding(pData.get(), FormTraits::Text);
        pEdit->setBinding(pBinding);
        // The set is destroyed while its widgets and bindings live on; afterwards the binding
        // reports no properties, and every step below must not crash.
        pData.reset();

        QCOMPARE(pBinding->getProperties(), nullptr);
        QTest::keyClicks(pEdit, QStringLiteral("abc"));
        QTest::keyClick(pEdit, Qt::Key_Return);
        QTest::keyClick(pCombo, Qt::Key_Down);
        pEdit->setValue(QStringLiteral("code"));
        QCOMPARE(pEdit->text(), QStringLiteral("code"));
        QFocusEvent focusOut(QEvent::FocusOut);
        QApplication::sendEvent(pEdit, &focusOut);
    }

    void widgetGoneBeforeTheSet()
    {
        FormData data;
        qint32 id = 0;
        for (Kind kind : {Kind::LineEdit, Kind::Combo, Kind::FontCombo, Kind::History, Kind::Colour}) {
            UIIWidget *pWidget = makeBound(kind, &data, &id);
            delete pWidget->widget();
            data.setValue(id, QVariant()); // the binding left the set with its widget
        }
        // With all five widgets gone, the set still announces normally: one set gives one recorded
        // change.
        Recorder recorder(&data);
        data.setValue(FormTraits::Text, 1);
        QCOMPARE(recorder.changes.count(), 1);
    }

    void rebindingReplacesTheBinding()
    {
        FormData first, second;
        auto *pEdit = new UIWidgetFor<QLineEdit>(m_pForm);
        QPointer<Binding> pOld = new Binding(&first, FormTraits::Text);
        // The QPointer tracks the first binding so the test can see it deleted when replaced.
        pEdit->setBinding(pOld);
        pEdit->setBinding(new Binding(&second, FormTraits::Text));
        QVERIFY(pOld.isNull());
        QTest::keyClicks(pEdit, QStringLiteral("v"));
        QTest::keyClick(pEdit, Qt::Key_Return);
        QCOMPARE(second.getValue(FormTraits::Text).toString(), QStringLiteral("v"));
        QCOMPARE(first.getValue(FormTraits::Text).toString(), QString());
    }

    void historyRemember()
    {
        FormData data;
        auto *pHistory = new UIWidgetFor<UIHistoryLineEdit>(&m_history, QStringLiteral("folders"), m_pForm);
        pHistory->setBinding(new Binding(&data, FormTraits::Folder));
        QCheckBox check;
        check.setChecked(true);
        // The check box is checked, and remember then sets the history flag, so the flag follows
        // the box.
        pHistory->setCheckButton(&check);
        // setEditText commits at once, as typing does in this widget.
        pHistory->setEditText(QStringLiteral("/b"));
        QCOMPARE(data.getValue(FormTraits::Folder).toString(), QStringLiteral("/b"));
        Recorder recorder(&data);

        // remember moves "/b" to the front, refills the box with the two entries still showing
        // "/b", and sends no change to the set.
        pHistory->remember(QStringLiteral("/b"));
        QCOMPARE(m_history.getHistory(QStringLiteral("folders")), (QStringList{"/b", "/a"}));
        QCOMPARE(pHistory->count(), 2);
        QCOMPARE(pHistory->itemText(0), QStringLiteral("/b"));
        QCOMPARE(pHistory->currentText(), QStringLiteral("/b"));
        QVERIFY(m_history.getHistoryFlag(QStringLiteral("folders")));
        QVERIFY2(recorder.changes.isEmpty(), "refilling the list must not pass an empty text to the set");

        // A remembered text other than the shown one becomes the current text.
        pHistory->remember(QStringLiteral("/c"));
        // Remembering a text other than the shown one also commits it to the set.
        QCOMPARE(data.getValue(FormTraits::Folder).toString(), QStringLiteral("/c"));
    }

    void historyOverTheSettings()
    {
        // A second KAVSettings instance reads back what remember wrote, so the history outlives
        // the object that wrote it.
        KAVSettings settings;
        settings.addToHistory(KAVSettings::KAV_I_StyleHistory, QStringLiteral("/old"));
        UIHistoryLineEdit edit(&settings, KAVSettings::KAV_I_StyleHistory);
        QCOMPARE(edit.currentText(), QStringLiteral("/old"));
        // Typed texts are never inserted as items, and the box stays editable.
        QCOMPARE(edit.insertPolicy(), QComboBox::NoInsert);
        QVERIFY(edit.isEditable());
        edit.remember(QStringLiteral("/new"));
        QCOMPARE(KAVSettings().getHistory(KAVSettings::KAV_I_StyleHistory), (QStringList{"/new", "/old"}));
        QCOMPARE(edit.currentText(), QStringLiteral("/new"));
    }

    // In mode 2 the targets are enabled only when the text equals "on": empty gives false, then
    // "on", "off", "on" give true, false, true. Mode 3 is the reverse, and mode 1 enables once the
    // text has changed.
    void enabler_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QList<bool>>("enabled"); // at construction, then after each value
        QTest::newRow("changed") << 1 << QStringList{"a", "b"} << QList<bool>{false, true, true};
        QTest::newRow("equal") << 2 << QStringList{"on", "off", "on"} << QList<bool>{false, true, false, true};
        QTest::newRow("unless equal") << 3 << QStringList{"on", "off"} << QList<bool>{true, false, true};
    }

    void enabler()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, values);
        QFETCH(QList<bool>, enabled);
        auto *pWatched = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pTarget = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pButton = new QPushButton(m_pForm);
        // The target widget and the button both follow the rule.
        new UIWidgetEnabler(pWatched, mode, QStringLiteral("on"), pTarget, pButton);
        QCOMPARE(pTarget->isEnabled(), enabled.at(0));
        QCOMPARE(pButton->isEnabled(), enabled.at(0));
        for (int i = 0; i < values.count(); ++i) {
            pWatched->setText(values.at(i));
            QVERIFY2(pTarget->isEnabled() == enabled.at(i + 1), qPrintable(values.at(i)));
            QCOMPARE(pButton->isEnabled(), enabled.at(i + 1));
        }
    }

    void enablerResetAndBadMode()
    {
        auto *pWatched = new UIWidgetFor<QLineEdit>(m_pForm);
        auto *pButton = new QPushButton(m_pForm);
        // WhenChanged with an empty reference: typing "x" enables the button. resetValue alone
        // leaves it enabled; the next checkValue finds no change since the reset and disables it.
        auto *pEnabler = new UIWidgetEnabler(pWatched, UIWidgetEnabler::WhenChanged, QVariant(), nullptr, pButton);
        pWatched->setText(QStringLiteral("x"));
        QVERIFY(pButton->isEnabled());
        pEnabler->resetValue();
        QVERIFY(pButton->isEnabled()); // resetting does not act
        pEnabler->checkValue();
        QVERIFY(!pButton->isEnabled());

        AssertRecorder rec;
        // Mode 4 is outside 1 to 3, so one assertion is recorded from UIWidgetEnabler.
        new UIWidgetEnabler(pWatched, 4, QVariant(), nullptr, pButton);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().source, QStringLiteral("src\\UIWidgetEnabler"));
        QCOMPARE(rec.last().expression, QStringLiteral("0"));
    }
};

QTEST_MAIN(tst_Binding)
#include "tst_binding.moc"
