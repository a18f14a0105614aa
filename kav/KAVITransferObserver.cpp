/*
 * By default, goes on only when no program would be left out.
 */
#include "KAVITransferObserver.h"

#include "KAVTableFit.h"

bool KAVITransferObserver::confirmUpload(const QString &, const KAVTableFit &fit)
{
    return fit.getUnfit().isEmpty();
}
