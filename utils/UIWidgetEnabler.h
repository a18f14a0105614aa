#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

class QWidget;
class UIIUserInput;

// Enables or disables a target input and a plain widget from the value of a
// watched input, checked on every change of that value:
//   WhenChanged  - enabled while the value differs from the one seen last time;
//   WhenEqual    - enabled while the value equals the reference;
//   UnlessEqual  - disabled while the value equals the reference.
class UIWidgetEnabler : public QObject
{
    Q_OBJECT

public:
    enum Mode { WhenChanged = 1, WhenEqual = 2, UnlessEqual = 3 };

    // Either target may be null. The enabler becomes a child of the watched
    // widget and applies its rule once at once.
    UIWidgetEnabler(UIIUserInput *pWatched, int mode, const QVariant &reference,
                    UIIUserInput *pTarget, QWidget *pTargetWidget);

public slots:
    void checkValue();
    // Takes the current value as seen, without enabling or disabling anything.
    void resetValue();

private:
    UIIUserInput *m_pWatched;
    int m_mode;
    QVariant m_reference;
    QVariant m_seen;
    UIIUserInput *m_pTarget;
    QPointer<QObject> m_targetGuard;
    QPointer<QWidget> m_pTargetWidget;
};
