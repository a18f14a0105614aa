/*
 * Emulates the libftdi function table that the backend calls through, backed by a list of chips,
 * per-interface byte queues, a clock that only moves when told, and a text log of calls. api()
 * builds the table from lambdas that capture this, so the fake must outlive every table it hands
 * out. Tests steer it through its public fields: they plug, unplug or deny chips, queue bytes for
 * the host now or at a clock time through late, cap read sizes, and make a single call fail
 * through failNext. Each opened context records its chip and interface, and reads and writes reach
 * their chip through that context.
 */
#pragma once

#include "USBFtdiLibFtdiApi.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <memory>

// Stands in for libftdi1 and the USB bus behind it: chips described by their
// USB descriptors, bytes each channel will send to the host, a virtual clock,
// and a log of every library call the backend makes ("baud 500000").
class FakeLibFtdi
{
public:
    using Api = USBFtdiLibFtdiApi;

    struct Chip
    {
        Api::UsbDevice device;
        QByteArray description;
        QByteArray serial;
        QByteArray eepromSerial;
        bool accessDenied = false;    // the device node is not ours
        bool kernelStrings = true;    // the kernel shows product and serial
        bool plugged = true;
        QByteArray toHost[3];         // per interface (any, A, B)
    };

    // The position of a chip here is the index that add() returns and that Late::chip refers to.
    QVector<Chip> chips;
    QStringList calls;
    std::atomic<qint64> now{0}; // read by the backend outside its handle lock
    int emptyReadMs = 2;          // a read with nothing to hand over takes the latency time
    int maxPerRead = 1 << 30;     // bytes one read hands over at most
    // Counts every readStrings call, including those that fail for a missing or denied chip.
    int stringReads = 0;
    // Raised by newContext and lowered by freeContext, so a test can check that every context was
    // freed.
    int liveContexts = 0;
    // Each entry is removed when it is used, so it fails only the next matching call; its value
    // becomes that call's return.
    QHash<QString, int> failNext; // call name -> result of its next call

    // Bytes a chip sends once the clock reaches a time.
    struct Late
    {
        qint64 at;
        int chip;
        int interfaceIndex;
        QByteArray bytes;
    };
    // Moved into toHost by the first readData whose clock has reached at, and not before.
    QVector<Late> late;

    static Api::UsbDevice usb(quint8 bus, QVector<quint8> ports, quint16 product, quint16 release,
                              quint16 vendor = 0x0403)
    {
        Api::UsbDevice device;
        device.bus = bus;
        // Built from the first port and the port count: ports {3} gives 10 + 3 + 16 = 29. Devices
        // are later matched by bus and address only, so two chips must not share both.
        device.address = quint8(10 + ports.value(0) + 16 * ports.count());
        device.ports = ports;
        device.vendorId = vendor;
        device.productId = product;
        device.release = release;
        // High speed exactly for releases 0x0700 and 0x0900.
        device.highSpeed = release == 0x0700 || release == 0x0900;
        return device;
    }

    int add(const Api::UsbDevice &device, const QByteArray &description, const QByteArray &serial)
    {
        Chip chip;
        chip.device = device;
        chip.description = description;
        chip.serial = serial;
        // Starts equal to the USB serial; a test can change eepromSerial alone so that
        // eepromStrings reports something other than readStrings.
        chip.eepromSerial = serial;
        chips.append(chip);
        return chips.count() - 1;
    }

    std::shared_ptr<const Api> api()
    {
        auto pApi = std::make_shared<Api>();
        Api &a = *pApi;
        // A failNext entry for "new" makes this one call return null without counting a context.
        a.newContext = [this]() -> Api::Context {
            if (failed(QStringLiteral("new")))
                return nullptr;
            ++liveContexts;
            return new Context;
        };
        a.freeContext = [this](Api::Context c) {
            --liveContexts;
            delete ctx(c);
        };
        a.errorString = [](Api::Context) { return QStringLiteral("fake failure"); };
        a.findDevices = [this](Api::Context, QVector<Api::UsbDevice> &out) {
            out.clear();
            // A failNext entry for "find" is returned in place of the count, and out stays empty.
            if (int r = result(QStringLiteral("find")))
                return r;
            for (const Chip &chip : qAsConst(chips)) {
                if (chip.plugged)
                    out.append(chip.device);
            }
            return out.count();
        };
        a.readStrings = [this](Api::Context, const Api::UsbDevice &d, QByteArray &description, QByteArray &serial) {
            ++stringReads;
            const Chip *pChip = find(d);
            if (!pChip)
                return int(Api::ErrorDeviceGone);
            if (pChip->accessDenied)
                return int(Api::ErrorAccess);
            description = pChip->description;
            serial = pChip->serial;
            return 0;
        };
        a.readKernelStrings = [this](const Api::UsbDevice &d, QByteArray &description, QByteArray &serial) {
            const Chip *pChip = find(d);
            if (!pChip || !pChip->kernelStrings)
                return false;
            description = pChip->description;
            serial = pChip->serial;
            return true;
        };
        a.probeOpen = [this](Api::Context, const Api::UsbDevice &d) {
            const Chip *pChip = find(d);
            return !pChip ? int(Api::ErrorDeviceGone) : pChip->accessDenied ? int(Api::ErrorAccess) : 0;
        };
        a.setInterface = [this](Api::Context c, int index) {
            calls << QStringLiteral("interface %1").arg(index);
            ctx(c)->interfaceIndex = index;
            return 0;
        };
        a.open = [this](Api::Context c, const Api::UsbDevice &d) {
            // The open is logged before any check, so failed opens show in calls too.
            calls << QStringLiteral("open %1-%2").arg(d.bus).arg(d.ports.value(0));
            const int index = indexOf(d);
            if (index < 0)
                return int(Api::ErrorDeviceGone);
            if (int r = result(QStringLiteral("open")))
                return r;
            if (chips.at(index).accessDenied)
                return -4; // what the library says when libusb may not open the node
            ctx(c)->chip = index;
            return 0;
        };
        a.close = [this](Api::Context c) {
            calls << QStringLiteral("close");
            ctx(c)->chip = -1;
            return 0;
        };
        a.setUsbTimeouts = [this](Api::Context, int readMs, int writeMs) {
            calls << QStringLiteral("timeouts %1 %2").arg(readMs).arg(writeMs);
        };
        a.readData = [this](Api::Context c, char *p, int size) {
            Chip *pChip = chipOf(c);
            if (!pChip || !pChip->plugged)
                return -4;
            if (int r = result(QStringLiteral("read")))
                return r;
            // Late bytes that are due are appended before the queue is read, so they come after
            // anything queued earlier.
            deliverLate();
            QByteArray &queue = pChip->toHost[ctx(c)->interfaceIndex];
            // Limited by the caller's buffer, the queue and maxPerRead: size 100, 10 queued and
            // maxPerRead 4 hand over 4 bytes.
            const int n = qMin(qMin(size, queue.size()), maxPerRead);
            if (n == 0) {
                // An empty read moves the clock forward, so a backend that polls until a timeout
                // gets there without any wall time passing.
                now += emptyReadMs;
                return 0;
            }
            memcpy(p, queue.constData(), size_t(n));
            queue.remove(0, n);
            return n;
        };
        a.writeData = [this](Api::Context c, const char *p, int size) {
            Chip *pChip = chipOf(c);
            if (!pChip || !pChip->plugged)
                return -4;
            if (int r = result(QStringLiteral("write")))
                return r;
            // Only writes that pass the plug and failNext checks are logged, with their bytes as
            // hex.
            calls << QStringLiteral("write %1").arg(QString::fromLatin1(QByteArray(p, size).toHex()));
            return size;
        };
        a.flushReceive = [this](Api::Context) { return logged(QStringLiteral("flush rx")); };
        a.flushTransmit = [this](Api::Context) { return logged(QStringLiteral("flush tx")); };
        a.setBaudRate = [this](Api::Context, int baud) { return logged(QStringLiteral("baud %1").arg(baud)); };
        a.setLineProperty = [this](Api::Context, int bits, int stop, int parity) {
            return logged(QStringLiteral("line %1 %2 %3").arg(bits).arg(stop).arg(parity));
        };
        a.setFlowControl = [this](Api::Context, int flow) { return logged(QStringLiteral("flow 0x%1").arg(flow, 4, 16, QLatin1Char('0'))); };
        a.setFlowControlXonXoff = [this](Api::Context, quint8 xon, quint8 xoff) {
            return logged(QStringLiteral("xonxoff %1 %2").arg(xon).arg(xoff));
        };
        a.setBitMode = [this](Api::Context, quint8 mask, quint8 mode) {
            return logged(QStringLiteral("bitmode 0x%1 0x%2").arg(mask, 2, 16, QLatin1Char('0')).arg(mode, 2, 16, QLatin1Char('0')));
        };
        a.setLatencyTimer = [this](Api::Context, quint8 ms) { return logged(QStringLiteral("latency %1").arg(ms)); };
        a.setReadChunkSize = [this](Api::Context, unsigned n) { return logged(QStringLiteral("readchunk %1").arg(n)); };
        a.setWriteChunkSize = [this](Api::Context, unsigned n) { return logged(QStringLiteral("writechunk %1").arg(n)); };
        a.pollModemStatus = [this](Api::Context c, quint16 &status) {
            // The status is filled in even when the call then fails.
            status = 0x6001;
            Chip *pChip = chipOf(c);
            return pChip && pChip->plugged ? 0 : -4;
        };
        // These take explicit keys because all eeprom calls share the first word "eeprom".
        a.readEeprom = [this](Api::Context) { return logged(QStringLiteral("eeprom read"), QStringLiteral("eeprom read")); };
        a.decodeEeprom = [this](Api::Context) { return logged(QStringLiteral("eeprom decode"), QStringLiteral("eeprom decode")); };
        a.eepromStrings = [this](Api::Context c, QByteArray &description, QByteArray &serial) {
            const int r = logged(QStringLiteral("eeprom strings"), QStringLiteral("eeprom strings"));
            if (r == 0 && chipOf(c)) {
                description = chipOf(c)->description;
                serial = chipOf(c)->eepromSerial;
            }
            return r;
        };
        a.msecsNow = [this]() { return now.load(); };
        return pApi;
    }

private:
    // What an Api::Context points at: interfaceIndex stays 0 until setInterface, and chip is -1
    // before open and after close.
    struct Context
    {
        int interfaceIndex = 0;
        int chip = -1;
    };

    static Context *ctx(Api::Context c) { return static_cast<Context *>(c); }

    Chip *chipOf(Api::Context c)
    {
        const int index = ctx(c)->chip;
        // A closed or never opened context gives null, which readData and writeData turn into -4.
        return index >= 0 ? &chips[index] : nullptr;
    }

    int indexOf(const Api::UsbDevice &d) const
    {
        for (int i = 0; i < chips.count(); ++i) {
            // Unplugged chips are skipped and the first match wins.
            if (chips.at(i).plugged && chips.at(i).device.bus == d.bus && chips.at(i).device.address == d.address)
                return i;
        }
        return -1;
    }

    const Chip *find(const Api::UsbDevice &d) const
    {
        const int index = indexOf(d);
        return index < 0 ? nullptr : &chips.at(index);
    }

    void deliverLate()
    {
        // Walks backwards so that removing an entry does not skip the one after it.
        for (int i = late.count() - 1; i >= 0; --i) {
            if (late.at(i).at <= now) {
                chips[late.at(i).chip].toHost[late.at(i).interfaceIndex].append(late.at(i).bytes);
                late.remove(i);
            }
        }
    }

    // take() removes the entry and yields 0 when there is none, so with no entry the call
    // succeeds.
    int result(const QString &name) { return failNext.take(name); }
    bool failed(const QString &name) { return failNext.take(name) != 0; }

    // Logs a call; failNext is looked up by its first word, or by the key given.
    int logged(const QString &call, const QString &key = QString())
    {
        calls << call;
        // Keyed by the first word: "flush rx" and "flush tx" share the key "flush", and "baud
        // 500000" uses "baud".
        return result(key.isEmpty() ? call.section(QLatin1Char(' '), 0, 0) : key);
    }
};
