/*
 * Member coupon helpers: creating coupon records, logging a coupon's use at a store, and reading
 * the codes that stores show for a coupon. Each write goes through LocalChange, so a record and
 * its pending mark commit together. A use is sent for upload through InnerRequest only after its
 * log is committed. readCouponCode tries the plain digest form before it tries deciphering the
 * code.
 */
#include "MemberCouponUtil.h"

#include "Cipher.h"
#include "Clock.h"
#include "EditionConfig.h"
#include "InnerRequest.h"
#include "LocalChange.h"
#include "MemberCouponLogs.h"
#include "NumberRule.h"
#include "SQLiteHelper.h"
#include "Tools.h"

#include <QStringList>

qint64 MemberCouponUtil::getNowDateTime()
{
    return Clock::nowMs();
}

bool MemberCouponUtil::isEnableStoreIds(qint64 storeId, const Field &enableStoreIds)
{
    // Only the coupon's list of stores decides; unlike point cards, no single store is bound to
    // the coupon.
    return NumberRule::readStoreIds(enableStoreIds.text()).contains(storeId);
}

QString MemberCouponUtil::genCouponKey()
{
    // Hyphens are removed, leaving the UUID's digits as the key.
    return Tools::getUUID().remove(QLatin1Char('-'));
}

// Fills the caller's coupon in place and returns that same object, written as a pending change of
// the member's coupons.
MemberCoupons &MemberCouponUtil::genEmptyMemberCoupon(MemberCoupons &coupon, qint64 memberId,
                                                      const Field &member)
{
    coupon.couponKey = Field(genCouponKey());
    coupon.isDeleted = Field(0);
    coupon.lastUpdatedTime = Field(getNowDateTime());
    coupon.member = member;
    coupon.memberId = Field(memberId);
    LocalChange change(memberId, SyncLedger::Kind::Coupons);
    change.insert(coupon);
    change.commit();
    return coupon;
}

bool MemberCouponUtil::changeMemberCoupon(const MemberCoupons &coupon, qint64 memberId,
                                          const Field &member, int storeId)
{
    // A store outside the coupon's list logs nothing and starts no upload.
    if (!isEnableStoreIds(storeId, coupon.enableStoreIds))
        return false;

    // Only a log row is written; the coupon row itself is left as it is.
    MemberCouponLogs log;
    log.logId = Field(qint64(0));
    log.couponKey = coupon.couponKey;
    log.name = coupon.name;
    log.eventId = coupon.eventId;
    log.leftCount = coupon.leftCount; // as the coupon has it; the service counts the use
    log.merchantId = coupon.merchantId;
    log.memberId = Field(memberId);
    log.member = member;
    log.isDeleted = Field(0);
    log.updatedTime = Field(getNowDateTime());
    log.storeId = Field(storeId);
    LocalChange change(memberId, SyncLedger::Kind::Coupons);
    change.insert(log);
    if (!change.commit())
        return false;

    // The upload is requested only once the log is committed, so a failed commit returns false
    // with nothing queued.
    InnerRequest::syncMemberCoupon(memberId);
    return true;
}

QString MemberCouponUtil::simpleCodeDigest(const MemberCoupons &coupon)
{
    // The merchant id goes in as a 32-bit decimal, like the stores' tool writes it.
    const QString signedText = EditionConfig::text(QStringLiteral("COMPANY_KEY")) + QLatin1Char('_')
        + QString::number(coupon.merchantId.toInt()) + QLatin1Char('_') + coupon.storeName.text();
    return Cipher::md5(signedText);
}

CouponCodeReading MemberCouponUtil::readCouponCode(const QString &scanned, const MemberCoupons &coupon)
{
    CouponCodeReading reading;
    const QStringList pieces = scanned.split(QLatin1Char('_'));
    // A simple code is the digest, an underscore and a store id: "<digest>_12" gives store 12, and
    // any pieces after the second are ignored.
    if (pieces.size() >= 2 && pieces.at(0) == simpleCodeDigest(coupon)) {
        reading.kind = CouponCodeReading::Kind::SimpleCode;
        reading.storeId = NumberRule::readInt32(pieces.at(1));
        return reading;
    }

    // Anything else is taken as an enciphered list of comma-separated fields, with the merchant id
    // first and the store id fifth.
    const QStringList fields = Cipher::decrypt3DES(scanned).split(QLatin1Char(','));
    if (fields.size() < 5)
        return reading; // unreadable
    // A readable code from another merchant is reported apart from an unreadable one.
    if (NumberRule::readInteger(fields.at(0)) != coupon.merchantId.toId()) {
        reading.kind = CouponCodeReading::Kind::OtherMerchant;
        return reading;
    }
    reading.kind = CouponCodeReading::Kind::EncipheredCode;
    reading.storeId = NumberRule::readInt32(fields.at(4));
    return reading;
}
