/*
 * Checks the static helpers in Tools and Texts with Qt Test. Most checks are data-driven: each
 * _data method fills rows, and the matching method fetches one row at a time and compares. The
 * rows pin down edge cases of hex colour parsing, URL and email checks, %@ substitution, clamped
 * integer parsing, tag stripping, UUID shape, and the field listing and JSON conversion of
 * PointCard and StoreCategory. The message handler and the text lookup are process-wide hooks, so
 * cleanup clears both after every test function and none leaks into the next.
 */
#include "PointCard.h"
#include "StoreCategory.h"
#include "Texts.h"
#include "Tools.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup after each test function, so every test starts with no message handler
    // and no lookup installed.
    void cleanup()
    {
        Tools::setMessageHandler(nullptr);
        Texts::setLookup(nullptr);
    }

    void colorForHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        const QColor black(0, 0, 0);
        // Blanks and a leading # are dropped, and case does not matter: ff is 255, 88 is 136 and
        // 00 is 0.
        QTest::newRow("blanks, # and lower case") << u"  #ff8800 \n"_qs << QColor(255, 136, 0);
        QTest::newRow("no #") << u"0A1b2C"_qs << QColor(10, 27, 44);
        // Only exactly six hex digits yield a colour; three, five or seven digits, or no text at
        // all, give black.
        QTest::newRow("# and three digits") << u"#f80"_qs << black;
        QTest::newRow("# and five digits") << u"#ff880"_qs << black;
        QTest::newRow("seven digits") << u"ff88001"_qs << black;
        QTest::newRow("empty") << QString() << black;
        // Each pair is read only up to its first non-hex character. In FGA0x1, FG gives 15 from F
        // alone, A0 gives 160, and x1 gives 0. In GG0000 every pair reads as 0.
        QTest::newRow("pair without a leading digit") << u"GG0000"_qs << black;
        QTest::newRow("pair with only a leading digit") << u"FGA0x1"_qs << QColor(15, 160, 0);
        // After the # is removed, the pair " 8" starts with a blank and reads as 0, while FF and
        // FF give 255 each.
        QTest::newRow("blank inside a pair") << u"# 8FFFF"_qs << QColor(0, 255, 255);
    }
    void colorForHex()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor color = Tools::colorForHex(text);
        QCOMPARE(color, expected);
        // Alpha is 255 in every row, including the black fallback.
        QCOMPARE(color.alpha(), 255);
    }

    void validateUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("scheme alone") << u"http://"_qs << false;
        QTest::newRow("one more character") << u"http://a"_qs << true;
        QTest::newRow("address") << u"http://127.0.0.1:18080/pic.png"_qs << true;
        QTest::newRow("https") << u"https://example.net/"_qs << false;
        QTest::newRow("upper-case scheme") << u"HTTP://example.net/"_qs << false;
        QTest::newRow("leading blank") << u" http://example.net/"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void validateUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Tools::validateUrl(text), valid);
    }

    void validateEmail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The part before @ may hold letters, digits and . _ % + -, and the text after the last
        // dot must be two to four letters.
        QTest::newRow("plain") << u"member@example.net"_qs << true;
        QTest::newRow("signs before @") << u"a.b_c%d+e-f@mail.example.cn"_qs << true;
        QTest::newRow("two letters after dot") << u"a@b.cn"_qs << true;
        QTest::newRow("four letters after dot") << u"a@b.info"_qs << true;
        QTest::newRow("one letter after dot") << u"a@b.c"_qs << false;
        QTest::newRow("five letters after dot") << u"a@b.museum"_qs << false;
        QTest::newRow("no @") << u"member.example.net"_qs << false;
        QTest::newRow("nothing before @") << u"@example.net"_qs << false;
        QTest::newRow("text after the address") << u"a@b.cn x"_qs << false;
        QTest::newRow("text before the address") << u"x a@b.cn"_qs << false;
        // The match covers the whole text: a second address on a new line, or even one trailing
        // line break, fails it.
        QTest::newRow("second line") << u"a@b.cn\nb@c.cn"_qs << false;
        QTest::newRow("trailing line break") << u"a@b.cn\n"_qs << false;
    }
    void validateEmail()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Tools::validateEmail(text), valid);
    }

    void formatTexts_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in order") << u"On %@ at %@, %@."_qs << QStringList{u"1"_qs, u"2"_qs, u"3"_qs} << u"On 1 at 2, 3."_qs;
        // Placeholders with no value left become empty text.
        QTest::newRow("fewer values") << u"%@ and %@"_qs << QStringList{u"a"_qs} << u"a and "_qs;
        // %% turns into a single %, and %s and %d stay as they are. A value that itself contains
        // %@ is inserted literally and is not substituted again.
        QTest::newRow("no C formats") << u"100%% %s %d %@"_qs << QStringList{u"%@"_qs} << u"100% %s %d %@"_qs;
        // A lone % at the end stays unchanged.
        QTest::newRow("trailing percent") << u"50%"_qs << QStringList{} << u"50%"_qs;
    }

    void formatTexts()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(Tools::formatTexts(format, values), expected);
    }

    void intValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << u"12"_qs << 12;
        // Leading blanks and a sign are skipped, and reading stops at the first non-digit. Text
        // with no leading digits gives 0.
        QTest::newRow("blanks and sign") << u"  +7"_qs << 7;
        QTest::newRow("negative") << u"-3"_qs << -3;
        QTest::newRow("leading digits") << u"4 people"_qs << 4;
        QTest::newRow("text") << u"four"_qs << 0;
        QTest::newRow("empty") << QString() << 0;
        // Values outside the int range clamp to the int maximum or minimum instead of wrapping.
        QTest::newRow("huge") << u"99999999999999999999"_qs << std::numeric_limits<int>::max();
        QTest::newRow("huge negative") << u"-99999999999999999999"_qs << std::numeric_limits<int>::min();
    }

    void intValue()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(Tools::intValue(text), expected);
    }

    void stripTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Tags are removed along with the lower-case &nbsp; entity only.
        QTest::newRow("tags and nbsp") << u"a<b>b</b>&nbsp;c"_qs << u"abc"_qs;
        QTest::newRow("lone <") << u"1 < 2"_qs << u"1 < 2"_qs;
        // <> has nothing between its brackets, so it is not treated as a tag.
        QTest::newRow("empty tag stays") << u"x<>y"_qs << u"x<>y"_qs;
        QTest::newRow("attributes and line breaks") << u"<p class=\"x\"\n>hi</p\n>"_qs << u"hi"_qs;
        // A tag ends at the first >, so <<a> is removed and b>c is left behind.
        QTest::newRow("tag inside a tag") << u"<<a>b>c"_qs << u"b>c"_qs;
        // Tags are removed before &nbsp;, so the entity that is rejoined once <i> is gone is
        // removed as well.
        QTest::newRow("nbsp split by a tag") << u"x&nb<i>sp;y"_qs << u"xy"_qs;
        QTest::newRow("upper-case NBSP stays") << u"&NBSP;"_qs << u"&NBSP;"_qs;
    }
    void stripTags()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Tools::stripTags(text), expected);
    }

    void stripTagsKeepsAbsentText()
    {
        // A null input gives a null result, while an empty non-null input stays empty and
        // non-null.
        QVERIFY(Tools::stripTags(QString()).isNull());
        const QString empty(u""_qs);
        QVERIFY(!Tools::stripTags(empty).isNull());
        QCOMPARE(Tools::stripTags(empty), empty);
    }

    void getUUIDForm()
    {
        // The UUID must be upper-case hex in 8-4-4-4-12 groups, and 100 calls must all give
        // distinct values.
        const QRegularExpression form(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_qs);
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) {
            const QString uuid = Tools::getUUID();
            QVERIFY2(form.match(uuid).hasMatch(), qPrintable(uuid));
            seen.insert(uuid);
        }
        QCOMPARE(seen.size(), 100);
    }

    void arrayWithEntity()
    {
        // The template and instance overloads return the same names. There is one name per
        // EntityInfo field, in field order.
        const QStringList names = Tools::arrayWithEntity<PointCard>();
        QCOMPARE(Tools::arrayWithEntity(PointCard{}), names);
        QCOMPARE(names.size(), qsizetype(EntityInfo<PointCard>::fields.size()));
        QCOMPARE(names.first(), u"cardKey"_qs);
        QCOMPARE(names.last(), u"enableStoreIds"_qs);
        QCOMPARE(names.indexOf(u"memberId"_qs), 2);

        const QStringList categoryNames{u"mainCategoryID"_qs, u"mainCategoryName"_qs, u"storeCount"_qs,
                                        u"subCategories"_qs};
        QCOMPARE(Tools::arrayWithEntity<StoreCategory>(), categoryNames);
        QCOMPARE(Tools::arrayWithEntity(StoreCategory{}), categoryNames);
    }

    void dictionaryWithEntity()
    {
        PointCard card;
        card.cardKey = u"K-1"_qs;
        // This is 2^53+1, which a double cannot hold exactly. It must come back unchanged through
        // toInteger while the value still counts as a JSON number.
        card.memberId = qint64(9007199254740993LL);
        card.point = 7;
        card.storeId = u"15"_qs;
        const QJsonObject map = Tools::dictionaryWithEntity(card);

        // The keys are exactly the listed fields, with none missing and none extra.
        QCOMPARE(QStringList(map.keys()).size(), Tools::arrayWithEntity<PointCard>().size());
        for (const QString &name : Tools::arrayWithEntity<PointCard>())
            QVERIFY2(map.contains(name), qPrintable(name));
        QCOMPARE(map.value(u"cardKey"_qs), QJsonValue(u"K-1"_qs));
        QVERIFY(map.value(u"memberId"_qs).isDouble());
        QCOMPARE(map.value(u"memberId"_qs).toInteger(), 9007199254740993LL);
        QVERIFY(map.value(u"point"_qs).isDouble());
        QCOMPARE(map.value(u"point"_qs).toInt(), 7);
        // A number that arrived as text stays text.
        QCOMPARE(map.value(u"storeId"_qs), QJsonValue(u"15"_qs));
        // An unset string field is written as an empty string value, not as null.
        QCOMPARE(map.value(u"name"_qs), QJsonValue(QString()));
        QVERIFY(map.value(u"name"_qs).isString());
        QCOMPARE(map.value(u"lastUpdatedTime"_qs), QJsonValue(QString()));
    }

    void showMsgGoesThroughTheHook()
    {
        // Nothing installed: dropped without harm.
        Tools::showMsg(u"lost"_qs);

        QList<QPair<QString, QString>> shown;
        Tools::setMessageHandler([&shown](const QString &title, const QString &message) {
            shown.append({title, message});
        });
        // The one-argument form takes its title from Texts "warningTitle", which is a null string
        // while no lookup is set. The argument becomes the body unchanged.
        Tools::showMsg(u"no lookup yet"_qs);
        Texts::setLookup([](const QString &key) {
            return key == u"warningTitle"_qs ? u"Warning"_qs : QString();
        });
        Tools::showMsg(u"setPointDone"_qs);
        // The two-argument form passes both title and body through as given.
        Tools::showMsg(u"Title"_qs, u"Body"_qs);
        Tools::setMessageHandler(nullptr);
        // Once the handler is removed, this message is not recorded.
        Tools::showMsg(u"after removal"_qs);

        const QList<QPair<QString, QString>> expected{
            {QString(), u"no lookup yet"_qs}, {u"Warning"_qs, u"setPointDone"_qs}, {u"Title"_qs, u"Body"_qs}};
        QCOMPARE(shown, expected);
    }

    void textsLookup()
    {
        // With no lookup, and for keys the lookup does not know, get returns a null string.
        // Passing nullptr restores this behaviour.
        QCOMPARE(Texts::get(u"ok"_qs), QString());
        Texts::setLookup([](const QString &key) { return key == u"ok"_qs ? u"OK"_qs : QString(); });
        QCOMPARE(Texts::get(u"ok"_qs), u"OK"_qs);
        QCOMPARE(Texts::get(u"missing"_qs), QString());
        Texts::setLookup(nullptr);
        QCOMPARE(Texts::get(u"ok"_qs), QString());
    }
};

// The tests need no QApplication, so the appless main is enough.
QTEST_APPLESS_MAIN(TestTools)
#include "tst_tools.moc"
