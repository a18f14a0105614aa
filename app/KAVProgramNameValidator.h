#pragma once

#include <QRegularExpressionValidator>

// What may be typed as a program name: 1 to 45 letters, digits, spaces and
// the characters @ # & ( ) [ ] - ?
class KAVProgramNameValidator : public QRegularExpressionValidator
{
    Q_OBJECT

public:
    static const char *const Pattern;
    static constexpr int MaxLength = 45;

    explicit KAVProgramNameValidator(QObject *pParent = nullptr);
};
