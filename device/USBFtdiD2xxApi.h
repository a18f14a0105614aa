#pragma once

#include <QtGlobal>

#include <cstddef>

// The calls of the FTDI D2XX driver library this program makes, declared from
// the library's documented calling convention and argument types:
// - every call is a C function, __stdcall on Windows (the convention of the
//   Windows API; on 64-bit Windows it is the one convention there is) and the
//   platform's C convention elsewhere;
// - FT_STATUS, FT_DEVICE, DWORD and ULONG are unsigned 32-bit on every platform
//   the library ships for (ULONG is 32 bits in the library's own types on Linux
//   and macOS as well); WORD and USHORT 16-bit; UCHAR 8-bit; BOOL a 32-bit int;
// - FT_HANDLE is an opaque pointer, never null for an open device.
// The program reaches the library only through this table, filled by
// USBFtdiD2xxLibrary with QLibrary::resolve(); tests load a stand-in library
// with the same exports.
#if defined(Q_OS_WIN)
#define ZOLT_D2XX_CALL __stdcall
#else
#define ZOLT_D2XX_CALL
#endif

struct USBFtdiD2xxApi
{
    using Status = quint32;  // FT_STATUS: 0 is success, see USBFtdiStatus
    using Handle = void *;   // FT_HANDLE
    using Dword = quint32;   // DWORD, ULONG and FT_DEVICE
    using Bool = qint32;     // BOOL: non-zero is success

    // Field sizes of the device list and device information, terminating zero included.
    static constexpr int SerialNumberSize = 16;
    static constexpr int DescriptionSize = 64;
    // What the configuration-memory reads write into the caller's string buffers at most.
    static constexpr int ManufacturerSize = 32;
    static constexpr int ManufacturerIdSize = 16;

    // FT_PROGRAM_DATA, the request of FT_EE_Read. The library reads the two
    // signature words and the structure version, and fills the fields of that
    // version: the head below, whose string pointers name buffers of the caller,
    // followed by chip-specific fields the program does not read. The tail
    // reserves room for every version of those fields.
    struct ProgramData
    {
        Dword signature1;   // always 0x00000000
        Dword signature2;   // always 0xFFFFFFFF
        Dword version;      // structure version: 2 up to FT232R fields, 3 FT2232H, 5 FT232H
        quint16 vendorId;
        quint16 productId;
        char *manufacturer;   // ManufacturerSize bytes
        char *manufacturerId; // ManufacturerIdSize bytes
        char *description;    // DescriptionSize bytes
        char *serialNumber;   // SerialNumberSize bytes
        unsigned char chipFields[512];
    };

    // The header every FT_EEPROM_Read structure starts with: the chip type as an
    // FT_DEVICE, then fields the library fills. The caller passes the size of the
    // whole structure of that chip (56 bytes for the X series).
    static constexpr int EepromDeviceTypeOffset = 0;
    static constexpr int EepromXSeriesSize = 56;

    // FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs)
    using CreateDeviceInfoList = Status(ZOLT_D2XX_CALL *)(Dword *pCount);
    // FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType, LPDWORD lpdwID,
    //                        LPDWORD lpdwLocId, LPVOID lpSerialNumber, LPVOID lpDescription, FT_HANDLE *pftHandle)
    using GetDeviceInfoDetail = Status(ZOLT_D2XX_CALL *)(Dword index, Dword *pFlags, Dword *pType, Dword *pId,
                                                         Dword *pLocationId, void *pSerialNumber, void *pDescription,
                                                         Handle *pHandle);
    // FT_Open(int deviceNumber, FT_HANDLE *pHandle)
    using Open = Status(ZOLT_D2XX_CALL *)(int deviceNumber, Handle *pHandle);
    // FT_Close(FT_HANDLE ftHandle)
    using Close = Status(ZOLT_D2XX_CALL *)(Handle handle);
    // FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpdwBytesReturned)
    using Read = Status(ZOLT_D2XX_CALL *)(Handle handle, void *pBuffer, Dword count, Dword *pBytesRead);
    // FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpdwBytesWritten)
    using Write = Status(ZOLT_D2XX_CALL *)(Handle handle, void *pBuffer, Dword count, Dword *pBytesWritten);
    // FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD *dwRxBytes)
    using GetQueueStatus = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword *pRxBytes);
    // FT_GetStatus(FT_HANDLE ftHandle, DWORD *dwRxBytes, DWORD *dwTxBytes, DWORD *dwEventDWord)
    using GetStatus = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword *pRxBytes, Dword *pTxBytes, Dword *pEvents);
    // FT_Purge(FT_HANDLE ftHandle, ULONG Mask)
    using Purge = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword mask);
    // FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ReadTimeout, ULONG WriteTimeout)
    using SetTimeouts = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword readMs, Dword writeMs);
    // FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate)
    using SetBaudRate = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword baudRate);
    // FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits, UCHAR Parity)
    using SetDataCharacteristics = Status(ZOLT_D2XX_CALL *)(Handle handle, quint8 wordLength, quint8 stopBits,
                                                            quint8 parity);
    // FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar, UCHAR XoffChar)
    using SetFlowControl = Status(ZOLT_D2XX_CALL *)(Handle handle, quint16 flowControl, quint8 xon, quint8 xoff);
    // FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable)
    using SetBitMode = Status(ZOLT_D2XX_CALL *)(Handle handle, quint8 mask, quint8 mode);
    // FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency)
    using SetLatencyTimer = Status(ZOLT_D2XX_CALL *)(Handle handle, quint8 milliseconds);
    // FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG ulInTransferSize, ULONG ulOutTransferSize)
    using SetUSBParameters = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword inTransferSize, Dword outTransferSize);
    // FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE *lpftDevice, LPDWORD lpdwID, PCHAR SerialNumber,
    //                  PCHAR Description, LPVOID Dummy)
    using GetDeviceInfo = Status(ZOLT_D2XX_CALL *)(Handle handle, Dword *pType, Dword *pId, char *pSerialNumber,
                                                   char *pDescription, void *pReserved);
    // FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData)
    using EERead = Status(ZOLT_D2XX_CALL *)(Handle handle, ProgramData *pData);
    // FT_EEPROM_Read(FT_HANDLE ftHandle, void *eepromData, DWORD eepromDataSize, char *Manufacturer,
    //                char *ManufacturerId, char *Description, char *SerialNumber)
    using EepromRead = Status(ZOLT_D2XX_CALL *)(Handle handle, void *pData, Dword size, char *pManufacturer,
                                                char *pManufacturerId, char *pDescription, char *pSerialNumber);
    // FT_W32_CancelIo(FT_HANDLE ftHandle): ends the transfers pending on a handle
    // before it is closed for good; BOOL, not FT_STATUS.
    using CancelIo = Bool(ZOLT_D2XX_CALL *)(Handle handle);

    // The resolved calls. Every entry is required except cancelIo.
    CreateDeviceInfoList createDeviceInfoList = nullptr;
    GetDeviceInfoDetail getDeviceInfoDetail = nullptr;
    Open open = nullptr;
    Close close = nullptr;
    Read read = nullptr;
    Write write = nullptr;
    GetQueueStatus getQueueStatus = nullptr;
    GetStatus getStatus = nullptr;
    Purge purge = nullptr;
    SetTimeouts setTimeouts = nullptr;
    SetBaudRate setBaudRate = nullptr;
    SetDataCharacteristics setDataCharacteristics = nullptr;
    SetFlowControl setFlowControl = nullptr;
    SetBitMode setBitMode = nullptr;
    SetLatencyTimer setLatencyTimer = nullptr;
    SetUSBParameters setUSBParameters = nullptr;
    GetDeviceInfo getDeviceInfo = nullptr;
    EERead eeRead = nullptr;
    EepromRead eepromRead = nullptr;
    CancelIo cancelIo = nullptr; // optional: without it a handle is closed at once
};

static_assert(offsetof(USBFtdiD2xxApi::ProgramData, vendorId) == 12, "program data head: three 32-bit words first");
static_assert(offsetof(USBFtdiD2xxApi::ProgramData, manufacturer) == 16,
              "program data head: string pointers after the ids");
