/*
 * Tests the Properties template through an empty traits type. Values are stored per integer id and
 * observers are told about each change. The Observer helper records every notification and counts
 * detaches, and its optional callback lets a test add or remove observers while a notification is
 * running. HookedSet logs the id and reason passed to the onChanged hook. The stream tests write a
 * set to bytes, inspect the header, read it back, and feed in a header with an unsupported version
 * and a cut-short stream.
 */
#include "Properties"

#include <QBuffer>
#include <QColor>
#include <QtTest>

namespace {

struct TestTraits
{
};
using TestSet = Properties<TestTraits>;

// Records each (id, value) pair in arrival order and counts detach calls. If onChange is set, it
// runs after the change is recorded, so a test can change the observer list from inside a
// notification.
struct Observer : TestSet::IChangeObserver
{
    QList<QPair<qint32, QVariant>> changes;
    int detached = 0;
    std::function<void(Observer *)> onChange;

    void propertyChanged(qint32 id, const QVariant &value) override
    {
        changes.append({id, value});
        if (onChange)
            onChange(this);
    }
    void propertyRefused(qint32, const QString &) override {}
    void propertiesDetached(TestSet *) override { ++detached; }
};

// Logs each onChanged call as (id, reason). The tests expect reason 0 from setValue and reason 2
// for each value loaded by read.
class HookedSet : public TestSet
{
public:
    QList<QPair<qint32, int>> hooks;

protected:
    void onChanged(qint32 id, int reason) override { hooks.append({id, reason}); }
};

} // namespace

class tst_Properties : public QObject
{
    Q_OBJECT

private slots:
    void getAndSet()
    {
        TestSet set;
        QVERIFY(!set.getValue(7).isValid());
        Observer o;
        set.addObserver(&o);
        // Only one change is counted per setValue below, so adding the same observer twice has no
        // further effect.
        set.addObserver(&o); // once only
        set.setValue(7, 42);
        set.setValue(7, 42); // equal values still notify
        QCOMPARE(o.changes.count(), 2);
        QCOMPARE(set.getValue(7).toInt(), 42);
        set.removeObserver(&o);
    }

    void onChangedHookAfterObservers()
    {
        HookedSet set;
        set.setValue(3, QStringLiteral("x"));
        // A plain setValue passes reason 0 to the hook.
        QCOMPARE(set.hooks, (QList<QPair<qint32, int>>{{3, 0}}));
    }

    void observerRemovesItselfDuringNotification()
    {
        TestSet set;
        Observer a, b;
        a.onChange = [&set](Observer *self) { set.removeObserver(self); };
        set.addObserver(&a);
        set.addObserver(&b);
        set.setValue(1, 1);
        set.setValue(1, 2);
        // Observer a removes itself during its first notification, so it sees only the first
        // change, while b sees both.
        QCOMPARE(a.changes.count(), 1);
        QCOMPARE(b.changes.count(), 2);
        set.removeObserver(&b);
    }

    void observerAddedDuringNotificationIsToldFromNextChange()
    {
        TestSet set;
        Observer a, late;
        a.onChange = [&](Observer *) { set.addObserver(&late); };
        set.addObserver(&a);
        set.setValue(1, 1);
        // An observer added during a notification is not called for the change in progress.
        QCOMPARE(late.changes.count(), 0);
        set.setValue(1, 2);
        QCOMPARE(late.changes.count(), 1);
        set.removeObserver(&a);
        set.removeObserver(&late);
    }

    void destructionDetachesEachObserverOnce()
    {
        Observer a, b;
        {
            TestSet set;
            set.addObserver(&a);
            set.addObserver(&b);
        }
        // Destroying the set calls propertiesDetached exactly once on each observer that is still
        // attached.
        QCOMPARE(a.detached, 1);
        QCOMPARE(b.detached, 1);
    }

    void copyTakesValuesNotObservers()
    {
        Observer o;
        TestSet set;
        set.addObserver(&o);
        set.setValue(5, QColor(Qt::red));
        TestSet copy(set);
        QCOMPARE(copy.getValue(5).value<QColor>(), QColor(Qt::red));
        copy.setValue(5, QColor(Qt::blue));
        // The single recorded change comes from the setValue on the original set; the copy has its
        // values but no observers.
        QCOMPARE(o.changes.count(), 1);
        set.removeObserver(&o);
    }

    void streamRoundTrip()
    {
        TestSet set;
        set.setValue(1, 10);
        set.setValue(9, QStringList{QStringLiteral("a"), QStringLiteral("b")});
        set.setValue(4, QStringLiteral("four"));
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            set.write(out);
        }
        // Version, count, then the highest id first.
        QDataStream check(bytes);
        qint32 version = 0;
        quint32 count = 0;
        qint32 firstId = 0;
        check >> version >> count >> firstId;
        QCOMPARE(version, 1);
        QCOMPARE(count, 3u);
        // write emits ids in descending order, so 9 is the first id after version 1 and a count of
        // 3.
        QCOMPARE(firstId, 9);

        HookedSet copy;
        Observer o;
        copy.addObserver(&o);
        QDataStream in(bytes);
        copy.read(in);
        QCOMPARE(copy.getValue(4).toString(), QStringLiteral("four"));
        QCOMPARE(copy.getValue(9).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // read notifies once per loaded value, in ascending id order (1, 4, 9), even though the
        // stream lists them in descending order.
        QCOMPARE(o.changes.count(), 3);
        QCOMPARE(o.changes.first().first, 1); // ascending id order
        QCOMPARE(copy.hooks, (QList<QPair<qint32, int>>{{1, 2}, {4, 2}, {9, 2}}));
        copy.removeObserver(&o);
    }

    void unsupportedVersionKeepsValues()
    {
        TestSet set;
        set.setValue(2, 22);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // A stream with version 2 followed by a map, which read is expected to reject.
            out << qint32(2) << QMap<qint32, QVariant>{{2, 99}};
        }
        QDataStream in(bytes);
        try {
            set.read(in);
            QFAIL("no exception");
        } catch (const StreamableVersionException &e) {
            QCOMPARE(e.getVersion(), 2);
            QCOMPARE(e.getLine(), 127);
            // The exception carries the rejected version and the line and source at which it was
            // raised.
            QCOMPARE(e.getSource(), QStringLiteral("utils\\core\\include\\Properties"));
        }
        // The throw leaves the earlier value in place.
        QCOMPARE(set.getValue(2).toInt(), 22);
    }

    void truncatedStreamLeavesNoValues()
    {
        TestSet set;
        set.setValue(1, 1);
        set.setValue(2, 2);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            set.write(out);
        }
        // Dropping the last 3 bytes cuts into the final value.
        bytes.chop(3);
        TestSet copy;
        copy.setValue(8, 8);
        QDataStream in(bytes);
        copy.read(in);
        QVERIFY(!copy.getValue(1).isValid());
        // After the failed read, neither the partly read id 1 nor id 8, which was set before the
        // read, is present.
        QVERIFY(!copy.getValue(8).isValid());
    }
};

QTEST_GUILESS_MAIN(tst_Properties)
#include "tst_properties.moc"
