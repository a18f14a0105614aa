#pragma once

#include "KAVFrequencyEntry.h"

#include <QMap>
#include <QString>
#include <QVector>
#include <memory>

class QDataStream;
class QDialog;
class QWidget;
class KAVDocument;
class KAVIProgram;

using KAVProgramPtr = std::shared_ptr<KAVIProgram>;
// Programs by name, ordered by the names' UTF-16 code units.
using KAVProgramMap = QMap<QString, KAVProgramPtr>;
using KAVFrequencyEntries = QVector<KAVFrequencyEntry>;

// A treatment program: a named list of frequency entries with output options.
class KAVIProgram
{
public:
    enum Option {
        OptionBipolar = 1,
        OptionModulation = 2, // 5 Hz modulation
        OptionDwell = 4       // +/-1 %
    };

    virtual ~KAVIProgram() = default;

    virtual qint32 getKind() const = 0; // 0 simple, 1 combination
    virtual void read(QDataStream &stream, const KAVProgramMap &programs) = 0;
    virtual void write(QDataStream &stream) const = 0;
    virtual QString getName() const = 0;
    virtual KAVFrequencyEntries getEntries() const = 0;
    virtual qint32 getDuration() const = 0;
    virtual bool isCombination() const = 0;
    // A new modal editor for this program; pProgram must hold this program.
    // The dialog edits the program in place; the caller runs and deletes it.
    virtual std::unique_ptr<QDialog> createDialog(QWidget *pParent, KAVDocument *pDocument,
                                                  const KAVProgramPtr &pProgram) = 0;
    virtual qint32 getOptions() const = 0;
};
