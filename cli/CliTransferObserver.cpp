/*
 * Keeps the current maximum, value and label, and redraws through show() on every change.
 * beginProgress resets what was shown, and endProgress wipes a terminal bar. A failure is printed
 * and also kept for the caller to read after the transfer. The destructor calls endProgress, so no
 * bar is left on screen.
 */
#include "CliTransferObserver.h"

#include "KAVTableFit.h"

#include "CliConsole.h"

#include <QCoreApplication>
#include <QRegularExpression>

CliTransferObserver::CliTransferObserver(CliConsole &console)
    : m_console(console)
{
}

CliTransferObserver::~CliTransferObserver()
{
    endProgress();
}

// The flag is ignored, because show() draws the first state at once.
void CliTransferObserver::beginProgress(int maximum, const QString &label, bool)
{
    // A progress that is still open is closed first, which wipes its bar.
    endProgress();
    m_open = true;
    m_maximum = maximum;
    m_value = 0;
    m_label = label;
    m_shownBar.clear();
    m_shownStep.clear();
    m_shownTenth = -1;
    show();
}

void CliTransferObserver::setProgressLabel(const QString &label)
{
    m_label = label;
    show();
}

void CliTransferObserver::setProgressValue(int value)
{
    m_value = value;
    show();
}

void CliTransferObserver::processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CliTransferObserver::endProgress()
{
    if (!m_open)
        return;
    m_open = false;
    if (!m_shownBar.isEmpty()) {
        // the bar goes; the result line takes its place
        m_console.out() << '\r' << QString(m_shownBar.size(), QLatin1Char(' ')) << '\r';
        m_console.out().flush();
    }
    m_shownBar.clear();
}

void CliTransferObserver::critical(const QString &title, const QString &text)
{
    endProgress();
    // The kept copy joins lines with spaces: "Config error: a\nb" is kept as "Config error: a b",
    // while the printed text keeps the line break.
    m_failure = QStringLiteral("%1: %2").arg(title, text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_console.printError(QStringLiteral("%1: %2").arg(title, text));
}

bool CliTransferObserver::confirmUpload(const QString &model, const KAVTableFit &fit)
{
    endProgress();
    // Without --skip-unfit, any unfit program stops the upload with a config error. Otherwise a
    // warning with fit.describe is printed, each unfit name is listed, and true is returned.
    if (!fit.getUnfit().isEmpty() && !m_skipUnfit) {
        critical(QStringLiteral("Config error"),
                 fit.describe(model) + QStringLiteral("\nUse --skip-unfit to upload the others."));
        return false;
    }
    m_console.printError(QStringLiteral("Warning: ") + fit.describe(model));
    for (const QString &name : fit.getUnfitNames())
        m_console.print(QStringLiteral("skipped: %1").arg(name));
    return true;
}

int CliTransferObserver::percent() const
{
    if (m_maximum <= 0)
        return 0;
    // The 64-bit product keeps large values from overflowing. For example, 450 of 1200 gives 37,
    // and any result outside 0..100 is clamped.
    return qBound(0, int(qint64(m_value) * 100 / m_maximum), 100);
}

void CliTransferObserver::show()
{
    if (!m_open)
        return;
    const int done = percent();
    if (m_console.isTerminal()) {
        // Example: 37% fills 37*30/100 = 11 of the 30 cells.
        const int filled = done * BarWidth / 100;
        const QString bar = QStringLiteral("[%1%2] %3% %4")
                                .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
                                .arg(done, 3)
                                .arg(m_label);
        // Unchanged text is not redrawn, so repeated values within the same percent write nothing.
        if (bar == m_shownBar)
            return;
        // the padding wipes what a longer line left behind
        m_console.out() << '\r' << bar.leftJustified(m_shownBar.size());
        m_console.out().flush();
        m_shownBar = bar;
        return;
    }
    // a new kind of step ("Programming page 7" is the same step as page 6) or a new tenth
    static const QRegularExpression number(QStringLiteral("\\d+"));
    const QString step = QString(m_label).remove(number);
    // done/10 groups percents into tenths: 19 maps to 1 and 20 maps to 2, so reaching 20% prints a
    // line. An empty label prints nothing.
    if (m_label.isEmpty() || (step == m_shownStep && done / 10 == m_shownTenth))
        return;
    m_shownStep = step;
    m_shownTenth = done / 10;
    m_console.print(QStringLiteral("%1% %2").arg(done, 3).arg(m_label));
}
