#pragma once

#include "KAVIProgram.h"
#include "KAVSettings.h"
#include "KAVStyling.h"
#include "Properties"

#include <QStringList>

// The document defines no properties of its own.
struct KAVDocumentTraits
{
};

// The program's one model object: the programs keyed by name, the settings
// and the screen style of each device family.
//
// Frequency-table text files hold one program per line:
//   name[::options] TAB frequency[:duration] TAB frequency[:duration] ...
// options are any of the letters B (bipolar), M (5 Hz modulation) and
// D (dwell); a duration left out means 180 s.
class KAVDocument : public Properties<KAVDocumentTraits>, public KAVDocumentTraits
{
public:
    static const char *const BuiltinsPath; // ":programs.txt"
    static constexpr int DefaultDuration = 180;
    static constexpr int MaxNameLength = 50;
    static constexpr int MaxErrorMessages = 10;

    KAVDocument();
    ~KAVDocument() override;
    KAVDocument(const KAVDocument &) = delete;
    KAVDocument &operator=(const KAVDocument &) = delete;

    void addProgram(const KAVProgramPtr &pProgram);
    KAVProgramPtr getProgram(const QString &name) const;
    void removeProgram(const QString &name);
    bool containsProgram(const QString &name) const { return m_programs.contains(name); }
    int getProgramCount() const { return m_programs.count(); }
    QStringList getProgramNames() const { return m_programs.keys(); }
    const KAVProgramMap &getPrograms() const { return m_programs; }
    void clearPrograms() { m_programs.clear(); }
    // The whole set at once, as an undo puts it back.
    void setPrograms(const KAVProgramMap &programs) { m_programs = programs; }
    // Stores every program of other under its name, replacing same names;
    // the programs are shared, not copied.
    void mergePrograms(const KAVDocument &other);

    KAVSettings &getSettings() { return m_settings; }
    KAVStyling &getStyling_I() { return m_styling_I; }
    KAVStyling &getStyling_III() { return m_styling_III; }

    // errorText is in-out: the parser appends its messages (at most ten),
    // an open or write failure replaces it. Files are UTF-8 unless a
    // byte-order mark says UTF-16; a file that yields no program is refused.
    // Line numbers in messages are those a text editor shows.
    bool readFile(const QString &fileName, QString &errorText);
    bool parseText(const QString &text, QString &errorText);
    bool writeFile(const QString &fileName, QString &errorText) const;
    // Reads the built-in list of treatments into this document.
    bool readBuiltins(QString &errorText);

    // Loading for the user: the file (or the built-in list) is read into a
    // fresh document first, so a failed load leaves this one as it was. With
    // replace the present programs go; without, same names are replaced.
    bool loadFile(const QString &fileName, bool replace, QString &errorText);
    bool loadBuiltins(QString &errorText);

    // The text writeFile writes: one line per program, separated by LF.
    QString toText() const;

private:
    // parseText, also counting the programs stored
    bool parse(const QString &text, QString &errorText, int &stored);

    KAVProgramMap m_programs;
    KAVSettings m_settings;
    KAVStyling m_styling_I;
    KAVStyling m_styling_III;
};
