#pragma once

#include "SyncEngine.h"

#include <QString>

// The wallet's line about synchronisation: what waits, what was refused,
// when the services last agreed. Worked out without any view.
struct WalletSyncLine
{
    QString text;
    bool problem = false; // drawn as a warning
    bool canRetry = false; // a "try again" button goes with it

    static WalletSyncLine of(const SyncEngine::Status &status, qint64 nowMs);
};
