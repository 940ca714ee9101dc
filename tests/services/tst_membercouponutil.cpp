/*
 * Tests MemberCouponUtil against a temporary SQLite store: matching a store id against a coupon's
 * enabled stores, reading a scanned coupon code, collecting a coupon into the member's records,
 * and recording its use. A code reads either as an MD5 digest of company key, merchant id and
 * store name followed by "_" and a store id, or as an enciphered comma-separated payload. Each
 * test points AppPaths at a new folder, drops the SQLiteHelper singleton so it reopens there,
 * sends uploads to a closed port, sets the company key and fixes the clock at kNow; cleanup undoes
 * all of this.
 */
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Cipher.h"
#include "Clock.h"
#include "EditionConfig.h"
#include "MemberCouponUtil.h"
#include "PayloadCipher.h"
#include "RequestProbe.h"
#include "SQLiteHelper.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Fixed clock value in milliseconds since the epoch; the enciphered payloads below carry the same
// value as their making time.
constexpr qint64 kNow = 1700000000000LL;
constexpr qint64 kMember = 42;

// The coupon as shown before collection: no key yet, merchant 7, store name "Main Street", store
// id 0 and stores 12 and 15 enabled; the digests below are built from these values.
MemberCoupons shownCoupon()
{
    MemberCoupons coupon;
    coupon.couponKey = Field(QString());
    coupon.name = Field(u"Free coffee"_qs);
    coupon.eventId = Field(qint64(9));
    coupon.leftCount = Field(1);
    coupon.merchantId = Field(qint64(7));
    coupon.storeName = Field(u"Main Street"_qs);
    coupon.storeId = Field(qint64(0));
    coupon.enableStoreIds = Field(u"12,15"_qs);
    coupon.status = Field(0);
    coupon.lastUpdatedTime = Field(qint64(0));
    return coupon;
}

// Joins key, merchant and store name with underscores and hashes the text, giving the first piece
// of a simple code that readCouponCode checks against the coupon's own values.
QString digestOf(const QString &companyKey, int merchantId, const QString &storeName)
{
    return Cipher::md5(u"%1_%2_%3"_qs.arg(companyKey).arg(merchantId).arg(storeName));
}

} // namespace

class TestMemberCouponUtil : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // URL of a port nothing listens on, fetched once, so uploads started by collection or use fail
    // instead of reaching a server.
    QString m_closedUrl;

private Q_SLOTS:
    void initTestCase()
    {
        m_closedUrl = RequestProbe::closedPortUrl();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setDataDir(m_dir->path());
        // The shared database instance is dropped so its next use opens it under the new folder.
        SQLiteHelper::resetInstance();
        BuildConfig::setLoyaltyBaseUrl(m_closedUrl);
        // The company key enters every simple-code digest; simpleCodeFollowsCompanyKey changes it
        // mid-test.
        EditionConfig::set(u"COMPANY_KEY"_qs, u"GRP-DEMO-7Q2X"_qs);
        Clock::setSource([] { return kNow; });
    }

    void cleanup()
    {
        // The database instance goes before m_dir.reset() removes the folder it lives in.
        SQLiteHelper::resetInstance();
        Clock::setSource(nullptr);
        EditionConfig::reset();
        BuildConfig::setLoyaltyBaseUrl(QString());
        AppPaths::setDataDir(QString());
        m_dir.reset();
    }

    void isEnableStoreIds_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<qint64>("storeId");
        QTest::addColumn<bool>("expected");
        // An empty list matches no store, not even store 0.
        QTest::newRow("empty list, store 0") << u""_qs << qint64(0) << false;
        QTest::newRow("empty list, store 15") << u""_qs << qint64(15) << false;
        QTest::newRow("listed") << u"12,15"_qs << qint64(15) << true;
        QTest::newRow("first listed") << u"12,15"_qs << qint64(12) << true;
        QTest::newRow("not listed") << u"12,15"_qs << qint64(1) << false;
        // Ids are compared whole: 15 does not match the listed 150.
        QTest::newRow("prefix of a listed id") << u"12,150"_qs << qint64(15) << false;
    }
    void isEnableStoreIds()
    {
        QFETCH(QString, list);
        QFETCH(qint64, storeId);
        QFETCH(bool, expected);
        QCOMPARE(MemberCouponUtil::isEnableStoreIds(storeId, Field(list)), expected);
        // A field holding no value matches no store at all.
        QVERIFY(!MemberCouponUtil::isEnableStoreIds(storeId, Field())); // unset: no store
    }

    void readCouponCode_data()
    {
        using Kind = CouponCodeReading::Kind;
        // Same company key as init sets, so these digests match the shown coupon.
        const QString company = u"GRP-DEMO-7Q2X"_qs;
        const QString digest = digestOf(company, 7, u"Main Street"_qs);
        const auto payload = [](const QString &text) { return PayloadCipher::encipher(text); };

        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("storeId");
        // The digest, "_" and 15 read as a simple code for store 15.
        QTest::newRow("simple code") << digest + u"_15"_qs << int(Kind::SimpleCode) << 15;
        // Pieces after the store id are ignored.
        QTest::newRow("simple code, extra pieces ignored") << digest + u"_15_x"_qs << int(Kind::SimpleCode) << 15;
        // Store 0 still reads as a simple code, but accepted() needs a store id of at least 1, so
        // it is not accepted.
        QTest::newRow("simple code, store id 0") << digest + u"_0"_qs << int(Kind::SimpleCode) << 0;
        // " 12a" reads as 12 under the number rule.
        QTest::newRow("simple code, store id by the number rule") << digest + u"_ 12a"_qs << int(Kind::SimpleCode) << 12;
        // Another store name, company key or merchant gives another digest, and the code is
        // unreadable.
        QTest::newRow("simple code, another store name")
            << digestOf(company, 7, u"Side Street"_qs) + u"_15"_qs << int(Kind::Unreadable) << 0;
        QTest::newRow("simple code, another company key")
            << digestOf(u"GRP-OTHER"_qs, 7, u"Main Street"_qs) + u"_15"_qs << int(Kind::Unreadable) << 0;
        QTest::newRow("simple code, another merchant")
            << digestOf(company, 8, u"Main Street"_qs) + u"_15"_qs << int(Kind::Unreadable) << 0;
        // The digest comparison is case-sensitive.
        QTest::newRow("simple code, upper-case digest") << digest.toUpper() + u"_15"_qs << int(Kind::Unreadable) << 0;
        // Without the "_" and store id the digest alone is unreadable.
        QTest::newRow("digest alone") << digest << int(Kind::Unreadable) << 0;
        // Five fields: merchant, making time, user id, user name, store id; the store id comes
        // from the fifth.
        QTest::newRow("enciphered, 5 fields")
            << payload(u"7,1700000000000,501,alice,15"_qs) << int(Kind::EncipheredCode) << 15;
        // A sixth field is allowed; the store still comes from the fifth.
        QTest::newRow("enciphered, 6 fields")
            << payload(u"7,1700000000000,501,alice,12,Main Street"_qs) << int(Kind::EncipheredCode) << 12;
        // Made 32,000,000,000 ms before kNow and still read, so no time window applies to coupon
        // codes here.
        QTest::newRow("enciphered, a year old") << payload(u"7,1668000000000,501,alice,15"_qs)
                                                << int(Kind::EncipheredCode) << 15;
        // The merchant field is compared as a number, so "007" matches merchant 7.
        QTest::newRow("enciphered, merchant 007 reads as 7")
            << payload(u"007,1700000000000,501,alice,15"_qs) << int(Kind::EncipheredCode) << 15;
        QTest::newRow("enciphered, 4 fields") << payload(u"7,1700000000000,501,alice"_qs) << int(Kind::Unreadable) << 0;
        // A readable payload of merchant 8 gets its own kind instead of Unreadable.
        QTest::newRow("enciphered, another merchant")
            << payload(u"8,1700000000000,501,alice,15"_qs) << int(Kind::OtherMerchant) << 0;
        // Plain text with commas does not decipher and is unreadable.
        QTest::newRow("not a code") << u"hello, world, again, and, more"_qs << int(Kind::Unreadable) << 0;
        QTest::newRow("empty") << QString() << int(Kind::Unreadable) << 0;
    }
    void readCouponCode()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(int, storeId);
        const CouponCodeReading reading = MemberCouponUtil::readCouponCode(code, shownCoupon());
        QCOMPARE(int(reading.kind), kind);
        QCOMPARE(reading.storeId, storeId);
        // accepted() holds exactly when the store id is 1 or more, whatever the kind.
        QCOMPARE(reading.accepted(), storeId >= 1);
    }

    void simpleCodeFollowsCompanyKey()
    {
        const QString code = digestOf(u"GRP-DEMO-7Q2X"_qs, 7, u"Main Street"_qs) + u"_15"_qs;
        QCOMPARE(MemberCouponUtil::readCouponCode(code, shownCoupon()).storeId, 15);
        EditionConfig::set(u"COMPANY_KEY"_qs, u"GRP-OTHER"_qs);
        // The key is read at each call: the same code now gives store 0.
        QCOMPARE(MemberCouponUtil::readCouponCode(code, shownCoupon()).storeId, 0);
    }

    void collect()
    {
        MemberCoupons coupon = shownCoupon();
        // genEmptyMemberCoupon fills the coupon passed in and returns a reference to that same
        // object, which the address check confirms.
        MemberCoupons &collected = MemberCouponUtil::genEmptyMemberCoupon(coupon, kMember, Field(u"member42"_qs));
        QCOMPARE(&collected, &coupon);
        const QString key = coupon.couponKey.text();
        // Keys are 32 upper-case hexadecimal characters.
        QCOMPARE(key.size(), 32);
        for (const QChar c : key)
            QVERIFY2(QStringLiteral("0123456789ABCDEF").contains(c), qPrintable(key));
        QCOMPARE(coupon.isDeleted.toInt(), 0);
        // The collection time comes from Clock.
        QCOMPARE(coupon.lastUpdatedTime.toId(), kNow);
        QCOMPARE(coupon.memberId.toId(), kMember);
        QCOMPARE(coupon.member.text(), u"member42"_qs);

        // The stored row is found by member, event id and enabled-store list.
        const auto stored = SQLiteHelper::getInstance().getMemberCoupons(kMember, coupon.eventId, coupon.enableStoreIds);
        QVERIFY(stored);
        QCOMPARE(stored->couponKey.text(), key);
        QCOMPARE(stored->name.text(), u"Free coffee"_qs);
        QCOMPARE(stored->leftCount.toInt(), 1);
        QCOMPARE(stored->storeName.text(), u"Main Street"_qs);

        // Collecting the same record again gives it another key (and another row).
        MemberCouponUtil::genEmptyMemberCoupon(coupon, kMember, Field(u"member42"_qs));
        // The new key replaces the old one in the passed coupon, and the table then holds both
        // rows.
        QVERIFY(coupon.couponKey.text() != key);
        QCOMPARE(SQLiteHelper::getInstance().getAllMemberCoupons(kMember).size(), 2);
    }

    void recordUse_data()
    {
        QTest::addColumn<int>("storeId");
        QTest::addColumn<bool>("logged");
        // Only a store in the enabled list 12,15 records a use; 1 and 0 leave no log.
        QTest::newRow("listed store") << 15 << true;
        QTest::newRow("unlisted store") << 1 << false;
        QTest::newRow("no store") << 0 << false;
    }
    void recordUse()
    {
        QFETCH(int, storeId);
        QFETCH(bool, logged);
        MemberCoupons coupon = shownCoupon();
        MemberCouponUtil::genEmptyMemberCoupon(coupon, kMember, Field(u"member42"_qs));
        // The clock moves 5 s on so the use's time can be told apart from the collection time.
        Clock::setSource([] { return kNow + 5000; });

        // The return value tells whether a log was written.
        QCOMPARE(MemberCouponUtil::changeMemberCoupon(coupon, kMember, Field(u"member42"_qs), storeId), logged);
        const QList<MemberCouponLogs> logs = SQLiteHelper::getInstance().getAllEntities<MemberCouponLogs>();
        QCOMPARE(logs.size(), logged ? 1 : 0);
        // The coupon keeps its count until the service answers.
        const auto stored = SQLiteHelper::getInstance().getMemberCoupons(kMember, coupon.eventId, coupon.enableStoreIds);
        QVERIFY(stored);
        QCOMPARE(stored->leftCount.toInt(), 1);
        // lastUpdatedTime stays at the collection time; the use only adds a log.
        QCOMPARE(stored->lastUpdatedTime.toId(), kNow);
        if (!logged)
            return;
        const MemberCouponLogs &log = logs.first();
        // The log id is stored as a set 0 rather than left without a value.
        QCOMPARE(log.logId.toId(), qint64(0));
        QVERIFY(log.logId.isSet());
        QCOMPARE(log.couponKey.text(), coupon.couponKey.text());
        QCOMPARE(log.name.text(), u"Free coffee"_qs);
        QCOMPARE(log.eventId.toId(), qint64(9));
        QCOMPARE(log.leftCount.toInt(), 1);
        QCOMPARE(log.merchantId.toId(), qint64(7));
        QCOMPARE(log.memberId.toId(), kMember);
        QCOMPARE(log.member.text(), u"member42"_qs);
        QCOMPARE(log.isDeleted.toInt(), 0);
        QVERIFY(log.isDeleted.isSet());
        // The log carries the use's time, kNow + 5000.
        QCOMPARE(log.updatedTime.toId(), kNow + 5000);
        QCOMPARE(log.storeId.toId(), qint64(storeId));
    }

    void useStartsUpload()
    {
        // A listening probe replaces the closed-port URL so the upload requests arrive and can be
        // inspected.
        RequestProbe probe;
        QVERIFY(probe.listen());
        BuildConfig::setLoyaltyBaseUrl(probe.baseUrl());
        MemberCoupons coupon = shownCoupon();
        MemberCouponUtil::genEmptyMemberCoupon(coupon, kMember, Field(u"member42"_qs));
        // Store 12 is enabled, so the use is logged and an upload begins.
        QVERIFY(MemberCouponUtil::changeMemberCoupon(coupon, kMember, Field(u"member42"_qs), 12));
        // The use's log goes up first, then the coupon.
        QTRY_VERIFY(probe.received().contains("/syncMemberCouponLogs/"));
        QTRY_VERIFY(probe.received().contains(coupon.couponKey.text().toLatin1()));
    }
};

QTEST_GUILESS_MAIN(TestMemberCouponUtil)
#include "tst_membercouponutil.moc"
