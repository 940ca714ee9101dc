/*
 * Picks the wallet's sync line from one status snapshot, checked in a fixed order: refused
 * uploads, then items waiting while the services fail and no sync runs, then items waiting alone,
 * a sync under way, the last success, and otherwise never synced. Only the first two cases set
 * problem and canRetry.
 */
#include "WalletSyncLine.h"

#include "Texts.h"

#include <QDateTime>

WalletSyncLine WalletSyncLine::of(const SyncEngine::Status &status, qint64 nowMs)
{
    WalletSyncLine line;
    if (status.refused > 0) {
        // A single refused item gets its own text, with no count filled in.
        line.text = status.refused == 1 ? Texts::get(u"syncRefusedOne"_qs)
                                        : Texts::get(u"syncRefused"_qs).arg(status.refused);
        line.problem = true;
        line.canRetry = true;
    } else if (status.waiting > 0 && status.failing && !status.running) {
        line.text = Texts::get(u"syncWaitingOffline"_qs).arg(status.waiting);
        line.problem = true;
        line.canRetry = true;
    } else if (status.waiting > 0) {
        line.text = status.waiting == 1 ? Texts::get(u"syncWaitingOne"_qs)
                                        : Texts::get(u"syncWaiting"_qs).arg(status.waiting);
    } else if (status.running) {
        line.text = Texts::get(u"syncRunning"_qs);
    } else if (status.lastSuccess > 0) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(status.lastSuccess);
        // Both instants are turned into dates in local time, so a success at 23:50 seen at 00:10
        // shows its date, not its time.
        const bool today = at.date() == QDateTime::fromMSecsSinceEpoch(nowMs).date();
        line.text = today ? Texts::get(u"syncDoneToday"_qs).arg(at.toString(u"HH:mm"_qs))
                          : Texts::get(u"syncDoneOn"_qs).arg(at.toString(u"yyyy-MM-dd"_qs));
    } else {
        line.text = Texts::get(u"syncNever"_qs);
    }
    return line;
}
