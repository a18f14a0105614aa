#pragma once

#include <QObject>
#include <QSet>

class UISignalRelayCall;

// Forwards one input event: slot() emits signal() and then runs the
// registered calls. A relay whose signals are blocked does neither.
class UISignalRelay : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The relay takes the call as its child.
    void addCall(UISignalRelayCall *pCall);
    void removeCall(UISignalRelayCall *pCall);

signals:
    void signal();

public slots:
    void slot();

private:
    QSet<UISignalRelayCall *> m_calls;
};
