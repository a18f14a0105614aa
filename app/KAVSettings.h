#pragma once

#include "IHistory.h"

#include <QStringList>

// The program's persisted settings: the recently used style folders of the
// two device families, most recent first.
class KAVSettings : public IHistory
{
public:
    static const char *const KAV_I_StyleHistory;
    static const char *const KAV_III_StyleHistory;
    static constexpr int MaxHistory = 20;

    KAVSettings(); // reads both histories once

    QStringList getHistory(const QString &key) const override;
    void addToHistory(const QString &key, const QString &text) override;
    void setHistoryFlag(const QString &key, bool flag) override;
    bool getHistoryFlag(const QString &key) const override;

private:
    QStringList *historyFor(const QString &key);
    void save() const;

    QStringList m_styleHistory_I;
    QStringList m_styleHistory_III;
};
