#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The FTDI library units are reached through, chosen once at start-up:
//   --ftdi-backend=d2xx|libftdi on the command line, else the environment
//   variable ZOLT_FTDI_BACKEND with the same values, else the platform's own:
//   D2XX on Windows and macOS; on Linux libftdi1 when the program was built
//   with it, D2XX otherwise.
// A backend that cannot start (a missing D2XX library or call, a build without
// libftdi1) is passed over for the next one, with a message for the user.
class USBFtdiBackend
{
public:
    enum Kind { Platform, D2xx, LibFtdi };

    static const char *const Option;              // "ftdi-backend"
    static const char *const EnvironmentVariable; // "ZOLT_FTDI_BACKEND"

    // "d2xx" or "libftdi" in any case; an empty text is Platform.
    static bool parse(const QString &text, Kind &kind);
    // The value a user types for a kind ("d2xx", "libftdi").
    static QString valueName(Kind kind);
    // What the program asks for: the switch among the arguments (either
    // "--ftdi-backend=X" or "--ftdi-backend X"), else the environment. False
    // with errorText when a value is not one of the two.
    static bool requested(const QStringList &arguments, Kind &kind, QString &errorText);
    // The backends tried for a request, in order.
    static QList<Kind> order(Kind requested);

    struct Outcome
    {
        Kind installed = Platform; // Platform when none could start: no units are seen
        QString name;              // e.g. "D2XX (/usr/lib/libftd2xx.so)", as the wire log names it
        // Why the first choice did not start, and what is used instead; empty
        // when the first choice started or was only the platform's guess on a
        // build without libftdi1.
        QString warning;
    };
    // Installs the first backend of order(requested) that starts, as the
    // process-wide FTDI library, and notes it in the wire log.
    static Outcome install(Kind requested);
};
