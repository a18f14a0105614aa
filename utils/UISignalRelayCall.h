#pragma once

#include <QObject>

// Something a relay runs after emitting its signal.
class UISignalRelayCall : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void call() = 0;
};
