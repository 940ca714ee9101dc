#include "AppPaths.h"
#include "PointCardPages.h"
#include "SQLiteHelper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kMember = 7;

// Cards of two members; one in five used, one in nine deleted, times mixed so
// that the list's order differs from the order of insertion.
QByteArray cards(int count)
{
    QJsonArray all;
    for (int i = 0; i < count; ++i) {
        for (const qint64 member : {kMember, kMember + 1}) {
            all.append(QJsonObject{{u"cardKey"_qs, u"card-%1-%2"_qs.arg(member).arg(i)},
                                   {u"memberId"_qs, member},
                                   {u"isUsed"_qs, i % 5 == 0 ? 1 : 0},
                                   {u"isDeleted"_qs, i % 9 == 0 ? 1 : 0},
                                   {u"lastUpdatedTime"_qs, (i * 37) % 101}});
        }
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

QStringList keysOf(const QList<PointCard> &list)
{
    QStringList keys;
    for (const PointCard &card : list)
        keys << card.cardKey.text();
    return keys;
}

} // namespace

class TestPointCardPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        AppPaths::setDataDir(m_dir->path());
    }

    void cleanup()
    {
        SQLiteHelper::resetInstance();
        AppPaths::setDataDir(QString());
    }

    // Read a page at a time, the rows are the whole list's, in its order,
    // across page ends, with nothing past the end.
    void rowsAreTheWholeListInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("less than a page") << 5;
        QTest::newRow("several pages") << 150;
    }
    void rowsAreTheWholeListInOrder()
    {
        QFETCH(int, count);
        SQLiteHelper &store = SQLiteHelper::getInstance();
        QVERIFY(store.refreshDataWithJSON<PointCard>(cards(count)));
        const QStringList expected = keysOf(store.getAllPointCard(kMember));

        PointCardPages pages;
        pages.reset(kMember);
        QCOMPARE(pages.size(), expected.size());
        QCOMPARE(pages.isEmpty(), expected.isEmpty());
        // From the end first, as a jump down the list reads a later page first.
        QStringList read(expected.size());
        for (int row = pages.size() - 1; row >= 0; --row) {
            const PointCard *card = pages.at(row);
            QVERIFY(card);
            QCOMPARE(card->memberId.toId(), kMember);
            read[row] = card->cardKey.text();
        }
        QCOMPARE(read, expected);
        QCOMPARE(keysOf(pages.all()), expected);
        QVERIFY(!pages.at(-1));
        QVERIFY(!pages.at(pages.size()));
    }

    // A reset reads the store again: a card deleted since is gone.
    void resetSeesChanges()
    {
        SQLiteHelper &store = SQLiteHelper::getInstance();
        QVERIFY(store.refreshDataWithJSON<PointCard>(cards(40)));
        PointCardPages pages;
        pages.reset(kMember);
        const int before = pages.size();
        const PointCard *first = pages.at(0);
        QVERIFY(first);
        PointCard gone = *first;
        QCOMPARE(keysOf(pages.all()).first(), gone.cardKey.text());

        gone.isDeleted = 1;
        QVERIFY(store.updateWithEntity(gone));
        pages.reset(kMember);
        QCOMPARE(pages.size(), before - 1);
        QVERIFY(pages.at(0));
        QVERIFY(pages.at(0)->cardKey.text() != gone.cardKey.text());
        QVERIFY(!keysOf(pages.all()).contains(gone.cardKey.text()));
    }
};

QTEST_GUILESS_MAIN(TestPointCardPages)
#include "tst_pointcardpages.moc"
