#pragma once

#include "UISignalRelayCall.h"

#include <QPointer>
#include <type_traits>

// Calls a member function of an object. When the object is a QObject the call
// is guarded and does nothing once the object is gone.
template <class T>
class UISignalRelayMethodCall : public UISignalRelayCall
{
public:
    using Method = void (T::*)();

    UISignalRelayMethodCall(T *pObject, Method method, QObject *pParent = nullptr)
        : UISignalRelayCall(pParent)
        , m_pObject(pObject)
        , m_method(method)
    {
        if constexpr (std::is_polymorphic_v<T>)
            m_guard = dynamic_cast<QObject *>(pObject);
        m_guarded = !m_guard.isNull();
    }

    void call() override
    {
        if (!m_pObject || (m_guarded && !m_guard))
            return;
        (m_pObject->*m_method)();
    }

private:
    T *m_pObject;
    Method m_method;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};
