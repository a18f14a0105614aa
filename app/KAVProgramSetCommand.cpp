/*
 * An undo step that swaps the document's whole program set between the map it replaced and the map
 * the document holds when the step is made, so it must be built after the change.
 */
#include "KAVProgramSetCommand.h"

#include "KAVDocument.h"

KAVProgramSetCommand::KAVProgramSetCommand(KAVDocument &document, const KAVProgramMap &before, const QString &text)
    : QUndoCommand(text)
    , m_document(document)
    , m_before(before)
    , m_after(document.getPrograms())
{
}

void KAVProgramSetCommand::undo()
{
    m_document.setPrograms(m_before);
}

void KAVProgramSetCommand::redo()
{
    m_document.setPrograms(m_after);
}
