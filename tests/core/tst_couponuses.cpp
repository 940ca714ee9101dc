// What the coupon screen and the wallet row say about a coupon's uses.
#include "AppPaths.h"
#include "CouponUses.h"
#include "LocalChange.h"
#include "MemberCouponLogs.h"
#include "SQLiteHelper.h"
#include "Texts.h"

#include <QTemporaryDir>
#include <QTest>

using State = CouponUses::State;
// Field has to be a registered metatype before it can be a data column in QTest.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(CouponUses::State)

namespace {

// Every coupon gets key k1, member 7 and event 9; only the count left and the status vary.
MemberCoupons coupon(const Field &leftCount, int status)
{
    MemberCoupons c;
    c.couponKey = Field(u"k1"_qs);
    c.memberId = Field(qint64(7));
    c.eventId = Field(qint64(9));
    c.leftCount = leftCount;
    c.status = Field(status);
    return c;
}

// A use log matching the coupon's key, event and member, so it counts as a waiting use of that
// coupon.
MemberCouponLogs useOf(const MemberCoupons &c)
{
    MemberCouponLogs log;
    log.logId = Field(qint64(0));
    log.couponKey = c.couponKey;
    log.eventId = c.eventId;
    log.memberId = c.memberId;
    log.storeId = Field(1);
    log.updatedTime = Field(qint64(1000));
    return log;
}

} // namespace

class TestCouponUses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Only couponUsesLeft has real text, "%1 left". Any other key comes back in angle
        // brackets, so an expected text such as "<couponUsedUp>" names the key the code chose.
        Texts::setLookup([](const QString &key) {
            return key == u"couponUsesLeft"_qs ? u"%1 left"_qs : u'<' + key + u'>';
        });
    }
    void cleanupTestCase() { Texts::setLookup(nullptr); }

    void states_data()
    {
        QTest::addColumn<Field>("leftCount");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("spent");
        const QString usedUp = u"<couponUsedUp>"_qs;
        QTest::newRow("five left") << Field(5) << 0 << 0 << State::Left << u"5 left"_qs << false;
        // A count of one takes its own key instead of "%1 left".
        QTest::newRow("one left") << Field(1) << 0 << 0 << State::Left << u"<couponUsesLeftOne>"_qs << false;
        // Two waiting uses come off a count of 5: 5 − 2 = 3 left.
        QTest::newRow("uses made here, not counted yet") << Field(5) << 0 << 2 << State::Left << u"3 left"_qs << false;
        // 1 − 1 = 0 left, so the coupon is used up even though the service still says 1.
        QTest::newRow("the last use made here") << Field(1) << 0 << 1 << State::UsedUp << usedUp << true;
        QTest::newRow("more uses waiting than left") << Field(1) << 0 << 3 << State::UsedUp << usedUp << true;
        QTest::newRow("used up by the service") << Field(0) << 1 << 0 << State::UsedUp << usedUp << true;
        // The state wins over a count that says otherwise.
        QTest::newRow("status 1 with a count left") << Field(3) << 1 << 0 << State::UsedUp << usedUp << true;
        QTest::newRow("none left, status not moved yet") << Field(0) << 0 << 0 << State::UsedUp << usedUp << true;
        // Status 2 gives IssuedOut, with its own text.
        QTest::newRow("issue limit reached") << Field(0) << 2 << 0 << State::IssuedOut << u"<couponIssuedOut>"_qs << true;
        // An empty Field gives Unknown with empty text, and the coupon is not spent.
        QTest::newRow("no count known") << Field() << 0 << 0 << State::Unknown << QString() << false;
        // A count below zero counts as used up.
        QTest::newRow("a negative count") << Field(-4) << 0 << 0 << State::UsedUp << usedUp << true;
    }
    void states()
    {
        QFETCH(Field, leftCount);
        QFETCH(int, status);
        QFETCH(int, waiting);
        const CouponUses uses = CouponUses::of(coupon(leftCount, status), waiting);
        QFETCH(State, state);
        QCOMPARE(int(uses.state), int(state));
        QTEST(uses.text, "text");
        QTEST(uses.spent, "spent");
    }

    // Uses logged on the phone count until the service has taken them.
    void waitingUsesComeFromTheLocalStore()
    {
        QTemporaryDir dir;
        AppPaths::setDataDir(dir.path());
        // Reset so the helper opens its database in the temporary directory; the reset below
        // releases it before the directory goes away.
        SQLiteHelper::resetInstance();
        const MemberCoupons held = coupon(Field(5), 0);
        MemberCoupons other = held;
        other.couponKey = Field(u"k2"_qs);
        {
            // All four records go in through one change for member 7, committed before the scope
            // ends.
            LocalChange change(7, SyncLedger::Kind::Coupons);
            QVERIFY(change.insert(held));
            QVERIFY(change.insert(useOf(held)));
            QVERIFY(change.insert(useOf(held)));
            QVERIFY(change.insert(useOf(other)));
            QVERIFY(change.commit());
        }
        // Only the two logs for k1 count; the log for k2 does not.
        QCOMPARE(CouponUses::waitingUses(held.couponKey), 2);
        // ofStored subtracts the waiting uses itself: 5 − 2 = 3.
        QCOMPARE(CouponUses::ofStored(held).text, u"3 left"_qs);
        // A record made from an event has no key and no uses yet.
        MemberCoupons offered = held;
        offered.couponKey = Field(QString());
        // An empty key matches no logs, so the full 5 stands.
        QCOMPARE(CouponUses::ofStored(offered).text, u"5 left"_qs);
        SQLiteHelper::resetInstance();
        AppPaths::setDataDir(QString());
    }
};

QTEST_GUILESS_MAIN(TestCouponUses)
#include "tst_couponuses.moc"
