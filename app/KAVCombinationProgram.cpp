/*
 * Implements a program whose entries are its members' entries joined in list order and whose
 * duration is the sum of their durations. Members are stored by name only, so read must be given a
 * map of programs already loaded and resolves each name through it.
 */
#include "KAVCombinationProgram.h"

#include "KAVCombinationProgramDialog.h"
#include "StreamableVersionException.h"
#include "ZoltAssert.h"

#include <QDataStream>

KAVCombinationProgram::KAVCombinationProgram(const QString &name)
    : m_name(name)
{
}

void KAVCombinationProgram::read(QDataStream &stream, const KAVProgramMap &programs)
{
    qint32 version = 0;
    stream >> version;
    if (version != 1)
        throw StreamableVersionException(QStringLiteral("src\\KAVCombinationProgram"), 48, version);

    stream >> m_name;
    m_members.clear();
    qint32 count = 0;
    stream >> count;
    // A non-positive count reads no names, and a failed stream ends the loop early.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString memberName;
        stream >> memberName;
        // A member the map does not hold is skipped.
        const KAVProgramPtr pMember = programs.value(memberName);
        if (stream.status() == QDataStream::Ok && pMember)
            m_members.append(pMember);
    }
}

void KAVCombinationProgram::write(QDataStream &stream) const
{
    // The only format read accepts: version 1, the name, the member count, then one name per
    // member.
    stream << qint32(1) << m_name << qint32(m_members.count());
    for (const KAVProgramPtr &pMember : m_members)
        stream << pMember->getName();
}

KAVFrequencyEntries KAVCombinationProgram::getEntries() const
{
    KAVFrequencyEntries entries;
    for (const KAVProgramPtr &pMember : m_members)
        entries += pMember->getEntries();
    return entries;
}

qint32 KAVCombinationProgram::getDuration() const
{
    qint32 total = 0;
    for (const KAVProgramPtr &pMember : m_members)
        total += pMember->getDuration();
    return total;
}

std::unique_ptr<QDialog> KAVCombinationProgram::createDialog(QWidget *pParent, KAVDocument *pDocument, const KAVProgramPtr &pProgram)
{
    // If the program is not a combination, the cast yields null and no dialog is returned.
    const auto pCombinationProgram = std::dynamic_pointer_cast<KAVCombinationProgram>(pProgram);
    ZOLT_ASSERT_LINE(pCombinationProgram, "src\\KAVCombinationProgram", 101);
    if (!pCombinationProgram)
        return nullptr;
    return std::make_unique<KAVCombinationProgramDialog>(pParent, pDocument, pCombinationProgram, KAVCombinationProgramDialog::ExistingProgram);
}
