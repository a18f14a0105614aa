#pragma once

#include "UsbFtdiChip.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// A USB bus for the real libusb underneath libftdi1, made with umockdev: each
// chip gets a device in a fake sysfs (descriptors, strings, bus and device
// numbers) and a device node whose usbdevfs ioctls are answered here, as the
// kernel would: control transfers and bulk URBs go to the chip, interfaces are
// claimed and released, the kernel's serial driver is detached and attached
// again, an unplugged chip fails every call with ENODEV.
//
// The process must run under umockdev's preload library (umockdev-wrapper);
// requirePreload() re-starts it that way, so the real bus is never touched.
// There is one testbed per process: libusb keeps its hot-plug monitor for the
// life of the process.
class UsbTestbed
{
public:
    static UsbTestbed &instance();
    // Takes the testbed down with its folder, once no libusb context is left.
    static void shutdown();
    // Call first in main(): re-executes the program under umockdev-wrapper
    // unless the preload library is in place; never returns on failure.
    static void requirePreload(char **argv);

    // Plugs the chip into the given port of bus 1 (a new device address each
    // time, as the kernel gives); returns the chip's number on the bus.
    int plug(const std::shared_ptr<UsbFtdiChip> &pChip, quint8 port);
    // The chip disappears: its sysfs device goes, and every call on a handle to it fails.
    void unplug(int chip);
    void unplugAll();
    bool isPlugged(int chip) const;

    QString devnode(int chip) const;
    int deviceAddress(int chip) const;

    // What happened at the interfaces ("detach ftdi_sio 1", "claim 1", "release 1",
    // "attach ftdi_sio 1"), numbered by interface.
    QStringList interfaceLog(int chip) const;
    bool isKernelDriverBound(int chip, int interfaceIndex) const;

    // The device node gets no permissions for anyone, as without the udev rule.
    // As root, file access of the calling thread runs as an unprivileged user
    // until allowAccess(), so that the denial takes effect.
    void denyAccess(int chip);
    void allowAccess(int chip);

    // ioctls the testbed does not answer, for diagnosis.
    QStringList unknownRequests() const;

    struct Private;

private:
    UsbTestbed();
    ~UsbTestbed();

    std::unique_ptr<Private> d;
};
