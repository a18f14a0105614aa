#pragma once

#include "KAVIProgram.h"

#include <QUndoCommand>

class KAVDocument;

// Adds a program to the document; undo takes it out again.
class KAVAddProgramCommand : public QUndoCommand
{
public:
    KAVAddProgramCommand(KAVDocument &document, const KAVProgramPtr &pProgram);

    void undo() override;
    void redo() override;

private:
    KAVDocument &m_document;
    KAVProgramPtr m_pProgram;
};
