#pragma once

#include "Properties"
#include "UIIBinding.h"
#include "UIIUserInput.h"

#include <QObject>

// Binds one bindable widget to one property of a property set: the user's
// commits go into the set, and changes of the property come back into the
// widget. The busy flag keeps a commit from being echoed back while the set
// tells its observers.
template <class Traits>
class UIPropertyBinding : public QObject, public UIIBinding, public Properties<Traits>::IChangeObserver
{
public:
    using PropertySet = Properties<Traits>;

    UIPropertyBinding(PropertySet *pProperties, qint32 id)
        : m_pProperties(pProperties)
        , m_id(id)
    {
        if (m_pProperties)
            m_pProperties->addObserver(this);
    }

    ~UIPropertyBinding() override
    {
        if (m_pProperties)
            m_pProperties->removeObserver(this);
    }

    void load() override
    {
        if (m_pProperties && m_pWidget)
            m_pWidget->setValue(m_pProperties->getValue(m_id));
    }

    void commit() override
    {
        if (m_busy || !m_pWidget)
            return;
        m_busy = true;
        if (m_pProperties)
            m_pProperties->setValue(m_id, m_pWidget->value());
        // The set may have replaced or refused the value: show what it holds.
        if (m_pProperties && m_pProperties->getValue(m_id) != m_pWidget->value())
            m_pWidget->setValue(m_pProperties->getValue(m_id));
        m_busy = false;
    }

    void setParent(QObject *pParent) override { QObject::setParent(pParent); }
    void setWidget(UIIUserInput *pWidget) override { m_pWidget = pWidget; }

    void focusLost() override
    {
        if (!m_pProperties)
            return;
        const bool wasBusy = m_busy;
        m_busy = true;
        m_pProperties->getHints();
        m_busy = wasBusy;
    }

    void propertyChanged(qint32 id, const QVariant &) override
    {
        if (!m_busy && id == m_id && m_pProperties)
            load();
    }

    void propertyRefused(qint32 id, const QString &message) override
    {
        if (id != m_id || !m_pProperties)
            return;
        load();
        if (m_pWidget)
            m_pWidget->showError(message);
    }

    void propertiesDetached(PropertySet *) override { m_pProperties = nullptr; }

    PropertySet *getProperties() const { return m_pProperties; }
    qint32 getId() const { return m_id; }
    bool isBusy() const { return m_busy; }

private:
    PropertySet *m_pProperties;
    UIIUserInput *m_pWidget = nullptr;
    qint32 m_id;
    bool m_busy = false;
};
