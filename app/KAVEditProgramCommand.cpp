/*
 * Undoable edit of one program in place: the command keeps two snapshots of what an editor can
 * change, taken with State::of before and after editing, and undo or redo writes one of them back
 * onto the same program object. Writing takes the program out of the document, rewrites it by its
 * kind and adds it back, so the document's name key follows a rename.
 */
#include "KAVEditProgramCommand.h"

#include "KAVCombinationProgram.h"
#include "KAVDocument.h"
#include "KAVSimpleProgram.h"

KAVEditProgramCommand::State KAVEditProgramCommand::State::of(const KAVIProgram &program)
{
    State state;
    state.name = program.getName();
    state.options = program.getOptions();
    // A combination records its members and leaves entries empty; any other program records its
    // entries and leaves members empty, so equality compares only the list that kind uses.
    if (const auto *pCombination = dynamic_cast<const KAVCombinationProgram *>(&program))
        state.members = pCombination->getMembers();
    else
        state.entries = program.getEntries();
    return state;
}

bool KAVEditProgramCommand::State::operator==(const State &other) const
{
    return name == other.name && options == other.options && entries == other.entries && members == other.members;
}

KAVEditProgramCommand::KAVEditProgramCommand(KAVDocument &document, const KAVProgramPtr &pProgram,
                                             const State &before, const State &after)
    : QUndoCommand(QObject::tr("edit \"%1\"").arg(before.name))
    , m_document(document)
    , m_pProgram(pProgram)
    , m_before(before)
    , m_after(after)
{
}

void KAVEditProgramCommand::undo()
{
    apply(m_before);
}

void KAVEditProgramCommand::redo()
{
    apply(m_after);
}

void KAVEditProgramCommand::apply(const State &state)
{
    // the document keys programs by name: out under the old one, in under the new
    m_document.removeProgram(m_pProgram->getName());
    // A program of neither kind is removed and added back unchanged.
    if (auto *pSimple = dynamic_cast<KAVSimpleProgram *>(m_pProgram.get())) {
        pSimple->setName(state.name);
        pSimple->setOptions(state.options);
        pSimple->clearEntries();
        for (const KAVFrequencyEntry &entry : state.entries)
            pSimple->addEntry(entry);
    } else if (auto *pCombination = dynamic_cast<KAVCombinationProgram *>(m_pProgram.get())) {
        pCombination->setName(state.name);
        pCombination->clearMembers();
        for (const KAVProgramPtr &pMember : state.members)
            pCombination->addMember(pMember);
    }
    m_document.addProgram(m_pProgram);
}
