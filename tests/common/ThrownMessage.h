#pragma once

#include "DeviceResult.h"

#include <QString>

// Expects a DeviceResult thrown by the call and returns its text.
template <typename F>
QString thrownMessage(F call)
{
    try {
        call();
    } catch (const DeviceResult &result) {
        return result.message();
    }
    return QStringLiteral("<nothing thrown>");
}
