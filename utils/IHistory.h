#pragma once

#include <QString>
#include <QStringList>

// Remembered texts per key, most recent first. Served to history line edits
// (UIHistoryLineEdit::IHistory names this interface); kept apart from the
// widget so that models can implement it without widget code.
class IHistory
{
public:
    virtual ~IHistory() = default;
    virtual QStringList getHistory(const QString &key) const = 0;
    virtual void addToHistory(const QString &key, const QString &text) = 0;
    virtual void setHistoryFlag(const QString &key, bool flag) = 0;
    virtual bool getHistoryFlag(const QString &key) const = 0;
};
