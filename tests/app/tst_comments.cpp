// Store comments against the reference services: the list with its stars
// and heights, the form's ratings, saving a new comment and editing it, and
// the way through the login for a member who is not logged in.
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CommentListCtrl.h"
#include "HttpClient.h"
#include "Images.h"
#include "LoginCtrl.h"
#include "MyCommentCtrl.h"
#include "NavigationController.h"
#include "PartialDynamicContentBox.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ScreenTools.h"
#include "ServiceFixture.h"
#include "Tools.h"
#include "UserMgr.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper bound in milliseconds for every asynchronous wait in this test. The signal spies and QTRY
// macros use it, so a step that depends on the services fails after 15 seconds instead of hanging.
constexpr int kWaitMs = 15000;

// Builds a Comment with only the given ratings set. An empty optional leaves that field
// default-constructed, and the "no ratings" row of starsOf depends on that.
Comment rated(std::optional<int> service, std::optional<int> quality, std::optional<int> setting,
              std::optional<int> value)
{
    Comment comment;
    // Each argument is paired with a pointer to its member, so one loop sets all four. The order
    // fixes how arguments map to fields: service, quality, setting goes to enviromentRate, and
    // value goes to cpRate.
    const std::pair<Field Comment::*, std::optional<int>> ratings[] = {{&Comment::serviceRate, service},
                                                                       {&Comment::qualityRate, quality},
                                                                       {&Comment::enviromentRate, setting},
                                                                       {&Comment::cpRate, value}};
    for (const auto &[field, rating] : ratings) {
        if (rating)
            comment.*field = Field(*rating);
    }
    return comment;
}

// A star counts as lit only when its Normal-state picture equals the lit star picture pixel for
// pixel. Comparing as QImage lets two separately loaded pixmaps match.
bool starLit(PhoneButton *star)
{
    return star->image(PhoneButton::Normal).toImage() == Images::named(u"star_on.png"_qs).toImage();
}

} // namespace

// The services start once for the whole run. init and cleanup build and tear down a fresh
// environment, and any window, around every test slot.
class TestComments : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    // env is rebuilt by init and reset at the end of cleanup. window is replaced by each openList
    // call. nav and list are set only by openList, so they mean something only after it runs in
    // the same test.
    std::unique_ptr<AppTestEnvironment> env;
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    CommentListCtrl *list = nullptr;

    // A new catalogue member; its outer id.
    QString newMember()
    {
        // Registration must come first: the outer id is looked up for the account just registered,
        // with the password it was given.
        return services.outerMemberIdFor(services.registerMember(u"critic"_qs), u"secret1"_qs);
    }
    void openList(int storeId)
    {
        // Replacing the window destroys the previous one, so each openList starts a new stack with
        // MainCtrl at the bottom and the list on top.
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        list = new CommentListCtrl;
        list->setStoreId(Field(storeId));
        // The spy is created before the push, so a listLoaded emitted while the list appears is
        // still counted.
        QSignalSpy loaded(list, &CommentListCtrl::listLoaded);
        nav->pushViewController(list, false);
        QVERIFY(loaded.wait(kWaitMs));
    }
    MyCommentCtrl *openForm()
    {
        QTest::mouseClick(list->writeButton(), Qt::LeftButton);
        // When no member is logged in, the write button opens the login screen instead. The cast
        // then gives null, and every caller checks for that.
        auto *form = qobject_cast<MyCommentCtrl *>(nav->topViewController());
        // The view is forced to load so that the form starts fetching the comment it may already
        // hold. The wait result is not checked; callers verify the form's text themselves.
        if (form && !form->isViewLoaded())
            form->view();
        if (form) {
            QSignalSpy loaded(form, &MyCommentCtrl::commentLoaded);
            loaded.wait(kWaitMs);
        }
        return form;
    }
    // Saves and answers the closing alert; the list shown again after it.
    QString save(MyCommentCtrl *form)
    {
        // The spy goes on the list before the click, so the reload that follows the dismissed
        // alert is awaited. If no alert appears in time, the returned "(no alert)" makes the
        // caller's QCOMPARE fail with a readable value.
        QSignalSpy loaded(list, &CommentListCtrl::listLoaded);
        QTest::mouseClick(form->commentBtn(), Qt::LeftButton);
        if (!QTest::qWaitFor([] { return topAlert() != nullptr; }, kWaitMs))
            return u"(no alert)"_qs;
        const QString message = topAlert()->message();
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        loaded.wait(kWaitMs);
        return message;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(services.start(), qPrintable(services.error()));
        // init sets the same host again after building each new environment, so every test points
        // at the fixture's catalogue port.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
    }
    void cleanup()
    {
        // The window goes first. The test then waits until HttpClient has nothing in flight or
        // queued, so no reply from this test arrives during the next one. env is reset last.
        window.reset();
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, kWaitMs);
        env.reset();
    }

    void starsOf_data()
    {
        QTest::addColumn<Comment>("comment");
        QTest::addColumn<int>("stars");
        // These rows agree with the four ratings averaged and rounded down. For example,
        // 5+5+4+4=18 and 18/4 gives 4; 3+4+4+4=15 gives 3; 1+1+1+2=5 gives 1. With no ratings the
        // result is 0.
        QTest::newRow("5 5 4 4") << rated(5, 5, 4, 4) << 4;
        QTest::newRow("1 1 1 2") << rated(1, 1, 1, 2) << 1;
        QTest::newRow("no ratings") << rated({}, {}, {}, {}) << 0;
        QTest::newRow("sum 15") << rated(3, 4, 4, 4) << 3;
    }
    void starsOf()
    {
        QFETCH(Comment, comment);
        QFETCH(int, stars);
        QCOMPARE(CommentListCtrl::starsOf(comment), stars);
    }

    void listShowsTheStoresComments()
    {
        // An empty outer member id means no member is logged in. The list still loads the store's
        // comments.
        UserMgr::setOutMemberId(QString());
        openList(1);
        QCOMPARE(list->title(), u"<comment>"_qs);
        QVERIFY(!list->commentData().isEmpty());
        const Comment &first = list->commentData().first();
        // Expected height of the first row: the size of the text box at font 12 and width 289, its
        // height rounded up, plus 82. A box 40.2 high gives 41+82=123.
        const int expected =
            int(std::ceil(PartialDynamicContentBox::getSize(first.comment.text(), 12, 289).height())) + 82;
        QCOMPARE(list->heightForRow(list->tView(), IndexPath{0, 0}), expected);
        // A row index equal to the count, one past the last comment, gives height 0.
        QCOMPARE(list->heightForRow(list->tView(), IndexPath{0, int(list->commentData().size())}), 0);
    }

    void loggedOutGoesThroughTheLogin()
    {
        UserMgr::setOutMemberId(QString());
        openList(2);
        QTest::mouseClick(list->writeButton(), Qt::LeftButton);
        auto *login = qobject_cast<LoginCtrl *>(nav->topViewController());
        QVERIFY(login);
        // The list itself is the login's delegate, so the login result comes back to it.
        QCOMPARE(login->delegate(), static_cast<LoginCtrlDelegate *>(list));
        // The login screen leaves and tells the list: the form opens by itself.
        nav->popViewControllerAnimated(false);
        // This stands in for a successful login. The member id must be set before
        // responFinsihed(true), because the list then pushes the form straight away.
        UserMgr::setOutMemberId(newMember());
        list->responFinsihed(true);
        QVERIFY(qobject_cast<MyCommentCtrl *>(nav->topViewController()));
    }

    void writeThenEditOneComment()
    {
        // The count is taken before writing, so the test can check that exactly one comment is
        // added and that editing adds none.
        const QString member = newMember();
        QVERIFY(!member.isEmpty());
        UserMgr::setOutMemberId(member);
        openList(3);
        const qsizetype before = list->commentData().size();
        MyCommentCtrl *form = openForm();
        QVERIFY(form);
        QVERIFY(form->contentText()->toPlainText().isEmpty());

        // Ctrl+Return sends as the button does (Return alone starts a line).
        QTest::keyClick(form->contentText(), Qt::Key_Return, Qt::ControlModifier);
        // With empty text, Ctrl+Return gives the same missing-text alert as the button.
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputCommentMiss>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QVERIFY(!topAlert());

        // Empty text: the alert, then the text view takes the focus.
        QTest::mouseClick(form->commentBtn(), Qt::LeftButton);
        // The button shows the same missing-text alert. After it is dismissed, the text view holds
        // the focus so the member can type.
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputCommentMiss>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form->contentText());

        // The third star then the first of service; quality at 5; the rest untouched.
        QTest::mouseClick(form->star(MyCommentCtrl::ServiceGroup, 3), Qt::LeftButton);
        // A star click sets the group's rate to that star's number and lights the stars up to it.
        // Choosing 1 after 3 turns star 2 off again.
        QVERIFY(starLit(form->star(MyCommentCtrl::ServiceGroup, 3)));
        QCOMPARE(form->myComment().serviceRate.toInt(), 3);
        QTest::mouseClick(form->star(MyCommentCtrl::ServiceGroup, 1), Qt::LeftButton);
        QVERIFY(starLit(form->star(MyCommentCtrl::ServiceGroup, 1)));
        QVERIFY(!starLit(form->star(MyCommentCtrl::ServiceGroup, 2)));
        QCOMPARE(form->myComment().serviceRate.toInt(), 1);
        QTest::mouseClick(form->star(MyCommentCtrl::QualityGroup, 5), Qt::LeftButton);
        // The text is typed with leading and trailing spaces and markup. It must come back from
        // the services unchanged.
        QTest::keyClicks(form->contentText(), u"  Tasty <b>noodles</b>  "_qs);
        QCOMPARE(save(form), u"<saveCommentDone>"_qs);
        QTRY_COMPARE(nav->topViewController(), list);
        QCOMPARE(list->commentData().size(), before + 1);
        // The lambda reads the list afresh on every call because the list reloads after each save.
        // It returns the first comment whose text contains "noodles".
        const auto mine = [&]() -> std::optional<Comment> {
            for (const Comment &comment : list->commentData()) {
                if (comment.comment.text().contains(u"noodles"_qs))
                    return comment;
            }
            return std::nullopt;
        };
        QVERIFY(mine());
        QCOMPARE(mine()->comment.text(), u"  Tasty <b>noodles</b>  "_qs);
        // Untouched groups went out as 3.
        QCOMPARE((QList<int>{mine()->serviceRate.toInt(), mine()->qualityRate.toInt(),
                             mine()->enviromentRate.toInt(), mine()->cpRate.toInt()}),
                 (QList<int>{1, 5, 3, 3}));

        // Editing: the form loads the comment; the list keeps one comment of the member.
        form = openForm();
        // The second open finds the member's saved comment: the form shows its text and its
        // quality star lit at 5.
        QVERIFY(form);
        QCOMPARE(form->contentText()->toPlainText(), u"  Tasty <b>noodles</b>  "_qs);
        QVERIFY(starLit(form->star(MyCommentCtrl::QualityGroup, 5)));
        form->contentText()->setPlainText(u"Still tasty"_qs);
        form->contentText()->moveCursor(QTextCursor::End);
        // Return alone inserts a line break at the end and sends nothing, so no alert appears. The
        // saved text is therefore "Still tasty\nnoodles".
        QTest::keyClick(form->contentText(), Qt::Key_Return);
        QTest::keyClicks(form->contentText(), u"noodles"_qs);
        QVERIFY(!topAlert());
        QCOMPARE(save(form), u"<saveCommentDone>"_qs);
        QTRY_COMPARE(nav->topViewController(), list);
        // The count stays at before + 1, so saving the edit replaces the member's comment rather
        // than adding a second one.
        QCOMPARE(list->commentData().size(), before + 1);
        QCOMPARE(mine()->comment.text(), u"Still tasty\nnoodles"_qs);
    }
};

QTEST_MAIN(TestComments)
#include "tst_comments.moc"
