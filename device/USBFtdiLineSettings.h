#pragma once

#include <QtGlobal>

// What the host has configured on one FTDI channel.
struct USBFtdiLineSettings
{
    quint32 baudRate = 9600;
    quint8 wordLength = 8;
    quint8 stopBits = 0;   // 0 = one stop bit
    quint8 parity = 0;     // 0 none, 1 odd, 2 even
    quint16 flowControl = 0;
    quint8 bitMask = 0;
    quint8 bitMode = 0;    // 0 reset (serial), 0x40 synchronous FIFO
    quint8 latencyMs = 16;
    quint32 inTransferSize = 4096;
    quint32 outTransferSize = 4096;
    quint32 readTimeoutMs = 0;  // 0 = wait for ever
    quint32 writeTimeoutMs = 0;

    // The serial line the units are set for: 500000 baud, 8 data bits, even parity, 1 stop bit.
    bool isSerial8E1(quint32 baud) const
    {
        return bitMode == 0 && baudRate == baud && wordLength == 8 && parity == 2 && stopBits == 0;
    }
};
