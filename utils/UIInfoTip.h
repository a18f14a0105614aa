#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

class UIIUserInput;

// A small icon over the top-left corner of a widget with the text as its
// tool tip. A new tip for a widget replaces the previous one; kind Clear
// only removes it. The tip deletes itself after the timeout (-1: never).
class UIInfoTip
{
public:
    enum Kind { Clear = 0, Error = 1, Info = 2 };

    UIInfoTip(int kind, UIIUserInput *pInput, const QString &text, int timeout);

    // The label shown, or nullptr (kind Clear, or already removed).
    QLabel *getLabel() const { return m_pLabel; }

    static constexpr const char *Property = "InfoTip";

private:
    QPointer<QLabel> m_pLabel;
};
