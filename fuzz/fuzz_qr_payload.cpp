// The stores' QR codes as the point card and coupon screens read them. The
// first byte picks the reader (add points, exchange, coupon code) and whether
// the rest is the scanned text itself or a payload to encipher first, so the
// fuzzer reaches the field readers behind the cipher. The clock stands still
// at the time the seeds were made with.
#include "AppPaths.h"
#include "Clock.h"
#include "Crypto.h"
#include "MemberCouponUtil.h"
#include "PointCardUtil.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 kNowMs = 1700000000000;

PointCard sampleCard()
{
    PointCard card;
    card.cardKey = Field(QStringLiteral("fuzz-card"));
    card.memberId = Field(qint64(1));
    card.merchantId = Field(QStringLiteral("1001"));
    card.eventId = Field(qint64(1));
    card.point = Field(4);
    card.totalPoints = Field(10);
    card.enableStoreIds = Field(QStringLiteral("1,2,3"));
    return card;
}

MemberCoupons sampleCoupon()
{
    MemberCoupons coupon;
    coupon.couponKey = Field(QStringLiteral("fuzz-coupon"));
    coupon.merchantId = Field(QStringLiteral("1002"));
    coupon.storeName = Field(QStringLiteral("Cafe"));
    coupon.enableStoreIds = Field(QStringLiteral("12,13"));
    return coupon;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dataDir;
    AppPaths::setDataDir(dataDir.path());
    Clock::setSource([] { return kNowMs; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const bool encipher = (data[0] & 0x80) != 0;
    const QString scanned = encipher ? QString::fromStdString(Crypto::tripleDesEncryptBase64(rest))
                                     : QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size()));
    PointCard card = sampleCard();
    switch (data[0] % 3) {
    case 0:
        PointCardUtil::dPointQRCode(scanned, QStringLiteral("1001"), card, 1);
        break;
    case 1:
        PointCardUtil::dChangeQRCode(scanned, QStringLiteral("1001"), card, 1);
        break;
    default:
        MemberCouponUtil::readCouponCode(scanned, sampleCoupon());
        break;
    }
    // An accepted code starts a synchronisation: let it run (and fail, as
    // nothing listens) so that queued requests do not pile up.
    QCoreApplication::processEvents();
    return 0;
}
