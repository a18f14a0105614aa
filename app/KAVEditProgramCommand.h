#pragma once

#include "KAVFrequencyEntry.h"
#include "KAVIProgram.h"

#include <QUndoCommand>
#include <QVector>

class KAVDocument;

// A program changed in place by its editor: name, options and entries, or
// name and members. The program object stays the same, so combinations that
// list it follow both ways.
class KAVEditProgramCommand : public QUndoCommand
{
public:
    // What an editor can change.
    struct State
    {
        QString name;
        qint32 options = 0;
        KAVFrequencyEntries entries;     // frequency tables
        QVector<KAVProgramPtr> members; // combinations

        static State of(const KAVIProgram &program);
        bool operator==(const State &other) const;
        bool operator!=(const State &other) const { return !(*this == other); }
    };

    // The program is in the document already, holding after.
    KAVEditProgramCommand(KAVDocument &document, const KAVProgramPtr &pProgram, const State &before,
                          const State &after);

    void undo() override;
    void redo() override;

private:
    void apply(const State &state);

    KAVDocument &m_document;
    KAVProgramPtr m_pProgram;
    State m_before;
    State m_after;
};
