/*
 * Tests PointCardUtil: deciding whether a store may serve a card, adding points and exchanging a
 * full card from enciphered payloads, spilling extra points into new cards, refusing payloads
 * already accepted, keeping each scan all-or-nothing, starting uploads, generating card keys, and
 * laying out and drawing the stamp grid. Payloads are comma-separated fields built by addCode and
 * exchangeCode; acceptance depends on field count, merchant, store and a making time less than
 * 600000 ms from the clock. Accepted payloads are remembered by AcceptedPayloads, and restart()
 * drops it and the SQLiteHelper singleton while their files stay, so tests can check what
 * survives. Each test starts in a new folder with the clock at kNow and uploads aimed at a closed
 * port.
 */
#include "AcceptedPayloads.h"
#include "AppPaths.h"
#include "BuildConfig.h"
#include "Clock.h"
#include "PayloadCipher.h"
#include "PointCardUtil.h"
#include "RequestProbe.h"
#include "SQLiteHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Fixed clock value in ms; payload making times are given relative to it.
constexpr qint64 kNow = 1700000000000LL;
constexpr qint64 kMember = 42;
// Merchant id as text; a payload merchant "007" does not match it.
const QString kMerchant = u"7"_qs;

// An add-points or exchange payload; offsetMs is the making time relative to now.
QString addCode(const QString &merchant, qint64 offsetMs, const QString &points, qint64 storeId,
                int fieldCount = 7)
{
    // Fields in order: merchant, making time, points, updater id, updater name, store id, store
    // name and one spare; fieldCount keeps the first ones, so 6 drops the store name and 8 keeps
    // the spare.
    QStringList fields{merchant, QString::number(kNow + offsetMs), points, u"501"_qs, u"alice"_qs,
                       QString::number(storeId), u"Store %1"_qs.arg(storeId), u"ignored"_qs};
    return PayloadCipher::encipherFields(fields.mid(0, fieldCount));
}

QString exchangeCode(const QString &merchant, qint64 offsetMs, qint64 storeId, int fieldCount = 6)
{
    // Exchange payloads have no points field: merchant, making time, updater id, updater name,
    // store id, store name, spare; the default of 6 stops at the store name.
    QStringList fields{merchant, QString::number(kNow + offsetMs), u"502"_qs, u"bob"_qs,
                       QString::number(storeId), u"Store %1"_qs.arg(storeId), u"ignored"_qs};
    return PayloadCipher::encipherFields(fields.mid(0, fieldCount));
}

// Looks a card up by key among all stored cards and returns nothing when none matches, so a
// caller's value() requires that the card was stored.
std::optional<PointCard> storedCard(const Field &cardKey)
{
    for (const PointCard &card : SQLiteHelper::getInstance().getAllEntities<PointCard>()) {
        if (card.cardKey.text() == cardKey.text())
            return card;
    }
    return std::nullopt;
}

// Keeps the store's order, which the overflow tests read as the order in which logs were written.
QList<PointCardLog> logsOf(const Field &cardKey)
{
    QList<PointCardLog> logs;
    for (const PointCardLog &log : SQLiteHelper::getInstance().getAllEntities<PointCardLog>()) {
        if (log.cardKey.text() == cardKey.text())
            logs.append(log);
    }
    return logs;
}

// Every field in text form, to compare a card before and after a refusal.
QStringList textsOf(const PointCard &card)
{
    QStringList texts;
    // Walks every declared field through its member pointer, so a change to any field, even one
    // the tests do not name, shows up.
    for (const auto &spec : EntityInfo<PointCard>::fields)
        texts << (card.*spec.member).text();
    return texts;
}

} // namespace

class TestPointCardUtil : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_closedUrl;

    // A stored card of merchant 7 for member 42, as the screen holds it: read back from the store.
    PointCard makeCard(int totalPoints, int point, qint64 storeId, const QString &enableStoreIds)
    {
        // Event 3 and the name "Coffee card" given here come back in the logs and spilled cards
        // checked below.
        PointCard card = PointCardUtil::genEmptyPointCard(
            Field(kMerchant), kMember, Field(u"member42"_qs), Field(qint64(3)), Field(u"Coffee card"_qs),
            Field(u"pic.png"_qs), Field(u"detail.png"_qs), Field(qint64(1000)), Field(qint64(2000)),
            Field(u"Store"_qs), Field(u"brief"_qs), Field(u"detail"_qs), totalPoints, Field(storeId),
            Field(enableStoreIds));
        // A new card starts at 0, so the points are set afterwards and written back before the
        // read.
        card.point = Field(point);
        SQLiteHelper::getInstance().updateWithEntity(card);
        // Reading back gives the card as stored rather than as built.
        return storedCard(card.cardKey).value();
    }

    // Simulates a restart: the shared instances go, the files stay.
    static void restart()
    {
        // Both singletons reopen from their files on next use.
        SQLiteHelper::resetInstance();
        AcceptedPayloads::resetInstance();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Uploads started by the operations fail at once and leave the tables alone.
        m_closedUrl = RequestProbe::closedPortUrl();
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setDataDir(m_dir->path());
        // restart() after the data directory changes, so both singletons reopen inside the new
        // folder.
        restart();
        BuildConfig::setLoyaltyBaseUrl(m_closedUrl);
        Clock::setSource([] { return kNow; });
    }

    void cleanup()
    {
        restart();
        Clock::setSource(nullptr);
        // A test that fixes the random source for keys must not leave it to the next one.
        PointCardUtil::setRandomSource(nullptr);
        BuildConfig::setLoyaltyBaseUrl(QString());
        AppPaths::setDataDir(QString());
        m_dir.reset();
    }

    void isEnableStoreIds_data()
    {
        // "unset" stands for a field that holds no value.
        QTest::addColumn<qint64>("storeId");
        QTest::addColumn<QString>("cardStoreId");
        QTest::addColumn<QString>("enableStoreIds");
        QTest::addColumn<bool>("expected");
        // A card bound to a store serves that store.
        QTest::newRow("own store") << qint64(12) << u"12"_qs << u"15"_qs << true;
        // A bound card ignores its list: store 15 is listed yet refused.
        QTest::newRow("bound card ignores its list") << qint64(15) << u"12"_qs << u"15"_qs << false;
        // Store id 0 means unbound, and the list decides.
        QTest::newRow("listed") << qint64(15) << u"0"_qs << u"12,15"_qs << true;
        QTest::newRow("not listed") << qint64(1) << u"0"_qs << u"12,15"_qs << false;
        // Blanks after commas are tolerated.
        QTest::newRow("listed with blanks") << qint64(15) << u"0"_qs << u"12, 15"_qs << true;
        QTest::newRow("unbound, empty list") << qint64(0) << u"0"_qs << u""_qs << false;
        // Unset fields count as unbound with an empty list, which serves no store.
        QTest::newRow("unbound, unset list") << qint64(15) << u"unset"_qs << u"unset"_qs << false;
        // A negative card store id is treated as unbound, so the list decides.
        QTest::newRow("negative store id counts as unbound") << qint64(15) << u"-1"_qs << u"15"_qs << true;
    }
    void isEnableStoreIds()
    {
        QFETCH(qint64, storeId);
        QFETCH(QString, cardStoreId);
        QFETCH(QString, enableStoreIds);
        QFETCH(bool, expected);
        const auto field = [](const QString &text) { return text == u"unset"_qs ? Field() : Field(text); };
        QCOMPARE(PointCardUtil::isEnableStoreIds(storeId, field(cardStoreId), field(enableStoreIds)), expected);
    }

    void addPoints_data()
    {
        // dPointQRCode returns the points added, or -1 when refused.
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("cardStoreId");
        QTest::addColumn<QString>("cardStores");
        QTest::addColumn<int>("expected");
        QTest::addColumn<qint64>("expectedStoreId"); // when accepted
        QTest::addColumn<QString>("expectedStoreName");

        // Seven fields: the card keeps store 12 and takes the store name from the payload.
        QTest::newRow("7 fields, own store") << addCode(kMerchant, 0, u"3"_qs, 12) << qint64(12) << QString()
                                             << 3 << qint64(12) << u"Store 12"_qs;
        // Six fields lack a store name; the store check is skipped, the card moves to the
        // payload's store 15 and its store name becomes empty.
        QTest::newRow("6 fields skip the store check")
            << addCode(kMerchant, 0, u"3"_qs, 15, 6) << qint64(12) << QString() << 3 << qint64(15) << QString();
        // Five fields are too few.
        QTest::newRow("5 fields") << addCode(kMerchant, 0, u"3"_qs, 12, 5) << qint64(12) << QString() << -1
                                  << qint64(0) << QString();
        QTest::newRow("fields after the seventh ignored")
            << addCode(kMerchant, 0, u"3"_qs, 12, 8) << qint64(12) << QString() << 3 << qint64(12) << u"Store 12"_qs;
        // A card bound to 12 refuses store 15.
        QTest::newRow("7 fields, other store") << addCode(kMerchant, 0, u"3"_qs, 15) << qint64(12) << QString()
                                               << -1 << qint64(0) << QString();
        // An unbound card accepts a listed store and becomes bound to it, with its name.
        QTest::newRow("listed store binds the card")
            << addCode(kMerchant, 0, u"3"_qs, 15) << qint64(0) << u"12,15"_qs << 3 << qint64(15) << u"Store 15"_qs;
        QTest::newRow("unlisted store") << addCode(kMerchant, 0, u"3"_qs, 31) << qint64(0) << u"12,15"_qs << -1
                                        << qint64(0) << QString();
        // With no list, an unbound card refuses every store.
        QTest::newRow("no store list") << addCode(kMerchant, 0, u"3"_qs, 15) << qint64(0) << QString() << -1
                                       << qint64(0) << QString();
        // Merchants are compared as text.
        QTest::newRow("merchant 007 is not 7") << addCode(u"007"_qs, 0, u"3"_qs, 12) << qint64(12) << QString()
                                               << -1 << qint64(0) << QString();
        // The window is open up to 599999 ms on either side; exactly 600000 ms away in either
        // direction is refused.
        QTest::newRow("599999 ms before") << addCode(kMerchant, -599999, u"3"_qs, 12) << qint64(12) << QString()
                                          << 3 << qint64(12) << u"Store 12"_qs;
        QTest::newRow("599999 ms after") << addCode(kMerchant, 599999, u"3"_qs, 12) << qint64(12) << QString()
                                         << 3 << qint64(12) << u"Store 12"_qs;
        QTest::newRow("600000 ms before") << addCode(kMerchant, -600000, u"3"_qs, 12) << qint64(12) << QString()
                                          << -1 << qint64(0) << QString();
        QTest::newRow("600000 ms after") << addCode(kMerchant, 600000, u"3"_qs, 12) << qint64(12) << QString()
                                         << -1 << qint64(0) << QString();
        QTest::newRow("two weeks before") << addCode(kMerchant, -14LL * 86400000, u"3"_qs, 12) << qint64(12)
                                          << QString() << -1 << qint64(0) << QString();
        // Making times at the 64-bit limits are refused like any other time outside the window.
        QTest::newRow("time at the 64-bit minimum")
            << PayloadCipher::encipher(u"7,-9223372036854775808,3,501,alice,12,Store 12"_qs) << qint64(12)
            << QString() << -1 << qint64(0) << QString();
        QTest::newRow("time at the 64-bit maximum")
            << PayloadCipher::encipher(u"7,9223372036854775807,3,501,alice,12,Store 12"_qs) << qint64(12)
            << QString() << -1 << qint64(0) << QString();
        // Refused with nothing changed: no points taken, no log, no store bound.
        QTest::newRow("negative points") << addCode(kMerchant, 0, u"-2"_qs, 12) << qint64(12) << QString() << -1
                                         << qint64(0) << QString();
        QTest::newRow("no points") << addCode(kMerchant, 0, u"0"_qs, 12) << qint64(12) << QString() << -1
                                   << qint64(0) << QString();
        // " 4pts" adds 4 under the number rule.
        QTest::newRow("points by the number rule") << addCode(kMerchant, 0, u" 4pts"_qs, 12) << qint64(12)
                                                   << QString() << 4 << qint64(12) << u"Store 12"_qs;
        // 10008 points are refused outright on this 10-point card, whereas 12 on such a card is
        // accepted and spilled in overflow().
        QTest::newRow("worth a thousand full cards") << addCode(kMerchant, 0, u"10008"_qs, 12) << qint64(12)
                                                     << QString() << -1 << qint64(0) << QString();
        // Text that does not decipher.
        QTest::newRow("not a code") << u"hello world"_qs << qint64(12) << QString() << -1 << qint64(0) << QString();
        QTest::newRow("empty code") << QString() << qint64(12) << QString() << -1 << qint64(0) << QString();
    }
    void addPoints()
    {
        QFETCH(QString, code);
        QFETCH(qint64, cardStoreId);
        QFETCH(QString, cardStores);
        QFETCH(int, expected);
        QFETCH(qint64, expectedStoreId);
        QFETCH(QString, expectedStoreName);

        // Every row starts from a 10-point card holding 2, bound as the row says.
        PointCard card = makeCard(10, 2, cardStoreId, cardStores);
        const QStringList before = textsOf(card);
        QCOMPARE(PointCardUtil::dPointQRCode(code, kMerchant, card, kMember), expected);

        const PointCard stored = storedCard(card.cardKey).value();
        const QList<PointCardLog> logs = logsOf(card.cardKey);
        // On refusal neither the card passed in nor the stored one changes, and no log is written.
        if (expected == -1) {
            QCOMPARE(textsOf(card), before);
            QCOMPARE(textsOf(stored), before);
            QVERIFY(logs.isEmpty());
            return;
        }
        // The passed card is updated in place to match what was stored.
        for (const PointCard *seen : {static_cast<const PointCard *>(&card), &stored}) {
            QCOMPARE(seen->point.toInt(), 2 + expected);
            QCOMPARE(seen->storeId.toId(), expectedStoreId);
            QCOMPARE(seen->storeName.text(), expectedStoreName);
            QCOMPARE(seen->lastUpdatedTime.toId(), kNow);
            // The updater name and id come from the payload's user fields.
            QCOMPARE(seen->lastUpdatedUser.text(), u"alice"_qs);
            QCOMPARE(seen->lastUpdatedUserId.toId(), qint64(501));
        }
        QCOMPARE(logs.size(), 1);
        const PointCardLog &log = logs.first();
        // The log records the points before and after; actionType 1 marks adding points.
        QCOMPARE(log.bPoint.toInt(), 2);
        QCOMPARE(log.aPoint.toInt(), 2 + expected);
        QCOMPARE(log.actionType.toInt(), 1);
        QCOMPARE(log.updatedTime.toId(), kNow);
        QCOMPARE(log.updatedUser.text(), u"alice"_qs);
        QCOMPARE(log.updatedUserId.toId(), qint64(501));
        QCOMPARE(log.storeId.toId(), expectedStoreId);
        QCOMPARE(log.memberId.toId(), kMember);
        QCOMPARE(log.member.text(), u"member42"_qs);
        QCOMPARE(log.eventId.toId(), qint64(3));
        QCOMPARE(log.merchantId.text(), kMerchant);
        QCOMPARE(log.name.text(), u"Coffee card"_qs);
    }

    void codeEncipheredByOpenSslTool()
    {
        // Made with:
        //   printf '7,1700000000000,3,501,alice,12,Main Street' | openssl enc -des-ede3 -nosalt -a -A
        //     -K 70346b7737747a656d7832726863796e70346b7737747a65
        // (the key: the 16 key-text bytes, then the 8-byte completion)
        const QString code = u"dXAR/tZ9ROi4iwud3Grn/UKUj2cqT0iCft5PQK8o2GwY4jgylvhOw3AAP1/YWLRE"_qs;
        // The local cipher must produce exactly the tool's output for the same text, so codes made
        // outside this program read here.
        QCOMPARE(PayloadCipher::encipher(u"7,1700000000000,3,501,alice,12,Main Street"_qs), code);
        // 1000 ms after the making time, well inside the window.
        Clock::setSource([] { return kNow + 1000; });
        PointCard card = makeCard(10, 0, 12, QString());
        QCOMPARE(PointCardUtil::dPointQRCode(code, kMerchant, card, kMember), 3);
        // The seventh field sets the card's store name.
        QCOMPARE(storedCard(card.cardKey).value().storeName.text(), u"Main Street"_qs);
    }

    void overflow_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("added");
        QTest::addColumn<QList<int>>("newCards");
        // 8 + 5 = 13 on a 10-point card: the card stops at 10 and one new card gets the 3 left
        // over.
        QTest::newRow("8 + 5: one card holds 3") << 8 << 5 << QList<int>{3};
        // 8 + 12 = 20: the card stops at 10, a new card takes the remaining 10, and a further new
        // card with 0 follows.
        QTest::newRow("8 + 12: cards of 10 and 0") << 8 << 12 << QList<int>{10, 0};
        // 6 + 4 lands on exactly 10, so no new card is made.
        QTest::newRow("6 + 4: exactly full") << 6 << 4 << QList<int>{};
    }
    void overflow()
    {
        QFETCH(int, point);
        QFETCH(int, added);
        QFETCH(QList<int>, newCards);

        PointCard card = makeCard(10, point, 12, u"12,15"_qs);
        // The full added amount is returned even when part of it goes to new cards.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, 0, QString::number(added), 12), kMerchant,
                                             card, kMember),
                 added);
        QCOMPARE(card.point.toInt(), 10);
        QCOMPARE(storedCard(card.cardKey).value().point.toInt(), 10);
        const QList<PointCardLog> scanLogs = logsOf(card.cardKey);
        QCOMPARE(scanLogs.size(), 1);
        // The scan's log ends at the total, not at the sum.
        QCOMPARE(scanLogs.first().bPoint.toInt(), point);
        QCOMPARE(scanLogs.first().aPoint.toInt(), 10);

        // New cards come in the order of their logs, after the scan's own entry.
        const QList<PointCardLog> allLogs = SQLiteHelper::getInstance().getAllEntities<PointCardLog>();
        QCOMPARE(allLogs.size(), 1 + newCards.size());
        QCOMPARE(allLogs.first().cardKey.text(), card.cardKey.text());
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCard>().size(), 1 + newCards.size());
        QStringList keys{card.cardKey.text()};
        for (qsizetype i = 0; i < newCards.size(); ++i) {
            // Log i + 1 belongs to the i-th new card, and each key must be one not seen before.
            const PointCardLog &log = allLogs.at(i + 1);
            QVERIFY(!keys.contains(log.cardKey.text()));
            keys << log.cardKey.text();
            // Each new card logs its share as adding points from 0.
            QCOMPARE(log.bPoint.toInt(), 0);
            QCOMPARE(log.aPoint.toInt(), newCards.at(i));
            QCOMPARE(log.actionType.toInt(), 1);
            QCOMPARE(log.updatedUser.text(), u"alice"_qs);
            QCOMPARE(log.storeId.toId(), qint64(12));
            QCOMPARE(log.updatedTime.toId(), kNow);

            const auto fresh = storedCard(log.cardKey);
            QVERIFY(fresh);
            QCOMPARE(fresh->point.toInt(), newCards.at(i));
            // New cards copy total, event, merchant, member, store, enabled list and picture from
            // the scanned card.
            QCOMPARE(fresh->totalPoints.toInt(), 10);
            QCOMPARE(fresh->eventId.toId(), qint64(3));
            QCOMPARE(fresh->merchantId.text(), kMerchant);
            QCOMPARE(fresh->memberId.toId(), kMember);
            QCOMPARE(fresh->member.text(), u"member42"_qs);
            QCOMPARE(fresh->storeId.toId(), qint64(12));
            QCOMPARE(fresh->storeName.text(), u"Store 12"_qs);
            QCOMPARE(fresh->enableStoreIds.text(), u"12,15"_qs);
            QCOMPARE(fresh->picture.text(), u"pic.png"_qs);
            QCOMPARE(fresh->isUsed.toInt(), 0);
            QCOMPARE(fresh->isDeleted.toInt(), 0);
            QCOMPARE(fresh->lastUpdatedTime.toId(), kNow);
        }
    }

    void overflowKeepsEarlierWaitingLogs()
    {
        PointCard card = makeCard(10, 0, 12, QString());
        // Three distinct payloads, 1000 ms apart, add 4, 3 and 5 to an empty 10-point card; the
        // last brings it to 12.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -2000, u"4"_qs, 12), kMerchant, card, kMember), 4);
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -1000, u"3"_qs, 12), kMerchant, card, kMember), 3);
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, 0, u"5"_qs, 12), kMerchant, card, kMember), 5);

        // Uploads go to a closed port, so all three logs stay in the table; the spill on the third
        // scan must leave the first two as they were.
        const QList<PointCardLog> logs = logsOf(card.cardKey);
        QCOMPARE(logs.size(), 3);
        // 0 to 4, 4 to 7, then 7 to 10 with the 2 left over on a second card.
        const QList<std::pair<int, int>> expected{{0, 4}, {4, 7}, {7, 10}};
        for (qsizetype i = 0; i < logs.size(); ++i) {
            QCOMPARE(logs.at(i).bPoint.toInt(), expected.at(i).first);
            QCOMPARE(logs.at(i).aPoint.toInt(), expected.at(i).second);
            QCOMPARE(logs.at(i).actionType.toInt(), 1);
        }
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCard>().size(), 2);
    }

    void overflowWithoutPositiveTotalChangesNothing()
    {
        PointCard card = makeCard(0, 5, 12, QString());
        PointCardLog log;
        log.cardKey = card.cardKey;
        log.aPoint = Field(5);
        // Called directly with the scan's log showing 5 points after.
        PointCardUtil::processOverPoint(card, log);
        // With a total of 0 nothing spills: point, log and card count stay as they were.
        QCOMPARE(card.point.toInt(), 5);
        QCOMPARE(log.aPoint.toInt(), 5);
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCard>().size(), 1);
    }

    void exchange_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("cardStoreId");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<qint64>("expectedStoreId");
        QTest::addColumn<QString>("expectedStoreName");
        // dChangeQRCode returns whether the card was exchanged; six fields bind the store and its
        // name as for adding points.
        QTest::newRow("6 fields, own store") << exchangeCode(kMerchant, 0, 12) << qint64(12) << true << qint64(12)
                                             << u"Store 12"_qs;
        // Five fields lack the store name and skip the store check, moving the card to store 15.
        QTest::newRow("5 fields skip the store check")
            << exchangeCode(kMerchant, 0, 15, 5) << qint64(12) << true << qint64(15) << QString();
        QTest::newRow("4 fields") << exchangeCode(kMerchant, 0, 12, 4) << qint64(12) << false << qint64(0) << QString();
        QTest::newRow("other store") << exchangeCode(kMerchant, 0, 15) << qint64(12) << false << qint64(0) << QString();
        // Merchant 8 does not match the card's merchant.
        QTest::newRow("other merchant") << exchangeCode(u"8"_qs, 0, 12) << qint64(12) << false << qint64(0) << QString();
        // Same window as for adding points.
        QTest::newRow("599999 ms after") << exchangeCode(kMerchant, 599999, 12) << qint64(12) << true << qint64(12)
                                         << u"Store 12"_qs;
        QTest::newRow("600000 ms before") << exchangeCode(kMerchant, -600000, 12) << qint64(12) << false << qint64(0)
                                          << QString();
    }
    void exchange()
    {
        QFETCH(QString, code);
        QFETCH(qint64, cardStoreId);
        QFETCH(bool, expected);
        QFETCH(qint64, expectedStoreId);
        QFETCH(QString, expectedStoreName);

        // A full card, 10 of 10.
        PointCard card = makeCard(10, 10, cardStoreId, QString());
        const QStringList before = textsOf(card);
        QCOMPARE(PointCardUtil::dChangeQRCode(code, kMerchant, card, kMember), expected);
        const PointCard stored = storedCard(card.cardKey).value();
        const QList<PointCardLog> logs = logsOf(card.cardKey);
        // On refusal the stored card is unchanged and no log is written.
        if (!expected) {
            QCOMPARE(textsOf(stored), before);
            QVERIFY(logs.isEmpty());
            return;
        }
        // Exchange marks the card used and leaves its points; the log's actionType 4 with equal
        // before and after points records it.
        QCOMPARE(stored.isUsed.toInt(), 1);
        QCOMPARE(stored.point.toInt(), 10);
        QCOMPARE(stored.storeId.toId(), expectedStoreId);
        QCOMPARE(stored.storeName.text(), expectedStoreName);
        QCOMPARE(stored.lastUpdatedUser.text(), u"bob"_qs);
        QCOMPARE(stored.lastUpdatedUserId.toId(), qint64(502));
        QCOMPARE(stored.lastUpdatedTime.toId(), kNow);
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().actionType.toInt(), 4);
        QCOMPARE(logs.first().bPoint.toInt(), 10);
        QCOMPARE(logs.first().aPoint.toInt(), 10);
        QCOMPARE(logs.first().updatedUser.text(), u"bob"_qs);
        QCOMPARE(logs.first().updatedUserId.toId(), qint64(502));
        QCOMPARE(logs.first().storeId.toId(), expectedStoreId);
    }

    void replayRefused_data()
    {
        QTest::addColumn<bool>("exchangeFirst");
        QTest::addColumn<bool>("exchangeAgain");
        QTest::newRow("add points twice") << false << false;
        QTest::newRow("exchange twice") << true << true;
        // An accepted exchange payload, scanned again as adding points, is refused too.
        QTest::newRow("exchange code again as add points") << true << false;
    }
    void replayRefused()
    {
        QFETCH(bool, exchangeFirst);
        QFETCH(bool, exchangeAgain);
        // Six fields: the exchange code also reads as an add-points code.
        const QString code = exchangeFirst ? exchangeCode(kMerchant, -1000, 12) : addCode(kMerchant, -1000, u"3"_qs, 12);
        // Both operations reduced to accepted or refused.
        const auto scan = [&](bool asExchange, PointCard &card) {
            return asExchange ? PointCardUtil::dChangeQRCode(code, kMerchant, card, kMember)
                              : PointCardUtil::dPointQRCode(code, kMerchant, card, kMember) != -1;
        };

        PointCard card = makeCard(10, 2, 12, QString());
        // The first scan is accepted; its stored state is the baseline.
        QVERIFY(scan(exchangeFirst, card));
        const QStringList accepted = textsOf(storedCard(card.cardKey).value());

        // The same payload again is refused and the card passed in is untouched.
        QVERIFY(!scan(exchangeAgain, card));
        QCOMPARE(textsOf(card), accepted);

        // Still refused after a restart, on a card read back from the store,
        // while the code's window is open.
        restart();
        // Made at kNow - 1000, the code is 599999 ms old at kNow + 598999, the last millisecond of
        // its window, so only the persisted record can refuse it.
        Clock::setSource([] { return kNow + 598999; });
        PointCard reread = storedCard(card.cardKey).value();
        QVERIFY(!scan(exchangeAgain, reread));
        QCOMPARE(textsOf(storedCard(card.cardKey).value()), accepted);
        // One log from the first scan and no spilled card.
        QCOMPARE(logsOf(card.cardKey).size(), 1);
        QCOMPARE(SQLiteHelper::getInstance().getAllEntities<PointCard>().size(), 1);
    }

    void otherCodesStillAccepted()
    {
        // Distinct codes of the same store and merchant, even for the same points.
        PointCard card = makeCard(100, 0, 12, QString());
        // Making times of -5 and -4 ms give two different payloads, both accepted.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -5, u"3"_qs, 12), kMerchant, card, kMember), 3);
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -4, u"3"_qs, 12), kMerchant, card, kMember), 3);
        QCOMPARE(card.point.toInt(), 6);
        // The third payload equals the second and is refused.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -4, u"3"_qs, 12), kMerchant, card, kMember), -1);
        QCOMPARE(card.point.toInt(), 6);
    }

    // Codes an earlier build remembered in a file of its own stay refused.
    void acceptedCodesOfAnEarlierBuildAreKept()
    {
        // A file at AcceptedPayloads::filePath() listing merchant "7" with making time kNow - 5,
        // written before the instance reopens.
        QFile file(AcceptedPayloads::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"{\"accepted\":[{\"merchantId\":\"7\",\"madeAt\":\"%1\"}]}"_qs.arg(kNow - 5).toUtf8());
        file.close();
        restart();
        PointCard card = makeCard(100, 0, 12, QString());
        // The listed payload is refused, matched by merchant and making time.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -5, u"3"_qs, 12), kMerchant, card, kMember), -1);
        // The file is gone after the first scan.
        QVERIFY(!QFile::exists(AcceptedPayloads::filePath()));
        // A making time 1 ms earlier is not listed and is accepted.
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, -6, u"3"_qs, 12), kMerchant, card, kMember), 3);
    }

    void replayRecordStaysSmall()
    {
        PointCard card = makeCard(100, 0, 12, QString());
        const QString first = addCode(kMerchant, 0, u"1"_qs, 12);
        QCOMPARE(PointCardUtil::dPointQRCode(first, kMerchant, card, kMember), 1);
        // One accepted payload, one entry.
        QCOMPARE(AcceptedPayloads::getInstance().size(), 1);

        // An hour later the first code's window has closed: its entry is dropped.
        Clock::setSource([] { return kNow + 3600000; });
        // Made at the shifted clock, so the new payload lies inside its own window.
        const QString later = PayloadCipher::encipher(u"7,%1,2,501,alice,12,Store 12"_qs.arg(kNow + 3600000));
        QCOMPARE(PointCardUtil::dPointQRCode(later, kMerchant, card, kMember), 2);
        // A single entry remains, and the same after restart below.
        QCOMPARE(AcceptedPayloads::getInstance().size(), 1);
        restart();
        QCOMPARE(AcceptedPayloads::getInstance().size(), 1);

        // Setting the clock back does not revive the dropped code.
        Clock::setSource([] { return kNow; });
        PointCard reread = storedCard(card.cardKey).value();
        // Back inside its window, the first payload is still refused; the card keeps 1 + 2 = 3
        // points.
        QCOMPARE(PointCardUtil::dPointQRCode(first, kMerchant, reread, kMember), -1);
        QCOMPARE(storedCard(card.cardKey).value().point.toInt(), 3);
    }

    // A scan is kept whole or not at all: when any of its writes fails, the
    // card, its logs and the record of the code stay as they were, and the
    // same code can be shown again.
    void failedWriteKeepsNothing_data()
    {
        QTest::addColumn<QString>("table");
        // Each row hides one table the scan writes to.
        QTest::newRow("no record of accepted codes") << u"accepted_payloads"_qs;
        QTest::newRow("no log table") << u"PointCardLog"_qs;
        QTest::newRow("no pending marks") << u"sync_pending"_qs;
    }

    void failedWriteKeepsNothing()
    {
        QFETCH(QString, table);
        PointCard card = makeCard(10, 2, 12, QString());
        const QStringList before = textsOf(card);
        // Renaming the table makes every write to it fail while the rest of the database works.
        QVERIFY(SQLiteHelper::getInstance().execute(u"ALTER TABLE `%1` RENAME TO hidden"_qs.arg(table)));
        const QString code = addCode(kMerchant, 0, u"3"_qs, 12);
        // Both the add and the exchange are refused, and the card in memory is unchanged.
        QCOMPARE(PointCardUtil::dPointQRCode(code, kMerchant, card, kMember), -1);
        QVERIFY(!PointCardUtil::dChangeQRCode(exchangeCode(kMerchant, 0, 12), kMerchant, card, kMember));
        QCOMPARE(textsOf(card), before);
        QVERIFY(SQLiteHelper::getInstance().execute(u"ALTER TABLE hidden RENAME TO `%1`"_qs.arg(table)));
        // After the rename back, restart so nothing cached from the failed attempt remains.
        restart();
        QCOMPARE(textsOf(storedCard(card.cardKey).value()), before);
        QVERIFY(logsOf(card.cardKey).isEmpty());
        // The same payload is now accepted, so the failed scan left no record of it.
        QCOMPARE(PointCardUtil::dPointQRCode(code, kMerchant, card, kMember), 3);
    }

    void acceptedScanStartsUpload()
    {
        RequestProbe probe;
        QVERIFY(probe.listen());
        // A listening probe replaces the closed port so the requests arrive.
        BuildConfig::setLoyaltyBaseUrl(probe.baseUrl());
        PointCard card = makeCard(10, 2, 12, QString());
        QCOMPARE(PointCardUtil::dPointQRCode(addCode(kMerchant, 0, u"3"_qs, 12), kMerchant, card, kMember), 3);
        // The scan's log goes up first, then the card.
        QTRY_VERIFY(probe.received().contains("/syncPointCardLogs/"));
        QTRY_VERIFY(probe.received().contains(card.cardKey.text().toLatin1()));
    }

    void newCardAndKey()
    {
        // An unbound card with a 12-point total and stores 12 and 15.
        const PointCard card = makeCard(12, 0, 0, u"12,15"_qs);
        // Keys are 32 upper-case hexadecimal characters.
        QCOMPARE(card.cardKey.text().size(), 32);
        for (const QChar c : card.cardKey.text())
            QVERIFY2(QStringLiteral("0123456789ABCDEF").contains(c), qPrintable(card.cardKey.text()));
        QCOMPARE(card.point.toInt(), 0);
        QCOMPARE(card.isUsed.toInt(), 0);
        QCOMPARE(card.isDeleted.toInt(), 0);
        // Update time and updater id start at 0, while the updater name field holds a value.
        QCOMPARE(card.lastUpdatedTime.toId(), qint64(0));
        QCOMPARE(card.lastUpdatedUserId.toId(), qint64(0));
        QVERIFY(card.lastUpdatedUser.isSet());
        QCOMPARE(card.totalPoints.toInt(), 12);
        QCOMPARE(card.name.text(), u"Coffee card"_qs);
        QCOMPARE(card.enableStoreIds.text(), u"12,15"_qs);
        // Each new card gets its own key.
        QVERIFY(makeCard(12, 0, 0, QString()).cardKey.text() != card.cardKey.text());

        // Characters are drawn with repetition from the UUID's digits.
        PointCardUtil::setRandomSource([](quint32) { return quint32(0); });
        // With every draw returning 0, all 32 picks land on the same character.
        const QString same = PointCardUtil::genCardKey();
        QCOMPARE(same.size(), 32);
        QCOMPARE(same, QString(32, same.at(0)));
        // The largest allowed draw, bound - 1, also repeats one character, so every draw stays in
        // range.
        PointCardUtil::setRandomSource([](quint32 bound) { return bound - 1; });
        const QString last = PointCardUtil::genCardKey();
        QCOMPARE(last, QString(32, last.at(0)));
    }

    void gridLayout_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("collected");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("dimmed");
        // Three points fit one row of 3; with 1 collected, slots 1 and 2 are dimmed.
        QTest::newRow("3: one row") << 3 << 1 << 1 << 3 << QList<int>{1, 2};
        QTest::newRow("4: two rows") << 4 << 0 << 2 << 2 << QList<int>{0, 1, 2, 3};
        // Seven points get 2 rows of 3, only 6 cells, so just slots 4 and 5 are dimmed.
        QTest::newRow("7: two rows of 3") << 7 << 4 << 2 << 3 << QList<int>{4, 5};
        QTest::newRow("7 with 6: slot 6 is beyond the grid") << 7 << 6 << 2 << 3 << QList<int>{};
        // Eleven points get 2 rows of 5; slot 10 has no cell.
        QTest::newRow("11: two rows of 5") << 11 << 9 << 2 << 5 << QList<int>{9};
        QTest::newRow("12 with 5: three rows of 4") << 12 << 5 << 3 << 4 << QList<int>{5, 6, 7, 8, 9, 10, 11};
        // A full or over-full card has no grid.
        QTest::newRow("full card") << 12 << 12 << 0 << 0 << QList<int>{};
        QTest::newRow("over-full card") << 12 << 13 << 0 << 0 << QList<int>{};
        // Zero or negative totals have no grid.
        QTest::newRow("no total") << 0 << -1 << 0 << 0 << QList<int>{};
        QTest::newRow("negative total") << -3 << -5 << 0 << 0 << QList<int>{};
        // Sixty points still use a grid of 3 rows of 20.
        QTest::newRow("60: the largest grid") << 60 << 57 << 3 << 20 << QList<int>{57, 58, 59};
        // Sixty-one points are written as text, with no grid.
        QTest::newRow("61: points as text") << 61 << 0 << 0 << 0 << QList<int>{};
    }
    void gridLayout()
    {
        QFETCH(int, total);
        QFETCH(int, collected);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QList<int>, dimmed);
        const PointCardGridLayout layout =
            PointCardUtil::pointCardGridLayout(QSizeF(400.7, 300.2), QSize(20, 20), total, collected);
        QCOMPARE(layout.outline, QRect(0, 0, 400, 300));
        QCOMPARE(layout.rows, rows);
        QCOMPARE(layout.columns, columns);
        QList<int> numbers;
        for (const auto &slot : layout.dimmedSlots) {
            numbers << slot.number;
            // Every dimmed slot's cell lies inside the outline.
            QVERIFY(layout.outline.contains(slot.cell.center()));
        }
        QCOMPARE(numbers, dimmed);
        // Text is chosen only above kMaxGridPoints while the card is not full.
        QCOMPARE(layout.pointsAsText, total > PointCardUtil::kMaxGridPoints && collected < total);
        if (columns > 0) {
            // One inner line fewer than there are columns, and likewise for rows.
            QCOMPARE(layout.verticalLines.size(), columns - 1);
            QCOMPARE(layout.horizontalLines.size(), rows - 1);
        }
    }

    void gridCellAndLockSizes()
    {
        // 7 points, 2 rows of 3 over 301 x 101: cells rounded up to 101 x 51.
        const PointCardGridLayout small =
            PointCardUtil::pointCardGridLayout(QSizeF(301, 101), QSize(30, 20), 7, 0);
        QCOMPARE(small.cellSize, QSize(101, 51));
        QCOMPARE(small.lockSize, QSize(30, 20));
        // With nothing collected, dimmedSlots.at(4) is slot 4, row 1 and column 1, so its cell
        // starts at 101, 51.
        const auto &slot4 = small.dimmedSlots.at(4);
        QCOMPARE(slot4.cell, QRect(101, 51, 101, 51));
        // The dimmed rectangle is the cell moved 1 pixel right and down.
        QCOMPARE(slot4.dimmed, QRect(102, 52, 101, 51));
        // The lock is centred with the offset rounded down: (101 - 30) / 2 = 35.5 gives 35, (51 -
        // 20) / 2 = 15.5 gives 15.
        QCOMPARE(slot4.lock, QRect(101 + 35, 51 + 15, 30, 20));
        // Lines sit at multiples of the cell size.
        QCOMPARE(small.verticalLines, (QList<int>{101, 202}));
        QCOMPARE(small.horizontalLines, (QList<int>{51}));

        // A lock taller than the cell is cut to the cell's height only.
        const PointCardGridLayout big = PointCardUtil::pointCardGridLayout(QSizeF(301, 101), QSize(90, 80), 7, 0);
        // The height 80 becomes the cell height 51; the width 90 is kept.
        QCOMPARE(big.lockSize, QSize(90, 51));
    }

    // A total from the services of a hundred million draws text, not cells.
    void hugeTotalShowsPointsAsText()
    {
        // An opaque red lock, so any lock drawn would show as red pixels.
        QImage lock(20, 20, QImage::Format_ARGB32);
        lock.fill(Qt::red);
        const PointCardImage drawn = PointCardUtil::genPointCardImg(QSizeF(296, 160), lock, 100000000, 3);
        QCOMPARE(drawn.image.size(), QSize(296, 160));
        int white = 0;
        for (int y = 0; y < drawn.image.height(); ++y) {
            for (int x = 0; x < drawn.image.width(); ++x) {
                const QColor c = drawn.image.pixelColor(x, y);
                QVERIFY2(c != QColor(Qt::red), "no lock is drawn");
                white += c == QColor(Qt::white) ? 1 : 0;
            }
        }
        QVERIFY2(white > 50, "the points are written on the card");
        // Near the left edge at mid-height the card is dimmed at half alpha, within 1 for
        // rounding.
        QVERIFY(qAbs(qAlpha(drawn.image.pixel(2, 80)) - 128) <= 1);
    }

    void gridImage()
    {
        QImage lock(20, 20, QImage::Format_ARGB32);
        lock.fill(Qt::red);
        const QSizeF view(400, 300);
        const auto alphaAt = [](const QImage &image, int x, int y) { return qAlpha(image.pixel(x, y)); };

        // 12 points, 5 collected: 3 rows of 4 cells of 100 x 100.
        const PointCardImage partial = PointCardUtil::genPointCardImg(view, lock, 12, 5);
        QCOMPARE(partial.frame, QRectF(0, 0, 400, 300));
        QCOMPARE(partial.image.size(), QSize(400, 300));
        const QImage &image = partial.image;
        // (120, 130) lies in slot 5, row 1 and column 1; its dim has a red channel of 0.
        QVERIFY(qAbs(alphaAt(image, 120, 130) - 128) <= 1); // slot 5: dimmed
        QCOMPARE(qRed(image.pixel(120, 130)), 0);
        // The 20 by 20 lock is centred in the 100 by 100 cell, covering 140 to 160 on both axes.
        QCOMPARE(image.pixelColor(150, 150), QColor(Qt::red)); // slot 5: its lock, centred
        QCOMPARE(alphaAt(image, 50, 130), 0); // slot 4: collected, the picture shows
        QCOMPARE(alphaAt(image, 50, 50), 0); // slot 0
        // Slot 11, row 2 and column 3, is dimmed too, with its lock at the cell centre 350, 250.
        QVERIFY(qAbs(alphaAt(image, 320, 230) - 128) <= 1); // slot 11
        QCOMPARE(image.pixelColor(350, 250), QColor(Qt::red));

        // Column boundary in the first row: white dots, not a solid line.
        int white = 0;
        int clear = 0;
        // Along x = 100, from y = 1 to 98, a dotted line leaves some pixels white and many clear.
        for (int y = 1; y < 99; ++y) {
            const QColor c = image.pixelColor(100, y);
            if (c == QColor(Qt::white))
                ++white;
            else if (c.alpha() == 0)
                ++clear;
        }
        QVERIFY2(white >= 25 && clear >= 50, qPrintable(u"%1 white, %2 clear"_qs.arg(white).arg(clear)));

        // 7 points with 6 collected: the 7th slot lies beyond the 2 x 3 grid and is not drawn.
        const QImage beyond = PointCardUtil::genPointCardImg(view, lock, 7, 6).image;
        // A full card for comparison.
        const QImage full = PointCardUtil::genPointCardImg(view, lock, 12, 12).image;
        for (const QImage *shown : {&beyond, &full}) {
            int dimmedPixels = 0;
            int outlinePixels = 0;
            for (int y = 0; y < shown->height(); ++y) {
                for (int x = 0; x < shown->width(); ++x) {
                    const QColor c = shown->pixelColor(x, y);
                    // Any visible pixel that is not white would be a dim or a lock.
                    if (c.alpha() > 0 && c != QColor(Qt::white))
                        ++dimmedPixels;
                    // White on the top row or the left column belongs to the outline.
                    if (c == QColor(Qt::white) && (x == 0 || y == 0))
                        ++outlinePixels;
                }
            }
            QCOMPARE(dimmedPixels, 0);
            QVERIFY(outlinePixels > 100);
        }
        // The full card shows the outline only: no inner lines either.
        QCOMPARE(full.pixelColor(200, 150).alpha(), 0);
        // On the full card the column boundary at x = 100 stays clear from top to bottom.
        for (int y = 1; y < 299; ++y)
            QCOMPARE(full.pixelColor(100, y).alpha(), 0);

        // No view: nothing to draw, and no failure.
        const PointCardImage none = PointCardUtil::genPointCardImg(QSizeF(), lock, 12, 5);
        QVERIFY(none.image.isNull());
        QCOMPARE(none.frame, QRectF(0, 0, 0, 0));
    }
};

// The stamp grid writes text, which needs the font database of a GUI application.
QTEST_MAIN(TestPointCardUtil)
#include "tst_pointcardutil.moc"
