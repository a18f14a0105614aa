#pragma once

// Calls the stand-in D2XX library exports beside the driver's own, for tests
// to set up its bus and look at what arrived. Resolve them with QLibrary.
//
// The bus starts with the demo units (KAVDemoUnits), in instant timing; with
// the environment variable ZOLT_FAKE_D2XX_MEMORY=FOLDER the units keep their
// flash memory in FOLDER, so one process can upload and the next download.
extern "C" {
// A fresh bus with the demo units; every handle of the old bus is gone.
using FakeD2xxReset = void (*)();
// A fresh bus without chips.
using FakeD2xxClear = void (*)();
// Adds a chip without a unit: chip type, USB id, listed serial number and
// description, serial in its configuration memory (null: the listed one).
// Returns the chip's index.
using FakeD2xxAddChip = int (*)(unsigned type, unsigned id, const char *serialNumber, const char *description,
                                const char *programmedSerial);
// The next call of that name ("FT_Open", "FT_Read", ...) fails with the status.
using FakeD2xxFailNextCall = void (*)(const char *call, unsigned status);
// The next read on the chip's channel moves at most maxBytes.
using FakeD2xxLimitNextRead = void (*)(int chip, int channel, int maxBytes);
// Bytes in the channel's receive queue as if the unit had sent them.
using FakeD2xxQueueToHost = void (*)(int chip, int channel, const char *bytes, int count);
// The chip's channel as the bus logged it: each configuration call, one a
// line, as the emulated bus names them ("SetBaudRate(500000)"). Writes at
// most size bytes with a terminating zero; returns the length of the whole text.
using FakeD2xxCalls = int (*)(int chip, int channel, char *buffer, int size);
// The chip index of a listed serial number (without the channel letter); -1 when none.
using FakeD2xxChipOf = int (*)(const char *serialNumber);
}
