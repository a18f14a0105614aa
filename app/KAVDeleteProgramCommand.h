#pragma once

#include "KAVIProgram.h"

#include <QUndoCommand>

class KAVDocument;

// Removes a program from the document; undo puts the same program back, so
// combinations that list it find it again.
class KAVDeleteProgramCommand : public QUndoCommand
{
public:
    KAVDeleteProgramCommand(KAVDocument &document, const QString &name);

    void undo() override;
    void redo() override;

private:
    KAVDocument &m_document;
    KAVProgramPtr m_pProgram;
};
