#include "KAVCombinationProgram.h"

#include "StreamableVersionException.h"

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
