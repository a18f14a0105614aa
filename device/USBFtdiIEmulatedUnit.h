#pragma once

#include "USBFtdiLineSettings.h"

#include <QByteArray>

#include <atomic>

// A unit behind one channel of the emulated FTDI bus. The bus hands it every
// byte the host writes (when the host configured the line the unit expects);
// the unit answers through its link into the channel's receive queue.
class USBFtdiIEmulatedUnit
{
public:
    // The unit's side of its channel, provided by the bus.
    class ILink
    {
    public:
        virtual ~ILink() = default;
        virtual void sendToHost(const QByteArray &bytes) = 0;
        // The chip disappears: every later call on it fails.
        virtual void unplug() = 0;
    };

    virtual ~USBFtdiIEmulatedUnit() = default;

    // Bytes written with other settings never reach the unit.
    virtual bool acceptsLine(const USBFtdiLineSettings &line) const = 0;
    // Bytes written by the host, in the order written. Not called with the bus locked.
    virtual void receive(const QByteArray &bytes) = 0;

    void setLink(ILink *pLink) { m_pLink = pLink; }

protected:
    void sendToHost(const QByteArray &bytes)
    {
        if (ILink *pLink = m_pLink.load())
            pLink->sendToHost(bytes);
    }
    void unplugSelf()
    {
        if (ILink *pLink = m_pLink.load())
            pLink->unplug();
    }

private:
    std::atomic<ILink *> m_pLink{nullptr};
};
