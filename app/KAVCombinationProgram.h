/*
 * Declares the combination program: a name plus a list of shared member programs. Entries and
 * duration are computed from the members on each call, so a change to a member shows in every
 * combination that lists it.
 */
#pragma once

#include "KAVIProgram.h"

// A program made of other programs; it presents their entries in member order.
class KAVCombinationProgram : public KAVIProgram
{
public:
    explicit KAVCombinationProgram(const QString &name);
    // Copies the name and shares the members.
    KAVCombinationProgram(const KAVCombinationProgram &other) = default;
    KAVCombinationProgram &operator=(const KAVCombinationProgram &) = delete;

    qint32 getKind() const override { return 1; }
    void read(QDataStream &stream, const KAVProgramMap &programs) override;
    void write(QDataStream &stream) const override;
    QString getName() const override { return m_name; }
    KAVFrequencyEntries getEntries() const override;
    qint32 getDuration() const override;
    bool isCombination() const override { return true; }
    std::unique_ptr<QDialog> createDialog(QWidget *pParent, KAVDocument *pDocument,
                                          const KAVProgramPtr &pProgram) override;
    // A combination carries no option flags of its own.
    qint32 getOptions() const override { return 0; }

    void setName(const QString &name) { m_name = name; }
    void addMember(const KAVProgramPtr &pProgram) { m_members.append(pProgram); }
    void clearMembers() { m_members.clear(); }
    // Returns a copy, so a caller can keep it as a backup while the members are cleared and
    // refilled.
    QVector<KAVProgramPtr> getMembers() const { return m_members; }

private:
    QString m_name;
    QVector<KAVProgramPtr> m_members;
};
