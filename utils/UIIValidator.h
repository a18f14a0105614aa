#pragma once

#include <QString>
#include <QVariant>
#include <memory>

// Checks a widget's value; an invalid value comes back with a message and the
// value to put in its place.
class UIIValidator
{
public:
    struct Result
    {
        QString message;
        bool valid = true;
        QVariant replacement;
    };

    virtual ~UIIValidator() = default;
    virtual Result validate(const QVariant &value) const = 0;
};

using UIValidatorPtr = std::shared_ptr<UIIValidator>;
