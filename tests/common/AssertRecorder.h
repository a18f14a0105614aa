#pragma once

#include "ZoltAssert.h"

#include <QList>
#include <QString>

// Records every assertion fired while it lives, instead of logging it.
class AssertRecorder
{
public:
    struct Entry
    {
        QString expression;
        QString source;
        int line;
    };

    AssertRecorder();
    ~AssertRecorder();
    AssertRecorder(const AssertRecorder &) = delete;
    AssertRecorder &operator=(const AssertRecorder &) = delete;

    int count() const { return m_entries.count(); }
    const QList<Entry> &entries() const { return m_entries; }
    Entry last() const { return m_entries.isEmpty() ? Entry{{}, {}, 0} : m_entries.last(); }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
    zolt::AssertionHandler m_previous;
};
