#pragma once

#include "KAVIProgram.h"

#include <QUndoCommand>

class KAVDocument;

// A change of the whole program set: clearing the table, loading the
// built-in list, importing or merging a file, downloading from a unit. The
// programs themselves are shared, never changed by these, so holding both
// sets is enough to go back and forth.
class KAVProgramSetCommand : public QUndoCommand
{
public:
    // The document holds the new set already; before is the set it replaced.
    KAVProgramSetCommand(KAVDocument &document, const KAVProgramMap &before, const QString &text);

    void undo() override;
    void redo() override;

private:
    KAVDocument &m_document;
    KAVProgramMap m_before;
    KAVProgramMap m_after;
};
