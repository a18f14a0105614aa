/*
 * Undo-stack command holding one shared program: redo inserts it into the document, and undo
 * removes whatever name that program has at the time undo runs.
 */
#include "KAVAddProgramCommand.h"

#include "KAVDocument.h"

KAVAddProgramCommand::KAVAddProgramCommand(KAVDocument &document, const KAVProgramPtr &pProgram)
    : QUndoCommand(QObject::tr("add \"%1\"").arg(pProgram->getName()))
    , m_document(document)
    , m_pProgram(pProgram)
{
}

void KAVAddProgramCommand::undo()
{
    m_document.removeProgram(m_pProgram->getName());
}

void KAVAddProgramCommand::redo()
{
    m_document.addProgram(m_pProgram);
}
