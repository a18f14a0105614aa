#pragma once

#include <QObject>

// Keeps the user's input away from the whole program while a device
// procedure runs: the procedure processes events between its steps so its
// progress stays painted, and nothing typed or clicked meanwhile may start a
// second procedure, disconnect the unit or close a window. Mouse, key, wheel,
// shortcut, drop and close events are swallowed; painting and timers go on.
// Guards nest; the outermost one lifts the block.
class KAVProcedureGuard : public QObject
{
    Q_OBJECT

public:
    KAVProcedureGuard();
    ~KAVProcedureGuard() override;
    KAVProcedureGuard(const KAVProcedureGuard &) = delete;
    KAVProcedureGuard &operator=(const KAVProcedureGuard &) = delete;

    // Whether a procedure is running now (the main window refuses to close).
    static bool isActive();

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
};
