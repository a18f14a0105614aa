/*
 * A program made of its own list of frequency entries plus option bits, as opposed to a
 * combination of other programs. The setters serve its editing dialog, which clears and re-adds
 * the entries, while read replaces name and entries from a stream.
 */
#pragma once

#include "KAVIProgram.h"

// A program with its own frequency entries and options.
class KAVSimpleProgram : public KAVIProgram
{
public:
    explicit KAVSimpleProgram(const QString &name);
    // Copies the name and the entries; options start at 0.
    KAVSimpleProgram(const KAVSimpleProgram &other);
    KAVSimpleProgram &operator=(const KAVSimpleProgram &) = delete;

    qint32 getKind() const override { return 0; }
    void read(QDataStream &stream, const KAVProgramMap &programs) override;
    void write(QDataStream &stream) const override;
    QString getName() const override { return m_name; }
    KAVFrequencyEntries getEntries() const override { return m_entries; }
    qint32 getDuration() const override;
    bool isCombination() const override { return false; }
    std::unique_ptr<QDialog> createDialog(QWidget *pParent, KAVDocument *pDocument,
                                          const KAVProgramPtr &pProgram) override;
    qint32 getOptions() const override { return m_options; }

    void setName(const QString &name) { m_name = name; }
    void setOptions(qint32 options) { m_options = options; }
    void addEntry(const KAVFrequencyEntry &entry) { m_entries.append(entry); }
    void clearEntries() { m_entries.clear(); }

private:
    QString m_name;
    // Bit flags from KAVIProgram such as OptionBipolar, OptionModulation and OptionDwell; 0 means
    // none is set.
    qint32 m_options = 0;
    KAVFrequencyEntries m_entries;
};
