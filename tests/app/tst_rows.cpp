/*
 * Tests the store, coupon and point-card list rows, the point strips and the review content box by
 * filling them with records and then checking their child widgets. Each child is found by its
 * numeric tag through Views::withTag, then its text, visibility, style or geometry is compared.
 * Each test gets a fresh AppTestEnvironment and a text lookup that wraps most keys in angle
 * brackets, so an expected string such as "<averageCost>45" shows which text key a row used. The
 * data-driven tests pair each _data function with QFETCH in the test of the same name.
 */
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CellCoupon.h"
#include "CellPointCard.h"
#include "CellStore.h"
#include "Event.h"
#include "MyUIImageView.h"
#include "PartialDynamicContentBox.h"
#include "PartialPointCardPoint.h"
#include "PartialPointCardRow.h"
#include "PartialStoreRow.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "UILabelStyle.h"
#include "Views.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

using Style = void (*)(PhoneLabel *);

// The colour and font a label gets from a named style.
bool styledAs(PhoneLabel *label, Style style)
{
    // Applies the style to a fresh label, so the expected colour and font come from the style
    // itself rather than from fixed values; only colour and font are compared.
    PhoneLabel reference;
    style(&reference);
    return label->textColor() == reference.textColor() && label->font() == reference.font();
}

// A missing tag yields "(no label)" instead of a null dereference, so QCOMPARE reports a mismatch
// instead of crashing.
QString labelText(QWidget *row, int tag)
{
    auto *label = Views::withTag<PhoneLabel>(row, tag);
    return label ? label->text() : u"(no label)"_qs;
}

// Tag 1 is the picture in every row tested here; the cast gives null for any other widget type,
// and callers use the result unchecked.
MyUIImageView *imageOf(QWidget *row)
{
    return dynamic_cast<MyUIImageView *>(Views::withTag(row, 1));
}

// Only the exact on-image name counts as lit; any other image name, including an empty one, counts
// as unlit.
int litStars(const QList<PhoneImageView *> &stars)
{
    int lit = 0;
    for (PhoneImageView *star : stars)
        lit += star->imageName() == u"star_small_on.png"_qs ? 1 : 0;
    return lit;
}

} // namespace

// env is rebuilt before every test and released after it, so no test sees another test's
// environment.
class TestRows : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        // Pictures are asked of a port nobody listens on.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:1/"_qs);
        // "exchangeTimes" maps to a format with %d, so a remaining count shows as "3 more to go";
        // every other key comes back as "<key>", for example "<toExchange>".
        Texts::setLookup([](const QString &key) {
            if (key == u"exchangeTimes"_qs)
                return u"%d more to go"_qs;
            return u"<"_qs + key + u'>';
        });
    }
    void cleanup()
    {
        // Clears the address set in init so it does not outlive the test.
        BuildConfig::setLoyaltyBaseUrl(QString());
        env.reset();
    }

    // An over-large rate is clamped to 5, a text rate is parsed, and a negative or unset rate
    // lights none.
    void storeStarsByRate_data()
    {
        QTest::addColumn<Field>("rate");
        QTest::addColumn<int>("lit");
        QTest::newRow("3") << Field(3) << 3;
        QTest::newRow("above 5") << Field(7) << 5;
        QTest::newRow("unset") << Field() << 0;
        QTest::newRow("as text") << Field(u"4"_qs) << 4;
        QTest::newRow("negative") << Field(-2) << 0;
    }
    void storeStarsByRate()
    {
        QFETCH(Field, rate);
        QFETCH(int, lit);
        CellStore cell;
        Store store;
        store.rate = rate;
        cell.setCellValue(store);
        QList<PhoneImageView *> stars;
        // Tags 5 to 9 are the five stars, left to right.
        for (int tag = 5; tag <= 9; ++tag)
            stars << Views::withTag<PhoneImageView>(&cell, tag);
        // Guards the loops below, which dereference every star.
        QVERIFY(!stars.contains(nullptr));
        QCOMPARE(litStars(stars), lit);
        // A store without a rating shows no stars rather than five grey ones.
        for (PhoneImageView *star : std::as_const(stars))
            QCOMPARE(star->isVisibleTo(&cell), rate.isSet());
        // Lit stars come first.
        for (int k = 0; k < 5; ++k)
            QCOMPARE(stars[k]->imageName() == u"star_small_on.png"_qs, k < lit);
    }

    void storeRowFill()
    {
        CellStore cell;
        // The reuse identifier is the class name.
        QCOMPARE(cell.reuseIdentifier(), u"CellStore"_qs);
        Store store;
        store.storeName = Field(u"Harbour Noodle House"_qs);
        store.discount = Field(u"10% off"_qs);
        store.cost = Field(45);
        store.storePicUrl = Field(u"http://127.0.0.1:1/pics/store.png"_qs);
        cell.setCellValue(store);
        QCOMPARE(labelText(&cell, 2), u"Harbour Noodle House"_qs);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&cell, 2), UILabelStyle::CellByTitle));
        QCOMPARE(labelText(&cell, 3), u"10% off"_qs);
        // The cost is prefixed with the "averageCost" text, which the test lookup renders as
        // "<averageCost>".
        QCOMPARE(labelText(&cell, 4), u"<averageCost>45"_qs);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&cell, 4), UILabelStyle::CellByAverageCost));
        QCOMPARE(imageOf(&cell)->imageUrl(), u"http://127.0.0.1:1/pics/store.png"_qs);

        // A refill with a store lacking cost leaves nothing of the first.
        Store bare;
        // The second store sets only a name, so every other field must be cleared by the refill,
        // not kept from the first store.
        bare.storeName = Field(u"Golden Wok"_qs);
        cell.setCellValue(bare);
        QCOMPARE(labelText(&cell, 2), u"Golden Wok"_qs);
        // The discount label is emptied, not hidden.
        QCOMPARE(labelText(&cell, 3), QString());
        QCOMPARE(imageOf(&cell)->imageUrl(), QString());
        // No cost: no "Average cost:" with nothing after it.
        QVERIFY(!Views::withTag(&cell, 4)->isVisibleTo(&cell));
        // Refilling with a store that has a cost shows tag 4 again, so hiding it is redone on
        // every fill.
        cell.setCellValue(store);
        QVERIFY(Views::withTag(&cell, 4)->isVisibleTo(&cell));
    }

    // The row a point card or coupon shows by itself: a record of several
    // stores, or one whose store cannot be looked up (offline).
    void recordStoreRow_data()
    {
        QTest::addColumn<int>("storeId");
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<QString>("enableStoreIds");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("pictureUrl");
        // full already starts with the test base address, so it is expected back unchanged.
        const QString full = u"http://127.0.0.1:1/merchantImgs/salesEventImgs/e.png"_qs;
        // Rows with store id 0 and several enabled ids expect the "validAtStores" text as the
        // discount; a blank or missing store name falls back to the record's own name.
        QTest::newRow("several stores, no store name")
            << 0 << QString() << u"1,2,3"_qs << full << u"Dining group card"_qs << u"<validAtStores>"_qs << full;
        QTest::newRow("several stores with a store name")
            << 0 << u"Bund Noodle House"_qs << u"1,2"_qs << full << u"Bund Noodle House"_qs << u"<validAtStores>"_qs
            << full;
        QTest::newRow("blank store name") << 0 << u"  "_qs << u"1,2"_qs << full << u"Dining group card"_qs
                                          << u"<validAtStores>"_qs << full;
        QTest::newRow("one store, its name") << 1 << u"Bund Noodle House"_qs << u"1"_qs << full
                                             << u"Bund Noodle House"_qs << QString() << full;
        QTest::newRow("picture file name") << 1 << u"Bund Noodle House"_qs << u"1"_qs << u"e.png"_qs
                                           << u"Bund Noodle House"_qs << QString() << u"(completed) e.png"_qs;
        QTest::newRow("no picture") << 1 << QString() << u"1"_qs << QString() << u"Dining group card"_qs
                                    << QString() << QString();
    }
    void recordStoreRow()
    {
        QFETCH(int, storeId);
        QFETCH(QString, storeName);
        QFETCH(QString, enableStoreIds);
        QFETCH(QString, picture);
        QFETCH(QString, name);
        QFETCH(QString, discount);
        QFETCH(QString, pictureUrl);
        const PartialStoreRow::Record record{Field(1001),
                                             Field(storeId),
                                             storeName.isNull() ? Field() : Field(storeName),
                                             Field(enableStoreIds),
                                             Field(u"Dining group card"_qs),
                                             picture.isNull() ? Field() : Field(picture)};
        // A file name is completed against the service's address of the run.
        if (pictureUrl.startsWith(u"(completed) "_qs))
            pictureUrl = Event::genFullImagePath(pictureUrl.section(u' ', 1));
        const Store store = PartialStoreRow::recordStore(record);
        QCOMPARE(store.storeName.text(), name);
        // Digits are stripped before comparing, so the check holds whatever number the discount
        // text carries.
        QCOMPARE(store.discount.text().replace(QRegularExpression(u"\\d+"_qs), QString()), discount);
        QCOMPARE(store.storePicUrl.text(), pictureUrl);
        // A store built from a record never has a cost or a rating.
        QVERIFY(store.cost.text().isEmpty());
        QVERIFY(!store.rate.isSet());
    }

    void storeRowFadesIn()
    {
        CellStore cell;
        // With animations on, the name label starts fully transparent and QTRY_COMPARE polls until
        // the fade reaches 1.
        Animations::setEnabled(true);
        cell.setCellValue(Store(), true);
        QWidget *name = Views::withTag(&cell, 2);
        QCOMPARE(Animations::opacity(name), 0.0);
        QTRY_COMPARE(Animations::opacity(name), 1.0);
        // Turned off again so later fills in this test do not animate.
        Animations::setEnabled(false);
        // Without the fade the row is opaque at once, even after a fade.
        cell.setCellValue(Store(), false);
        QCOMPARE(Animations::opacity(name), 1.0);
        // The picture, tag 1, is opaque at once as well as the name.
        QCOMPARE(Animations::opacity(Views::withTag(&cell, 1)), 1.0);
    }

    void imageAddressRule_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("relative");
        QTest::newRow("full address") << u"http://cdn.example/a.png"_qs << false;
        QTest::newRow("file name") << u"a.png"_qs << true;
        QTest::newRow("https is not taken as full") << u"https://cdn.example/a.png"_qs << true;
    }
    void imageAddressRule()
    {
        QFETCH(QString, picture);
        QFETCH(bool, relative);
        const QString address = relative ? Event::genFullImagePath(picture) : picture;
        // Confirms the relative rows really got the base address from init as their prefix.
        QVERIFY(address.startsWith(u"http://127.0.0.1:1/"_qs) == relative);
        CellCoupon coupon;
        MemberCoupons record;
        record.picture = Field(picture);
        // The coupon and point-card rows must apply the same rule to their picture.
        coupon.setCellValue(record);
        QCOMPARE(imageOf(&coupon)->imageUrl(), address);
        CellPointCard card;
        PointCard pointCard;
        pointCard.picture = Field(picture);
        card.setCellValue(pointCard);
        QCOMPARE(imageOf(&card)->imageUrl(), address);
    }

    void couponRowFill()
    {
        CellCoupon cell;
        Event event;
        event.storeName = Field(u"Corner Bakery"_qs);
        event.name = Field(u"Free croissant"_qs);
        const qint64 start = QDateTime(QDate(2012, 11, 7), QTime(0, 0)).toMSecsSinceEpoch();
        // The end time at noon still shows only its day in the duration label.
        const qint64 end = QDateTime(QDate(2012, 11, 30), QTime(12, 0)).toMSecsSinceEpoch();
        event.startTime = Field(start);
        event.endTime = Field(end);
        cell.setCellValue(event);
        QCOMPARE(labelText(&cell, 2), u"Corner Bakery"_qs);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&cell, 2), UILabelStyle::CellByTitle));
        QCOMPARE(labelText(&cell, 3), u"Free croissant"_qs);
        QCOMPARE(labelText(&cell, 4), u"2012-11-07 ~ 2012-11-30"_qs);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&cell, 4), UILabelStyle::CellByDuration));
        // An offer has no uses of a member: no line, not dimmed.
        QVERIFY(!Views::withTag<PhoneLabel>(&cell, 5)->isVisibleTo(&cell));
        QVERIFY(!cell.isSpent());
    }

    void pointCardRowShowsStrip()
    {
        CellPointCard cell;
        PointCard card;
        card.storeName = Field(u"Green Leaf"_qs);
        card.name = Field(u"Tea card"_qs);
        card.brief = Field(u"Ten stamps, one pot"_qs);
        card.point = Field(7);
        // The total is given as text, yet the remaining count below is still 10 minus 7, which is
        // 3.
        card.totalPoints = Field(u"10"_qs);
        card.isUsed = Field(0);
        // No strip exists before the first fill.
        QVERIFY(!cell.pointStrip());
        cell.setCellValue(card);
        QCOMPARE(labelText(&cell, 2), u"Green Leaf"_qs);
        QCOMPARE(labelText(&cell, 3), u"Tea card"_qs);
        QCOMPARE(labelText(&cell, 4), u"Ten stamps, one pot"_qs);
        // For a point card the button at tag 5 is hidden and the strip container at tag 6 is
        // shown.
        QVERIFY(Views::withTag<PhoneButton>(&cell, 5)->isHidden());
        QVERIFY(!Views::withTag(&cell, 6)->isHidden());
        PartialPointCardPoint *strip = cell.pointStrip();
        QVERIFY(strip);
        QCOMPARE(labelText(strip, 1), u"7"_qs);
        QCOMPARE(labelText(strip, 3), u"3 more to go"_qs);

        // The strip is reused by the next fill.
        card.point = Field(10);
        cell.setCellValue(card);
        QCOMPARE(cell.pointStrip(), strip);
        // The same strip object is updated; no second strip is added to the container.
        QCOMPARE(Views::withTag(&cell, 6)->findChildren<PartialPointCardPoint *>().size(), 1);
        QCOMPARE(labelText(strip, 3), u"<toExchange>"_qs);
    }

    // Once isUsed is 1 the status is "toExchanged" whatever the points; otherwise points at or
    // above the total give "toExchange"; only a real remaining count keeps the normal style.
    void pointsStrip_data()
    {
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("isUsed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("normalStyle");
        QTest::newRow("7 of 10") << 7 << 10 << 0 << u"3 more to go"_qs << true;
        QTest::newRow("10 of 10") << 10 << 10 << 0 << u"<toExchange>"_qs << false;
        // Twelve of ten still reads "toExchange", never a negative count.
        QTest::newRow("over the total") << 12 << 10 << 0 << u"<toExchange>"_qs << false;
        QTest::newRow("exchanged, few points") << 3 << 10 << 1 << u"<toExchanged>"_qs << false;
        QTest::newRow("exchanged, full") << 10 << 10 << 1 << u"<toExchanged>"_qs << false;
    }
    void pointsStrip()
    {
        QFETCH(int, point);
        QFETCH(int, total);
        QFETCH(int, isUsed);
        QFETCH(QString, status);
        QFETCH(bool, normalStyle);
        PartialPointCardPoint strip;
        strip.setValue(point, total, isUsed);
        QCOMPARE(labelText(&strip, 1), QString::number(point));
        QCOMPARE(labelText(&strip, 2), QString::number(total));
        QCOMPARE(labelText(&strip, 3), status);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&strip, 3),
                         normalStyle ? UILabelStyle::CellByPointCardNormal : UILabelStyle::CellByPointCardOver));
    }

    // Only the first %d, %@, %ld or %i is replaced and %% turns into a single %; conversions such
    // as %s, %n and %x stay as literal text.
    void integerFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("%d") << u"%d more"_qs << u"3 more"_qs;
        QTest::newRow("%@") << u"still %@"_qs << u"still 3"_qs;
        QTest::newRow("%ld") << u"%ld left"_qs << u"3 left"_qs;
        QTest::newRow("percent sign") << u"100%% sure: %i"_qs << u"100% sure: 3"_qs;
        QTest::newRow("one place only") << u"%d and %d"_qs << u"3 and %d"_qs;
        QTest::newRow("no place") << u"almost there"_qs << u"almost there"_qs;
        QTest::newRow("hostile") << u"%s%n%x"_qs << u"%s%n%x"_qs;
    }
    void integerFormats()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(PartialPointCardPoint::formatInteger(format, 3), text);
    }

    void textRow()
    {
        // Tag 2 is the container that holds the row's strip.
        PartialPointCardRow row;
        QWidget *container = Views::withTag(&row, 2);
        QVERIFY(container);
        // With 4 of 10 and isUsed 0, the strip reads 4 and its status is "6 more to go".
        row.setValue(u"Stamp card"_qs, 4, 10, 0);
        QCOMPARE(labelText(&row, 1), u"Stamp card"_qs);
        QVERIFY(styledAs(Views::withTag<PhoneLabel>(&row, 1), UILabelStyle::CellByDuration));
        const auto strips = container->findChildren<PartialPointCardPoint *>();
        QCOMPARE(strips.size(), 1);
        QCOMPARE(labelText(strips.first(), 1), u"4"_qs);
        QCOMPARE(labelText(strips.first(), 3), u"6 more to go"_qs);

        // Only a text, or missing points: no strip.
        row.setValue(u"Coupon"_qs, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(labelText(&row, 1), u"Coupon"_qs);
        QVERIFY(container->findChildren<PartialPointCardPoint *>().isEmpty());
        // Only isUsed is missing here, yet that alone is enough to leave out the strip.
        row.setValue(u"Half"_qs, 4, 10, std::nullopt);
        QVERIFY(container->findChildren<PartialPointCardPoint *>().isEmpty());
    }

    // A star of 0 or -1 creates no star images; a null date and an empty date both leave out the
    // date label.
    void contentBox_data()
    {
        QTest::addColumn<int>("star");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<int>("lit");
        QTest::addColumn<int>("starCount");
        QTest::newRow("3 stars, no date") << 3 << QString() << false << 3 << 5;
        QTest::newRow("3 stars, empty date") << 3 << QString() << true << 3 << 5;
        QTest::newRow("0 stars, date") << 0 << u"2012-11-07"_qs << true << 0 << 0;
        QTest::newRow("store detail") << -1 << QString() << false << 0 << 0;
    }
    void contentBox()
    {
        QFETCH(int, star);
        QFETCH(QString, date);
        QFETCH(bool, hasDate);
        QFETCH(int, lit);
        QFETCH(int, starCount);
        const QString body = u"Friendly staff and a quiet corner by the window. The noodles came quickly and "
                             u"the broth was rich."_qs;
        // The box is 309 wide with a 36-high head, a title at x 10 that is 215 wide, and 13-pixel
        // stars stepping right from x 220 at y 11.
        PartialDynamicContentBox box(u"Alice"_qs, star, body, hasDate ? std::optional(date) : std::nullopt);
        QCOMPARE(box.width(), 309);
        QCOMPARE(box.headView()->geometry(), QRect(0, 0, 309, 36));
        QCOMPARE(box.titleLabel()->text(), u"Alice"_qs);
        QCOMPARE(box.titleLabel()->geometry(), QRect(10, 0, 215, 36));

        const QList<PhoneImageView *> stars = box.stars();
        QCOMPARE(stars.size(), starCount);
        QCOMPARE(litStars(stars), lit);
        for (int i = 0; i < stars.size(); ++i)
            QCOMPARE(stars[i]->geometry(), QRect(220 + 13 * i, 11, 13, 13));

        // 289 is the box width less a 10-pixel margin on each side, matching the content label
        // width checked below.
        const QSizeF need = PartialDynamicContentBox::getSize(body, 12, 289);
        // Makes sure the sample text wraps, so the height check below is not a single-line case.
        QVERIFY(need.height() > QFontMetricsF(Fonts::system(12)).height() * 1.5); // two lines or more
        const QRect content = box.contentLabel()->geometry();
        QCOMPARE(content.topLeft(), QPoint(10, 5));
        QCOMPARE(content.width(), 289);
        // The label height is the text height rounded up, for example 30.2 becomes 31.
        QCOMPARE(content.height(), int(std::ceil(need.height())));

        const bool dateShown = hasDate && !date.isEmpty();
        QCOMPARE(box.dateLabel() != nullptr, dateShown);
        // QRect::bottom is top plus height minus 1, so adding 1 gives the height of the middle
        // area.
        int middleBottom = content.bottom() + 1;
        if (dateShown) {
            const QRect dateRect = box.dateLabel()->geometry();
            // The date sits 5 below the content and is 21 high and 299 wide. For content 30 high
            // at y 5, the content bottom is 34, the date spans y 40 to 60, and the middle height
            // is 61.
            QCOMPARE(dateRect, QRect(0, content.bottom() + 1 + 5, 299, 21));
            QCOMPARE(box.dateLabel()->text(), date);
            QVERIFY(box.dateLabel()->alignment() & Qt::AlignRight);
            middleBottom = dateRect.bottom() + 1;
        }
        QCOMPARE(box.middleView()->geometry(), QRect(0, 36, 309, middleBottom));
        QCOMPARE(box.footView()->geometry(), QRect(0, 36 + middleBottom, 309, 5));
        // Using the same numbers, the box is 36 + 61 + 5 = 102 high.
        QCOMPARE(box.height(), 36 + middleBottom + 5);
    }

    void contentBoxSizes()
    {
        // Empty text takes no space at all.
        QCOMPARE(PartialDynamicContentBox::getSize(QString(), 12, 289), QSizeF(0, 0));
        const QSizeF one = PartialDynamicContentBox::getSize(u"short"_qs, 12, 289);
        // Two 40-character words cannot fit in 100 pixels, so they must wrap to more height than
        // one short word.
        const QSizeF wide = PartialDynamicContentBox::getSize(QString(40, u'x') + u' ' + QString(40, u'x'), 12, 100);
        QVERIFY(one.height() > 0);
        QVERIFY(wide.height() > one.height());
        // The test takes ownership of the returned box through unique_ptr.
        std::unique_ptr<PartialDynamicContentBox> detail(
            PartialDynamicContentBox::initWithStoreDetail(u"Introduction"_qs, u"Open daily."_qs));
        QVERIFY(detail->stars().isEmpty());
        QVERIFY(!detail->dateLabel());
        QCOMPARE(detail->contentLabel()->text(), u"Open daily."_qs);
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestRows)
#include "tst_rows.moc"
