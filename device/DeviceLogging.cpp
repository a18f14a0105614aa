/*
 * Wire-level hex logging; only warnings and above are enabled by default.
 */
#include "DeviceLogging.h"

Q_LOGGING_CATEGORY(lcDeviceWire, "zolt.device.wire", QtWarningMsg)
