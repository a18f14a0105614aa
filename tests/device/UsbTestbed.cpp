// glib and umockdev first: Qt's keywords would clash with their headers
#include <umockdev.h>

#include "UsbTestbed.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every plugged chip sits on this one bus; the devnode and sysfs path both use it, and the devnode
// pads it to three digits, as in /dev/bus/usb/001/002.
constexpr int Bus = 1;
// GETDRIVER reports this name for an interface still bound to the kernel, and the detach and
// attach lines in the interface log name it.
constexpr const char *SerialDriver = "ftdi_sio";
// As root the permission bits would not apply, so denyAccess switches the filesystem uid to this
// one to make a chmod 0 actually refuse access.
constexpr uid_t Nobody = 65534;
// a reap with nothing due waits like poll() would, in steps no longer than this
constexpr qint64 MaxWaitNs = 20 * 1000 * 1000;

// Deadlines are on UsbFtdiChip::nowNs's clock. A deadline already passed returns at once; a far
// one is slept in pieces, e.g. 50 ms ahead sleeps only 20 ms, after which reap walks its URBs
// again.
void sleepUntil(qint64 ns)
{
    const qint64 left = ns - UsbFtdiChip::nowNs();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left, MaxWaitNs)));
}

} // namespace

// All state behind the umockdev ioctl handler. handle and vanished run on the handler's thread,
// the public UsbTestbed methods on the tests' threads, and the one mutex guards the chip list, the
// URB list, the unknown log and each chip's claim and driver state.
struct UsbTestbed::Private
{
    // A submitted usbdevfs URB, held until reaped. Control and bulk OUT URBs are finished at
    // submit; bulk IN ones stay pending and gather bytes from the chip on each reap.
    struct Urb
    {
        // reap and discard only look at URBs of the client calling them; vanished drops every URB
        // of a closing client.
        UMockdevIoctlClient *pClient = nullptr;
        // Holds a reference from submit, released when the URB is reaped or its client vanishes.
        UMockdevIoctlData *pData = nullptr; // the URB, with its buffer resolved
        quint8 type = 0;
        quint8 endpoint = 0;
        int length = 0;
        bool done = false;
        // Set by DISCARDURB; the next reap finishes the URB with -ENOENT.
        bool discarded = false;
        // Negative errno written to the user's URB at reap; 0 leaves the status submit set.
        int status = 0;
        // Bulk IN bytes gathered so far, possibly over several reaps, copied into the user's
        // buffer when the URB is reaped.
        QByteArray received;
    };

    // One chip on the emulated bus: its node and sysfs path, its address and who owns each
    // interface.
    struct Plugged
    {
        std::shared_ptr<UsbFtdiChip> pChip;
        QString devnode;
        QString syspath;
        int address = 0;
        // Atomic because the unplug handler sets it without the mutex and handle reads it without
        // the mutex. Once set, every ioctl but reap and discard fails with ENODEV.
        std::atomic<bool> gone{false};
        // Makes remove send the remove uevent and delete the sysfs device once, though both the
        // unplug handler's thread and unplugAll may call it.
        bool removed = false;
        UMockdevIoctlClient *claimedBy[2] = {nullptr, nullptr};
        // Every interface starts bound to the serial driver, so a plain CLAIMINTERFACE gets EBUSY
        // until the driver is detached.
        bool driverBound[2] = {true, true};
        // What interfaceLog returns, lines such as "detach ftdi_sio 0", "claim 0" or "release 1
        // (closed)".
        QStringList events;
    };

    UMockdevTestbed *pTestbed = nullptr;
    UMockdevIoctlBase *pHandler = nullptr;
    QString rootDir;
    mutable std::mutex mutex;
    // Entries are never erased while the testbed lives, so a chip number from plug and the raw
    // pointers taken by find and the unplug handler stay valid.
    std::vector<std::unique_ptr<Plugged>> chips;
    // In submission order; reap returns the first finished URB of a client, so URBs come back in
    // the order they finished or, among finished ones, were submitted.
    std::list<Urb> urbs;
    // Hex codes of ioctls the handler left unhandled.
    QStringList unknown;
    // Each plug takes the next; the first chip gets address 2 and node /dev/bus/usb/001/002.
    int nextAddress = 2;
    // Threads started by unplug handlers; unplugAll joins them.
    std::vector<std::thread> removers;

    // Linear search by device node under the mutex; null for a node plug never made, which makes
    // handle return FALSE.
    Plugged *find(const char *devnode)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto &pPlugged : chips) {
            if (pPlugged->devnode == QLatin1String(devnode))
                return pPlugged.get();
        }
        return nullptr;
    }

    // Holds the mutex for the whole removal, so nothing it calls may take the mutex again.
    void remove(Plugged &plugged)
    {
        std::lock_guard<std::mutex> lock(mutex);
        plugged.gone = true;
        if (!plugged.removed) {
            plugged.removed = true;
            umockdev_testbed_uevent(pTestbed, plugged.syspath.toUtf8().constData(), "remove");
            umockdev_testbed_remove_device(pTestbed, plugged.syspath.toUtf8().constData());
        }
    }

    // Trampoline for the handle-ioctl signal; self is the Private given when connecting, and the
    // result is handle's, TRUE when the ioctl was completed here.
    static gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *pClient, gpointer self)
    {
        return static_cast<Private *>(self)->handle(pClient);
    }

    static void onVanished(UMockdevIoctlBase *, UMockdevIoctlClient *pClient, gpointer self)
    {
        static_cast<Private *>(self)->vanished(pClient);
    }

    // Frees each interface the closing client held, logging it with "(closed)", and throws away
    // its URBs unreaped, dropping their data references. driverBound is left as it was.
    void vanished(UMockdevIoctlClient *pClient)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // a closed file releases its interfaces; the serial driver stays away
        for (auto &pPlugged : chips) {
            for (int i = 0; i < 2; ++i) {
                if (pPlugged->claimedBy[i] == pClient) {
                    pPlugged->claimedBy[i] = nullptr;
                    pPlugged->events << QStringLiteral("release %1 (closed)").arg(i);
                }
            }
        }
        for (auto it = urbs.begin(); it != urbs.end();) {
            if (it->pClient == pClient) {
                g_object_unref(it->pData);
                it = urbs.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Finds the chip by the client's device node and dispatches on the request code. Every branch
    // that returns TRUE has completed the ioctl with a result and errno.
    gboolean handle(UMockdevIoctlClient *pClient)
    {
        Plugged *pPlugged = find(umockdev_ioctl_client_get_devnode(pClient));
        if (!pPlugged)
            return FALSE;
        Plugged &plugged = *pPlugged;
        const gulong request = umockdev_ioctl_client_get_request(pClient);
        UMockdevIoctlData *pArg = umockdev_ioctl_client_get_arg(pClient);

        // Reap and discard come before the gone check, so a program can still collect its URBs
        // after an unplug: they come back with -ESHUTDOWN, then reap reports ENODEV.
        if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY)
            return reap(pClient, pArg, plugged, request == USBDEVFS_REAPURB);
        if (request == USBDEVFS_DISCARDURB)
            return discard(pClient, pArg);
        if (plugged.gone) {
            umockdev_ioctl_client_complete(pClient, -1, ENODEV);
            return TRUE;
        }

        switch (request) {
        // Reports zero-length packets, bulk continuation and no packet size limit as supported.
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData *pCaps = umockdev_ioctl_data_resolve(pArg, 0, sizeof(quint32), nullptr);
            *reinterpret_cast<quint32 *>(pCaps->data) = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION
                                                        | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
            g_object_unref(pCaps);
            umockdev_ioctl_client_complete(pClient, 0, 0);
            return TRUE;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE: {
            UMockdevIoctlData *pValue = umockdev_ioctl_data_resolve(pArg, 0, sizeof(unsigned int), nullptr);
            const unsigned int index = *reinterpret_cast<unsigned int *>(pValue->data);
            g_object_unref(pValue);
            // A plain claim may not detach the driver, so it fails with EBUSY on a bound
            // interface.
            const int error = request == USBDEVFS_CLAIMINTERFACE ? claim(plugged, pClient, index, false)
                                                                 : release(plugged, pClient, index);
            umockdev_ioctl_client_complete(pClient, error ? -1 : 0, error);
            return TRUE;
        }
        case USBDEVFS_DISCONNECT_CLAIM: {
            UMockdevIoctlData *pClaim =
                umockdev_ioctl_data_resolve(pArg, 0, sizeof(usbdevfs_disconnect_claim), nullptr);
            const auto *pRequest = reinterpret_cast<const usbdevfs_disconnect_claim *>(pClaim->data);
            const unsigned int index = pRequest->interface;
            g_object_unref(pClaim);
            // Same as a claim, except that a bound serial driver is detached first and the detach
            // is logged.
            const int error = claim(plugged, pClient, index, true);
            umockdev_ioctl_client_complete(pClient, error ? -1 : 0, error);
            return TRUE;
        }
        // Reports usbfs for a claimed interface, the serial driver for a bound one, ENODATA for
        // neither and EINVAL for an index past the chip's interfaces.
        case USBDEVFS_GETDRIVER: {
            UMockdevIoctlData *pDriver = umockdev_ioctl_data_resolve(pArg, 0, sizeof(usbdevfs_getdriver), nullptr);
            auto *pRequest = reinterpret_cast<usbdevfs_getdriver *>(pDriver->data);
            int error = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                const unsigned int index = pRequest->interface;
                if (index >= unsigned(plugged.pChip->interfaceCount()))
                    error = EINVAL;
                else if (plugged.claimedBy[index])
                    std::strcpy(pRequest->driver, "usbfs");
                else if (plugged.driverBound[index])
                    std::strcpy(pRequest->driver, SerialDriver);
                else
                    error = ENODATA;
            }
            g_object_unref(pDriver);
            umockdev_ioctl_client_complete(pClient, error ? -1 : 0, error);
            return TRUE;
        }
        // Only driver disconnect and connect are handled. Disconnecting an unbound interface gives
        // ENODATA; connecting gives EBUSY while a program holds it and does nothing when the
        // driver is already bound; any other code gives ENOTTY.
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData *pIoctl = umockdev_ioctl_data_resolve(pArg, 0, sizeof(usbdevfs_ioctl), nullptr);
            const auto *pRequest = reinterpret_cast<const usbdevfs_ioctl *>(pIoctl->data);
            const int index = pRequest->ifno;
            const int code = pRequest->ioctl_code;
            g_object_unref(pIoctl);
            int error = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (index < 0 || index >= plugged.pChip->interfaceCount()) {
                    error = EINVAL;
                } else if (code == int(USBDEVFS_DISCONNECT)) {
                    if (!plugged.driverBound[index]) {
                        error = ENODATA;
                    } else {
                        plugged.driverBound[index] = false;
                        plugged.events << QStringLiteral("detach %1 %2").arg(QLatin1String(SerialDriver)).arg(index);
                    }
                } else if (code == int(USBDEVFS_CONNECT)) {
                    if (plugged.claimedBy[index]) {
                        error = EBUSY;
                    } else if (!plugged.driverBound[index]) {
                        plugged.driverBound[index] = true;
                        plugged.events << QStringLiteral("attach %1 %2").arg(QLatin1String(SerialDriver)).arg(index);
                    }
                } else {
                    error = ENOTTY;
                }
            }
            umockdev_ioctl_client_complete(pClient, error ? -1 : 0, error);
            return TRUE;
        }
        // Accepted with no effect on the chip.
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
        case USBDEVFS_RESET:
            umockdev_ioctl_client_complete(pClient, 0, 0);
            return TRUE;
        // A synchronous control transfer. OUT data comes from the user's buffer; an IN reply is
        // copied back and its length returned, an OUT returns wLength, and a stall returns -1 with
        // EPIPE.
        case USBDEVFS_CONTROL: {
            UMockdevIoctlData *pTransfer =
                umockdev_ioctl_data_resolve(pArg, 0, sizeof(usbdevfs_ctrltransfer), nullptr);
            auto *pControl = reinterpret_cast<usbdevfs_ctrltransfer *>(pTransfer->data);
            UsbFtdiChip::Request setup;
            setup.requestType = pControl->bRequestType;
            setup.request = pControl->bRequest;
            setup.value = pControl->wValue;
            setup.index = pControl->wIndex;
            setup.length = pControl->wLength;
            // No data stage for wLength 0, so no buffer is resolved.
            UMockdevIoctlData *pBuffer = setup.length
                ? umockdev_ioctl_data_resolve(pTransfer, offsetof(usbdevfs_ctrltransfer, data), setup.length, nullptr)
                : nullptr;
            QByteArray data;
            if (pBuffer && !(setup.requestType & 0x80))
                data = QByteArray(reinterpret_cast<const char *>(pBuffer->data), setup.length);
            const bool ok = plugged.pChip->control(setup, data);
            long result = ok ? long(setup.length) : -1;
            if (ok && (setup.requestType & 0x80)) {
                std::memcpy(pBuffer->data, data.constData(), size_t(data.size()));
                result = data.size();
            }
            if (pBuffer)
                g_object_unref(pBuffer);
            g_object_unref(pTransfer);
            umockdev_ioctl_client_complete(pClient, result, ok ? 0 : EPIPE);
            return TRUE;
        }
        case USBDEVFS_SUBMITURB:
            return submit(pClient, pArg, plugged);
        // The code is logged in hex for unknownRequests and the request left unhandled.
        default: {
            std::lock_guard<std::mutex> lock(mutex);
            unknown << QStringLiteral("%1").arg(request, 0, 16);
            return FALSE;
        }
        }
    }

    // Returns 0 or an errno. A repeat claim by the holder succeeds without a new log line. Another
    // holder is checked before the driver, so a second program gets EBUSY even with detachFirst.
    int claim(Plugged &plugged, UMockdevIoctlClient *pClient, unsigned int index, bool detachFirst)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (index >= unsigned(plugged.pChip->interfaceCount()))
            return EINVAL;
        if (plugged.claimedBy[index] == pClient)
            return 0;
        if (plugged.claimedBy[index])
            return EBUSY; // another program holds it
        if (plugged.driverBound[index]) {
            if (!detachFirst)
                return EBUSY;
            plugged.driverBound[index] = false;
            plugged.events << QStringLiteral("detach %1 %2").arg(QLatin1String(SerialDriver)).arg(index);
        }
        plugged.claimedBy[index] = pClient;
        plugged.events << QStringLiteral("claim %1").arg(index);
        return 0;
    }

    // Only the holder may release; anything else, or an index out of range, gives EINVAL. The
    // serial driver is not rebound.
    int release(Plugged &plugged, UMockdevIoctlClient *pClient, unsigned int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (index >= unsigned(plugged.pChip->interfaceCount()) || plugged.claimedBy[index] != pClient)
            return EINVAL;
        plugged.claimedBy[index] = nullptr;
        plugged.events << QStringLiteral("release %1").arg(index);
        return 0;
    }

    // Control URBs run at once, their first 8 bytes being the setup packet with data after it;
    // bulk OUT bytes go to the chip whole at submit; bulk IN URBs wait for reap. Any other URB
    // type fails with EINVAL. The submit ioctl itself reports success; results come with the reap.
    gboolean submit(UMockdevIoctlClient *pClient, UMockdevIoctlData *pArg, Plugged &plugged)
    {
        UMockdevIoctlData *pUrbData = umockdev_ioctl_data_resolve(pArg, 0, sizeof(usbdevfs_urb), nullptr);
        auto *pUrb = reinterpret_cast<usbdevfs_urb *>(pUrbData->data);
        UMockdevIoctlData *pBuffer = pUrb->buffer_length > 0
            ? umockdev_ioctl_data_resolve(pUrbData, offsetof(usbdevfs_urb, buffer), size_t(pUrb->buffer_length), nullptr)
            : nullptr;
        Urb urb;
        urb.pClient = pClient;
        urb.pData = pUrbData; // keeps the buffer resolved until the URB is reaped
        urb.type = pUrb->type;
        urb.endpoint = pUrb->endpoint;
        urb.length = pUrb->buffer_length;
        pUrb->actual_length = 0;
        pUrb->status = 0;
        auto *pBytes = pBuffer ? reinterpret_cast<char *>(pBuffer->data) : nullptr;

        if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
            // Too short for a setup packet.
            if (urb.length < 8) {
                g_object_unref(pUrbData);
                umockdev_ioctl_client_complete(pClient, -1, EINVAL);
                return TRUE;
            }
            UsbFtdiChip::Request setup;
            setup.requestType = quint8(pBytes[0]);
            setup.request = quint8(pBytes[1]);
            // Setup fields are little-endian: bytes 02 01 give 0x0102.
            setup.value = quint16(quint8(pBytes[2]) | quint8(pBytes[3]) << 8);
            setup.index = quint16(quint8(pBytes[4]) | quint8(pBytes[5]) << 8);
            setup.length = quint16(quint8(pBytes[6]) | quint8(pBytes[7]) << 8);
            QByteArray data;
            if (!(setup.requestType & 0x80))
                data = QByteArray(pBytes + 8, qMin<int>(setup.length, urb.length - 8));
            if (!plugged.pChip->control(setup, data)) {
                // A stall shows as -EPIPE on the reaped URB, with actual_length 0.
                urb.status = -EPIPE;
            } else if (setup.requestType & 0x80) {
                // An IN reply is cut to the room after the setup packet.
                const int n = qMin(data.size(), urb.length - 8);
                std::memcpy(pBytes + 8, data.constData(), size_t(n));
                pUrb->actual_length = n;
            } else {
                pUrb->actual_length = setup.length;
            }
            urb.done = true;
        } else if (urb.type == USBDEVFS_URB_TYPE_BULK && !(urb.endpoint & 0x80)) {
            plugged.pChip->bulkOut(urb.endpoint, QByteArray(pBytes, urb.length));
            pUrb->actual_length = urb.length;
            urb.done = true;
        } else if (urb.type != USBDEVFS_URB_TYPE_BULK) {
            g_object_unref(pUrbData);
            umockdev_ioctl_client_complete(pClient, -1, EINVAL);
            return TRUE;
        }
        if (pBuffer)
            g_object_unref(pBuffer);
        {
            std::lock_guard<std::mutex> lock(mutex);
            urbs.push_back(urb);
        }
        umockdev_ioctl_client_complete(pClient, 0, 0);
        return TRUE;
    }

    // The argument holds the user's URB pointer, matched against the address each URB was
    // submitted from. Only an unfinished URB of the same client can be discarded; otherwise
    // EINVAL.
    gboolean discard(UMockdevIoctlClient *pClient, UMockdevIoctlData *pArg)
    {
        const gulong address = gulong(reinterpret_cast<quintptr>(*reinterpret_cast<void **>(pArg->data)));
        std::lock_guard<std::mutex> lock(mutex);
        for (Urb &urb : urbs) {
            if (urb.pClient == pClient && urb.pData->client_addr == address && !urb.done) {
                urb.discarded = true;
                umockdev_ioctl_client_complete(pClient, 0, 0);
                return TRUE;
            }
        }
        umockdev_ioctl_client_complete(pClient, -1, EINVAL);
        return TRUE;
    }

    // Each pass walks the client's URBs in order, finishing discarded ones, killing unfinished
    // ones of a gone chip, and asking the chip for pending bulk IN, and stops at the first
    // finished one. With none finished: ENODEV if gone, EAGAIN for a non-blocking reap with
    // nothing pending; otherwise it sleeps and tries again, so a non-blocking reap still waits
    // while bulk IN is pending.
    gboolean reap(UMockdevIoctlClient *pClient, UMockdevIoctlData *pArg, Plugged &plugged, bool blocking)
    {
        for (;;) {
            qint64 wakeNs = -1;
            std::unique_lock<std::mutex> lock(mutex);
            auto ready = urbs.end();
            bool pending = false;
            for (auto it = urbs.begin(); it != urbs.end(); ++it) {
                Urb &urb = *it;
                if (urb.pClient != pClient)
                    continue;
                if (urb.discarded) {
                    urb.status = -ENOENT;
                    urb.done = true;
                } else if (plugged.gone && !urb.done) {
                    urb.status = -ESHUTDOWN; // killed by the disconnect
                    urb.done = true;
                } else if (!urb.done) {
                    qint64 wake = 0;
                    // bulkIn appends the packets sent by now to received and, while the transfer
                    // goes on, gives the time more may happen.
                    urb.done = plugged.pChip->bulkIn(urb.endpoint, urb.length, UsbFtdiChip::nowNs(), urb.received, wake);
                    if (!urb.done) {
                        pending = true;
                        // The earliest wake among pending URBs is kept: wakes at 5 ms and 3 ms
                        // give 3 ms.
                        wakeNs = wakeNs < 0 ? wake : std::min(wakeNs, wake);
                    }
                }
                if (urb.done) {
                    ready = it;
                    break;
                }
            }
            if (ready != urbs.end()) {
                // Taken off the list under the lock; the user's URB is written after unlocking.
                Urb urb = *ready;
                urbs.erase(ready);
                lock.unlock();
                auto *pUrb = reinterpret_cast<usbdevfs_urb *>(urb.pData->data);
                if (urb.type == USBDEVFS_URB_TYPE_BULK && (urb.endpoint & 0x80)) {
                    std::memcpy(pUrb->buffer, urb.received.constData(), size_t(urb.received.size()));
                    pUrb->actual_length = urb.received.size();
                }
                // A zero status leaves what submit wrote.
                if (urb.status)
                    pUrb->status = urb.status;
                // The argument points to a pointer; it receives the user's address of the reaped
                // URB.
                UMockdevIoctlData *pPointer = umockdev_ioctl_data_resolve(pArg, 0, sizeof(gpointer), nullptr);
                umockdev_ioctl_data_set_ptr(pPointer, 0, urb.pData);
                g_object_unref(pPointer);
                // Drops the reference submit took.
                g_object_unref(urb.pData);
                umockdev_ioctl_client_complete(pClient, 0, 0);
                return TRUE;
            }
            lock.unlock();
            if (plugged.gone) {
                umockdev_ioctl_client_complete(pClient, -1, ENODEV);
                return TRUE;
            }
            if (!pending && !blocking) {
                umockdev_ioctl_client_complete(pClient, -1, EAGAIN);
                return TRUE;
            }
            // what poll() would wait for: the chip's next packet
            sleepUntil(pending ? wakeNs : UsbFtdiChip::nowNs() + 1000000);
        }
    }
};

namespace {
// The one process-wide testbed, made on first use.
UsbTestbed *g_pTestbed = nullptr;
}

UsbTestbed &UsbTestbed::instance()
{
    if (!g_pTestbed)
        g_pTestbed = new UsbTestbed;
    return *g_pTestbed;
}

// The destructor unplugs every chip; a later instance() builds a fresh testbed.
void UsbTestbed::shutdown()
{
    delete g_pTestbed;
    g_pTestbed = nullptr;
}

// Without the umockdev preload library the program re-runs itself under umockdev-wrapper with the
// same arguments. execvp returns only on failure, which exits with status 1.
void UsbTestbed::requirePreload(char **argv)
{
    const QByteArray preload = qgetenv("LD_PRELOAD");
    if (preload.contains("libumockdev-preload"))
        return;
    // never run against the machine's own USB bus
    std::vector<char *> arguments;
    arguments.push_back(const_cast<char *>("umockdev-wrapper"));
    for (char **p = argv; *p; ++p)
        arguments.push_back(*p);
    arguments.push_back(nullptr);
    execvp("umockdev-wrapper", arguments.data());
    std::fprintf(stderr, "%s needs umockdev-wrapper (Debian package umockdev): %s\n", argv[0], std::strerror(errno));
    std::exit(1);
}

UsbTestbed::UsbTestbed()
    : d(std::make_unique<Private>())
{
    d->pTestbed = umockdev_testbed_new();
    gchar *pRoot = umockdev_testbed_get_root_dir(d->pTestbed);
    d->rootDir = QString::fromUtf8(pRoot);
    g_free(pRoot);
    // an unprivileged user must still read the fake sysfs (see denyAccess)
    chmod(d->rootDir.toUtf8().constData(), 0755);
    d->pHandler = umockdev_ioctl_base_new();
    // d.get() is the user data both callbacks receive; it lives as long as this object.
    g_signal_connect_after(d->pHandler, "handle-ioctl", G_CALLBACK(&Private::onIoctl), d.get());
    g_signal_connect(d->pHandler, "client-vanished", G_CALLBACK(&Private::onVanished), d.get());
}

UsbTestbed::~UsbTestbed()
{
    // Removals happen while the testbed still exists, before it is released.
    unplugAll();
    g_object_unref(d->pHandler);
    g_object_unref(d->pTestbed); // removes its folder
}

// Returns the chip's number for the other methods. The chip is listed before its node gets the
// ioctl handler, so find already sees it on the first ioctl; the device record is added last.
int UsbTestbed::plug(const std::shared_ptr<UsbFtdiChip> &pChip, quint8 port)
{
    auto pPlugged = std::make_unique<Private::Plugged>();
    Private::Plugged &plugged = *pPlugged;
    plugged.pChip = pChip;
    int chip;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        plugged.address = d->nextAddress++;
        chip = int(d->chips.size());
    }
    // Address 2 gives /dev/bus/usb/001/002.
    plugged.devnode = QStringLiteral("/dev/bus/usb/%1/%2").arg(Bus, 3, 10, QLatin1Char('0')).arg(plugged.address, 3, 10,
                                                                                                   QLatin1Char('0'));
    // Port 3 gives the sysfs name 1-3.
    const QString name = QStringLiteral("%1-%2").arg(Bus).arg(port);
    plugged.syspath = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb%1/%2").arg(Bus).arg(name);
    Private::Plugged *pRaw = pPlugged.get();
    Private *pD = d.get();
    // The handler marks the chip gone at once, so ioctls fail from then on, and leaves the removal
    // to a thread that unplugAll joins.
    pChip->setUnplugHandler([pD, pRaw] {
        // called on the testbed's own thread: the sysfs device goes from another one
        pRaw->gone = true;
        std::lock_guard<std::mutex> lock(pD->mutex);
        // Started while the mutex is held; remove takes the mutex itself, so the removal waits
        // until this handler has returned.
        pD->removers.emplace_back([pD, pRaw] { pD->remove(*pRaw); });
    });
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->chips.push_back(std::move(pPlugged));
    }

    GError *pError = nullptr;
    umockdev_testbed_attach_ioctl(d->pTestbed, plugged.devnode.toUtf8().constData(), d->pHandler, &pError);
    if (pError) {
        qWarning("attaching the ioctl handler failed: %s", pError->message);
        g_clear_error(&pError);
    }
    const UsbFtdiChip::Spec &spec = pChip->spec();
    QString record;
    QTextStream out(&record);
    // umockdev's record: P is the sysfs path without /sys, N the node without /dev/, E properties,
    // A attributes each ended by an escaped newline, H a binary attribute in hex.
    out << "P: " << plugged.syspath.mid(4) << "\n"
        << "N: " << plugged.devnode.mid(5) << "\n"
        << "E: DEVNAME=" << plugged.devnode << "\n"
        << "E: DEVTYPE=usb_device\n"
        << "E: DRIVER=usb\n"
        << "E: SUBSYSTEM=usb\n"
        << QStringLiteral("E: BUSNUM=%1\n").arg(Bus, 3, 10, QLatin1Char('0'))
        << QStringLiteral("E: DEVNUM=%1\n").arg(plugged.address, 3, 10, QLatin1Char('0'))
        << QStringLiteral("E: PRODUCT=403/%1/%2\n").arg(spec.product, 0, 16).arg(pChip->release(), 0, 16)
        << QStringLiteral("A: busnum=%1\\n\n").arg(Bus)
        << QStringLiteral("A: devnum=%1\\n\n").arg(plugged.address)
        << QStringLiteral("A: devpath=%1\\n\n").arg(port)
        << QStringLiteral("A: speed=%1\\n\n").arg(pChip->isHighSpeed() ? 480 : 12)
        << "A: bConfigurationValue=1\\n\n"
        << QStringLiteral("A: bNumInterfaces= %1\\n\n").arg(pChip->interfaceCount())
        << "A: idVendor=0403\\n\n"
        << QStringLiteral("A: idProduct=%1\\n\n").arg(spec.product, 4, 16, QLatin1Char('0'))
        << QStringLiteral("A: bcdDevice=%1\\n\n").arg(pChip->release(), 4, 16, QLatin1Char('0'))
        << "A: manufacturer=" << QString::fromLatin1(spec.manufacturer) << "\\n\n"
        << "A: product=" << QString::fromLatin1(spec.description) << "\\n\n"
        << "A: serial=" << QString::fromLatin1(spec.serial) << "\\n\n"
        << "H: descriptors=" << QString::fromLatin1(pChip->descriptors().toHex()) << "\n";
    out.flush();
    if (!umockdev_testbed_add_from_string(d->pTestbed, record.toUtf8().constData(), &pError)) {
        qWarning("adding the USB device failed: %s", pError ? pError->message : "?");
        g_clear_error(&pError);
    }
    return chip;
}

// An unknown chip number throws from at(); unplugging twice is harmless because remove acts once.
void UsbTestbed::unplug(int chip)
{
    Private::Plugged *pPlugged;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        pPlugged = d->chips.at(size_t(chip)).get();
    }
    d->remove(*pPlugged);
}

// Remover threads are swapped out and joined without the mutex, since each of them takes it inside
// remove; then every chip is removed, those already gone being skipped by remove.
void UsbTestbed::unplugAll()
{
    std::vector<std::thread> removers;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        removers.swap(d->removers);
    }
    for (std::thread &remover : removers)
        remover.join();
    for (size_t i = 0; i < d->chips.size(); ++i)
        unplug(int(i));
}

// False as soon as the chip is marked gone, which can be before its sysfs device is removed.
bool UsbTestbed::isPlugged(int chip) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->chips.at(size_t(chip))->gone;
}

QString UsbTestbed::devnode(int chip) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->chips.at(size_t(chip))->devnode;
}

int UsbTestbed::deviceAddress(int chip) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->chips.at(size_t(chip))->address;
}

QStringList UsbTestbed::interfaceLog(int chip) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->chips.at(size_t(chip))->events;
}

bool UsbTestbed::isKernelDriverBound(int chip, int interfaceIndex) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->chips.at(size_t(chip))->driverBound[interfaceIndex];
}

// The node gets mode 0 while the ioctl socket stays open to all. As root the filesystem uid drops
// to nobody so the mode applies to this thread's file checks.
void UsbTestbed::denyAccess(int chip)
{
    const QByteArray node = (d->rootDir + devnode(chip)).toUtf8();
    chmod(node.constData(), 0);
    // the preload library still reaches the testbed's socket behind the node
    const QByteArray socket = (d->rootDir + QStringLiteral("/ioctl") + devnode(chip)).toUtf8();
    chmod(socket.constData(), 0666);
    if (geteuid() == 0)
        setfsuid(Nobody);
}

// The filesystem uid goes back to root before the chmod, so the node's mode can be restored.
void UsbTestbed::allowAccess(int chip)
{
    if (geteuid() == 0)
        setfsuid(0);
    const QByteArray node = (d->rootDir + devnode(chip)).toUtf8();
    chmod(node.constData(), 0666);
}

// Lets tests see which ioctls the handler did not serve.
QStringList UsbTestbed::unknownRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->unknown;
}
