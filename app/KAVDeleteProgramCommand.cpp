/*
 * Undo-stack command that deletes a program by name. It keeps the program object looked up at
 * construction, so the name must exist then, and undo puts back that same shared object.
 */
#include "KAVDeleteProgramCommand.h"

#include "KAVDocument.h"

KAVDeleteProgramCommand::KAVDeleteProgramCommand(KAVDocument &document, const QString &name)
    : QUndoCommand(QObject::tr("delete \"%1\"").arg(name))
    , m_document(document)
    , m_pProgram(document.getProgram(name))
{
}

void KAVDeleteProgramCommand::undo()
{
    m_document.addProgram(m_pProgram);
}

void KAVDeleteProgramCommand::redo()
{
    m_document.removeProgram(m_pProgram->getName());
}
