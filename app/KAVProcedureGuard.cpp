/*
 * Counts live guards in one file-level counter. While each guard exists it filters every event of
 * the application, dropping user input and close requests and passing everything else on.
 */
#include "KAVProcedureGuard.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
int activeGuards = 0; // GUI thread only
} // namespace

KAVProcedureGuard::KAVProcedureGuard()
{
    ++activeGuards;
    // Without an application object the guard only counts and blocks nothing.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

KAVProcedureGuard::~KAVProcedureGuard()
{
    --activeGuards;
}

bool KAVProcedureGuard::isActive()
{
    return activeGuards > 0;
}

bool KAVProcedureGuard::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    switch (pEvent->type()) {
    case QEvent::Close:
        // Swallowing alone is not enough: a close request checks whether its event stayed
        // accepted, and events start out accepted.
        pEvent->ignore(); // the window stays open
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        break;
    }
    return QObject::eventFilter(pWatched, pEvent);
}
