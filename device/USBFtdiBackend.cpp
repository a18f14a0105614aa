/*
 * Chooses and installs the process-wide FTDI library. requested reads the wish from the command
 * line or the environment, and order turns it into two backends to try. install starts them in
 * that order through start and makes the first that succeeds current. When none starts it clears
 * the current library, and either way it records the choice in the wire log. When install falls
 * back, it builds a user warning from the first backend's failure.
 */
#include "USBFtdiBackend.h"

#include "DeviceWireLog.h"
#include "USBFtdiD2xxLibrary.h"
#include "USBFtdiLibFtdiApi.h"
#include "USBFtdiLibFtdiLibrary.h"
#include "USBFtdiLibrary.h"

#include <QLoggingCategory>

namespace {

// Only warnings and above are shown unless the category is enabled, so install's debug notes are
// hidden by default.
Q_LOGGING_CATEGORY(lcBackend, "zolt.device.ftdi", QtWarningMsg)

bool builtWithLibFtdi()
{
    // The build counts as having libftdi1 when a system API object is available.
    return USBFtdiLibFtdiApi::system() != nullptr;
}

QString displayName(USBFtdiBackend::Kind kind)
{
    // Any kind other than D2xx, Platform included, gets the libftdi1 name; install passes only a
    // started backend here.
    return kind == USBFtdiBackend::D2xx ? QStringLiteral("the FTDI D2XX driver library") : QStringLiteral("libftdi1");
}

// Starts one backend; false with the reason in words for the user.
bool start(USBFtdiBackend::Kind kind, QString &name, QString &reason)
{
    if (kind == USBFtdiBackend::D2xx) {
        const auto pLibrary = USBFtdiD2xxLibrary::load(USBFtdiD2xxLibrary::systemLibraryName(), reason);
        if (!pLibrary)
            return false;
        // The name carries the loaded file, so the wire log shows which D2XX library was picked.
        name = QStringLiteral("D2XX (%1)").arg(pLibrary->fileName());
        USBFtdiLibrary::setCurrent(pLibrary, name);
        return true;
    }
    const auto pApi = USBFtdiLibFtdiApi::system();
    if (!pApi) {
        reason = QStringLiteral("This program was built without libftdi1.");
        return false;
    }
    name = QStringLiteral("libftdi1");
    USBFtdiLibrary::setCurrent(std::make_shared<USBFtdiLibFtdiLibrary>(pApi), name);
    return true;
}

} // namespace

const char *const USBFtdiBackend::Option = "ftdi-backend";
const char *const USBFtdiBackend::EnvironmentVariable = "ZOLT_FTDI_BACKEND";

bool USBFtdiBackend::parse(const QString &text, Kind &kind)
{
    // Whitespace and case are ignored: " D2XX " parses as D2xx, and an empty text as Platform.
    const QString value = text.trimmed().toLower();
    if (value.isEmpty())
        kind = Platform;
    else if (value == QLatin1String("d2xx"))
        kind = D2xx;
    else if (value == QLatin1String("libftdi"))
        kind = LibFtdi;
    else
        return false;
    return true;
}

QString USBFtdiBackend::valueName(Kind kind)
{
    switch (kind) {
    case D2xx: return QStringLiteral("d2xx");
    case LibFtdi: return QStringLiteral("libftdi");
    case Platform: break;
    }
    // Platform has no value a user types, so it yields an empty text.
    return QString();
}

bool USBFtdiBackend::requested(const QStringList &arguments, Kind &kind, QString &errorText)
{
    const QString option = QStringLiteral("--") + QLatin1String(Option);
    QString value;
    bool given = false;
    // Scanning stops at "--", and a later switch overrides an earlier one.
    for (int i = 0; i < arguments.count(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(option + QLatin1Char('='))) {
            value = argument.mid(option.size() + 1);
            given = true;
        } else if (argument == option) {
            // The separate form takes the next argument whatever it is, even another option. With
            // no argument left, the value is empty and is rejected below.
            value = i + 1 < arguments.count() ? arguments.at(i + 1) : QString();
            given = true;
            ++i;
        }
    }
    if (given) {
        // An explicit empty value is an error here, although parse alone would take it as
        // Platform.
        if (!value.trimmed().isEmpty() && parse(value, kind))
            return true;
        errorText = QStringLiteral("Unknown FTDI backend \"%1\" for %2: use d2xx or libftdi.").arg(value, option);
        return false;
    }
    // Without the switch, an unset or empty variable parses as Platform, so only a non-empty
    // unknown value fails.
    const QString environment = qEnvironmentVariable(EnvironmentVariable);
    if (parse(environment, kind))
        return true;
    errorText = QStringLiteral("Unknown FTDI backend \"%1\" in %2: use d2xx or libftdi.")
                    .arg(environment, QLatin1String(EnvironmentVariable));
    return false;
}

QList<USBFtdiBackend::Kind> USBFtdiBackend::order(Kind requested)
{
    if (requested == Platform) {
#if defined(Q_OS_LINUX)
        requested = builtWithLibFtdi() ? LibFtdi : D2xx;
#else
        requested = D2xx; // the driver units come with
#endif
    }
    // The other backend always follows as the fallback. For example, Platform on Windows gives
    // D2xx, then LibFtdi.
    return requested == D2xx ? QList<Kind>{D2xx, LibFtdi} : QList<Kind>{LibFtdi, D2xx};
}

USBFtdiBackend::Outcome USBFtdiBackend::install(Kind requested)
{
    Outcome outcome;
    const QList<Kind> kinds = order(requested);
    QString firstReason;
    // Only the first failure's reason is kept for the warning; the second reason goes only to the
    // debug log.
    for (int i = 0; i < kinds.count(); ++i) {
        QString name;
        QString reason;
        if (start(kinds.at(i), name, reason)) {
            outcome.installed = kinds.at(i);
            outcome.name = name;
            break;
        }
        qCDebug(lcBackend).noquote() << "FTDI backend" << valueName(kinds.at(i)) << "not started:" << reason;
        if (i == 0)
            firstReason = reason;
    }
    // When neither backend starts, the current library is cleared, so no earlier library stays
    // current.
    if (outcome.installed == Platform)
        USBFtdiLibrary::setCurrent(nullptr);

    // a Linux build without libftdi1 only tries whether a D2XX library is there
    bool silent = false;
#if defined(Q_OS_LINUX)
    silent = requested == Platform && !builtWithLibFtdi();
#endif
    // Warns whenever the installed backend is not the first choice. If D2xx fails and LibFtdi
    // starts, the D2XX reason is followed by a sentence naming libftdi1. If both fail, the reason
    // is followed by "No units can be reached."
    if (outcome.installed != kinds.first() && !silent) {
        outcome.warning = firstReason + QLatin1Char(' ')
                          + (outcome.installed == Platform
                                 ? QStringLiteral("No units can be reached.")
                                 : QStringLiteral("Units are reached through %1 instead.").arg(displayName(outcome.installed)));
    }
    DeviceWireLog::append(outcome.installed == Platform ? QStringLiteral("FTDI backend: none")
                                                        : QStringLiteral("FTDI backend: ") + outcome.name);
    return outcome;
}
