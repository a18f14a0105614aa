#include "KAVProgramNameValidator.h"

// The hyphen is escaped: unescaped between "]" and "?" it would make a
// reversed range, which leaves the whole expression invalid.
const char *const KAVProgramNameValidator::Pattern = "[A-Za-z\\d @#&\\(\\)\\[\\]\\-?]{1,45}";

KAVProgramNameValidator::KAVProgramNameValidator(QObject *pParent)
    : QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(Pattern)), pParent)
{
}
