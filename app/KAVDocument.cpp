#include "KAVDocument.h"

#include "KAVSimpleProgram.h"
#include "ZoltAssert.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <cmath>

const char *const KAVDocument::BuiltinsPath = ":programs.txt";

namespace {

void appendError(QString &errorText, const char *message, int line)
{
    // At most ten messages: one line break ends each.
    if (errorText.count(QLatin1Char('\n')) < KAVDocument::MaxErrorMessages)
        errorText += QString::fromLatin1(message).arg(line);
}

qint32 optionsFromText(const QString &text)
{
    const QString lower = text.toLower();
    qint32 options = 0;
    if (lower.contains(QLatin1Char('b')))
        options |= KAVIProgram::OptionBipolar;
    if (lower.contains(QLatin1Char('m')))
        options |= KAVIProgram::OptionModulation;
    if (lower.contains(QLatin1Char('d')))
        options |= KAVIProgram::OptionDwell;
    return options;
}

QString optionsToText(qint32 options)
{
    QString text;
    if (options & KAVIProgram::OptionBipolar)
        text += QLatin1Char('B');
    if (options & KAVIProgram::OptionModulation)
        text += QLatin1Char('M');
    if (options & KAVIProgram::OptionDwell)
        text += QLatin1Char('D');
    return text;
}

QString decodeText(const QByteArray &bytes)
{
    // A byte-order mark names the encoding (UTF-16 is what editors save as
    // "Unicode"); without one the text is UTF-8. It ends at the first NUL.
    QTextCodec *pCodec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("UTF-8"));
    QString text = pCodec->toUnicode(bytes); // without the byte-order mark
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// The shortest text that reads back to exactly this frequency. The classic
// 6-digit form is kept wherever it is exact (727.5, 1.5e+06), so files
// written before look the same.
QString frequencyText(double frequency)
{
    QString text;
    QTextStream(&text) << frequency;
    if (text.toDouble() == frequency)
        return text;
    return QString::number(frequency, 'g', QLocale::FloatingPointShortest);
}

} // namespace

KAVDocument::KAVDocument()
    : m_styling_I(m_settings, QStringLiteral("KAV-I"), QLatin1String(KAVSettings::KAV_I_StyleHistory))
    , m_styling_III(m_settings, QStringLiteral("KAV-III"), QLatin1String(KAVSettings::KAV_III_StyleHistory))
{
}

KAVDocument::~KAVDocument() = default;

void KAVDocument::addProgram(const KAVProgramPtr &pProgram)
{
    ZOLT_ASSERT_LINE(!m_programs.contains(pProgram->getName()), "src\\KAVDocument", 253);
    m_programs.insert(pProgram->getName(), pProgram);
}

KAVProgramPtr KAVDocument::getProgram(const QString &name) const
{
    ZOLT_ASSERT_LINE(m_programs.contains(name), "src\\KAVDocument", 236);
    return m_programs.value(name);
}

void KAVDocument::removeProgram(const QString &name)
{
    ZOLT_ASSERT_LINE(m_programs.contains(name), "src\\KAVDocument", 247);
    m_programs.remove(name);
}

void KAVDocument::mergePrograms(const KAVDocument &other)
{
    for (auto it = other.m_programs.constBegin(); it != other.m_programs.constEnd(); ++it)
        m_programs.insert(it.key(), it.value());
}

bool KAVDocument::readFile(const QString &fileName, QString &errorText)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        errorText = QStringLiteral("Unable to open \"%1\".").arg(fileName);
        return false;
    }
    int stored = 0;
    const bool ok = parse(decodeText(file.readAll()), errorText, stored);
    if (stored > 0 || !ok)
        return ok;
    // An empty file, or one of another kind (comma or space separated), must
    // not load as an empty table.
    errorText += QStringLiteral("\"%1\" holds no programs in the frequency-table format.\n").arg(fileName);
    return false;
}

bool KAVDocument::readBuiltins(QString &errorText)
{
    return readFile(QLatin1String(BuiltinsPath), errorText);
}

bool KAVDocument::loadFile(const QString &fileName, bool replace, QString &errorText)
{
    KAVDocument loaded;
    if (!loaded.readFile(fileName, errorText))
        return false;
    if (replace)
        clearPrograms();
    mergePrograms(loaded);
    return true;
}

bool KAVDocument::loadBuiltins(QString &errorText)
{
    return loadFile(QLatin1String(BuiltinsPath), true, errorText);
}

bool KAVDocument::parseText(const QString &text, QString &errorText)
{
    int stored = 0;
    return parse(text, errorText, stored);
}

bool KAVDocument::parse(const QString &text, QString &errorText, int &stored)
{
    bool ok = true;
    // Every physical line counts, as a text editor numbers them, also an
    // empty one or one of nothing but TABs or a CR.
    int line = 0;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef &lineText : lines) {
        ++line;
        // Runs of TABs count as one and a leading TAB is dropped.
        const QVector<QStringRef> fields = lineText.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue; // nothing but TABs: no name field

        QString name = fields.first().toString();
        name.remove(QLatin1Char(';'));
        qint32 options = 0;
        if (name.contains(QLatin1String("::"))) {
            const QStringList parts = name.split(QLatin1String("::"));
            name = parts.at(0);
            options = optionsFromText(parts.at(1));
        }
        name = name.trimmed().left(MaxNameLength);

        auto pProgram = std::make_shared<KAVSimpleProgram>(name);
        pProgram->setOptions(options);
        for (int i = 1; i < fields.count(); ++i) {
            const QStringRef field = fields.at(i).trimmed();
            if (field.isEmpty())
                continue;
            const int colon = field.indexOf(QLatin1Char(':'));
            const QStringRef frequencyText = colon >= 0 ? field.left(colon) : field;
            bool durationOk = true;
            const qint32 duration = colon >= 0 ? field.mid(colon + 1).toInt(&durationOk, 10) : DefaultDuration;
            bool frequencyOk = false;
            double frequency = frequencyText.toDouble(&frequencyOk);
            // "inf" and "nan" convert too, but no unit can play them.
            frequencyOk = frequencyOk && std::isfinite(frequency);
            if (!durationOk) {
                appendError(errorText, "Invalid duration entry [line %1].\n", line);
                ok = false;
                continue;
            }
            if (!frequencyOk) {
                appendError(errorText, "Invalid frequency entry [line %1].\n", line);
                ok = false;
                continue;
            }
            if (frequency == 0.0)
                continue;
            frequency = std::fabs(frequency);
            if (frequency < 0.05)
                continue;
            pProgram->addEntry({frequency, duration});
        }
        // A later line of the same name wins; a program without entries is dropped.
        if (!pProgram->getEntries().isEmpty()) {
            m_programs.insert(name, pProgram);
            ++stored;
        }
    }
    return ok;
}

QString KAVDocument::toText() const
{
    QString text;
    QTextStream stream(&text);
    bool first = true;
    for (auto it = m_programs.constBegin(); it != m_programs.constEnd(); ++it) {
        const KAVIProgram &program = *it.value();
        if (!first)
            stream << '\n';
        first = false;
        stream << program.getName();
        const QString options = optionsToText(program.getOptions());
        if (!options.isEmpty())
            stream << "::" << options;
        const KAVFrequencyEntries entries = program.getEntries();
        for (const KAVFrequencyEntry &entry : entries)
            stream << '\t' << frequencyText(entry.frequency) << ':' << entry.duration;
    }
    stream.flush();
    return text;
}

bool KAVDocument::writeFile(const QString &fileName, QString &errorText) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        errorText = QStringLiteral("Unable to open \"%1\".").arg(fileName);
        return false;
    }
    // UTF-8 whatever the platform's encoding, so that readFile gets the names back.
    const QByteArray bytes = toText().toUtf8();
    // commit() misses an error of its final flush, so flush first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        errorText = QStringLiteral("Unable to write \"%1\".").arg(fileName);
        return false;
    }
    return true;
}
