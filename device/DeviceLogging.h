#pragma once

#include <QLoggingCategory>

// Every byte a socket moves, in hex. Off by default; switch it on with
// QT_LOGGING_RULES="zolt.device.wire.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDeviceWire)
