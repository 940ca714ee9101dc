/*
 * Turns a member coupon's stored status and remaining count into the state and text its screen
 * shows. Uses that this phone made but the stored row does not yet reflect are subtracted:
 * waitingUses counts them from the coupons upload log and the ledger's taken-not-shown entries,
 * and ofStored joins the two.
 */
#include "CouponUses.h"

#include "SQLiteHelper.h"
#include "SyncLedger.h"
#include "Texts.h"

#include <algorithm>

namespace {

// The services' states: 1 no uses left, 2 the event had issued all it may.
constexpr int StatusUsedUp = 1;
constexpr int StatusIssuedOut = 2;

} // namespace

CouponUses CouponUses::of(const MemberCoupons &coupon, int waitingUses)
{
    CouponUses uses;
    const int status = coupon.status.toInt();
    if (status == StatusIssuedOut) {
        uses.state = State::IssuedOut;
        uses.text = Texts::get(u"couponIssuedOut"_qs);
        uses.spent = true;
        return uses;
    }
    // With neither a used-up status nor a remaining count, nothing is known: State::Unknown with
    // empty text.
    if (status != StatusUsedUp && !coupon.leftCount.isSet())
        return uses;
    // With 3 left and 2 waiting, 1 remains and the singular text is used; with 2 left and 5
    // waiting, the count is clamped to 0 and reads as used up.
    uses.left = status == StatusUsedUp ? 0 : std::max(0, coupon.leftCount.toInt() - std::max(0, waitingUses));
    if (uses.left == 0) {
        uses.state = State::UsedUp;
        uses.text = Texts::get(u"couponUsedUp"_qs);
        uses.spent = true;
        return uses;
    }
    uses.state = State::Left;
    uses.text = uses.left == 1 ? Texts::get(u"couponUsesLeftOne"_qs)
                               : Texts::get(u"couponUsesLeft"_qs).arg(uses.left);
    return uses;
}

int CouponUses::waitingUses(const Field &couponKey)
{
    if (couponKey.text().isEmpty())
        return 0;
    const QString table = SyncLedger::logTable(SyncLedger::Kind::Coupons);
    SQLiteHelper &store = SQLiteHelper::getInstance();
    const auto rows =
        store.selectValues(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE couponKey = ?").arg(table), {couponKey});
    const int unsent = rows.isEmpty() || rows.first().isEmpty() ? 0 : rows.first().first().toInt();
    return unsent + SyncLedger(store).takenNotShown(SyncLedger::Kind::Coupons, couponKey.text());
}

CouponUses CouponUses::ofStored(const MemberCoupons &coupon)
{
    return of(coupon, waitingUses(coupon.couponKey));
}
