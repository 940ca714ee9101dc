// Scans add-points codes into one card, one after another, until killed.
// tst_syncengine kills it with SIGKILL at random moments and checks that
// main.db holds every scan whole or not at all.
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "PayloadCipher.h"
#include "PointCardUtil.h"
#include "SQLiteHelper.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    AppPaths::setDataDir(args.at(1));
    BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:9/"_qs); // uploads wait in the queue
    const qint64 member = args.at(2).toLongLong();
    const QString cardKey = args.at(3);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    for (qint64 i = 0;; ++i) {
        const QList<PointCard> cards = SQLiteHelper::getInstance().getAllEntitiesWithSqlCmd<PointCard>(
            u"SELECT * FROM %@ WHERE cardKey = ?"_qs, {Field(cardKey)});
        if (cards.isEmpty())
            return 3;
        PointCard card = cards.first();
        // Each code made at another millisecond of the window: accepted once.
        const QString code = PayloadCipher::encipher(
            u"1001,%1,1,42,Alice,1"_qs.arg(Clock::nowMs() - i % 100));
        PointCardUtil::dPointQRCode(code, u"1001"_qs, card, member);
    }
}
