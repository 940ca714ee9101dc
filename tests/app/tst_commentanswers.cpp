// The comment form against answers the reference services never give: an
// empty save answer, a failed request, a refusal, and texts too long for
// the service's form body.
#include "AppTestSupport.h"
#include "CommentListCtrl.h"
#include "HttpClient.h"
#include "MemberServices.h"
#include "MyCommentCtrl.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "UserMgr.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Upper bound for each wait on the scripted server, the form's signals and the HTTP client.
constexpr int kWaitMs = 10000;

} // namespace

// The server's handler reads the answer queues and the flag below, so a test shapes the coming
// answers by filling them before it acts. init resets them and opens a fresh form with text
// already entered.
class TestCommentAnswers : public QObject
{
    Q_OBJECT

    ScriptedHttpServer server;
    // Handed out in order to editMemberComment requests; once the queue is empty, those requests
    // get 404.
    QList<ScriptedAnswer> saveAnswers;
    // When true, getMemberComment requests are held open until the test releases one.
    bool holdOwnComment = false;
    // Handed out in order to getStoreCommentList requests, in the same way.
    QList<ScriptedAnswer> listAnswers;
    std::unique_ptr<AppTestEnvironment> env;
    std::unique_ptr<PhoneWindow> window;
    NavigationController *nav = nullptr;
    MyCommentCtrl *form = nullptr;

    // Picks the save requests out of everything the server recorded; save() compares their count
    // before and after a click.
    QList<RecordedRequest> saves() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.target.contains("editMemberComment"))
                found << request;
        }
        return found;
    }
    void openForm()
    {
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
        form = new MyCommentCtrl;
        form->setStoreId(Field(3));
        QSignalSpy loaded(form, &MyCommentCtrl::commentLoaded);
        nav->pushViewController(form, false);
        // A commentLoaded that fired during the push itself counts; otherwise the test waits for
        // it.
        QVERIFY(loaded.count() || loaded.wait(kWaitMs));
    }
    // Saves and waits until the indicator is gone.
    void save()
    {
        // The count taken before the click lets a second save on the same form wait for its own
        // request.
        const qsizetype before = saves().size();
        QTest::mouseClick(form->commentBtn(), Qt::LeftButton);
        // Waits for both the new request and the loading indicator to go, so the answer has been
        // handled when save returns.
        QTRY_VERIFY_WITH_TIMEOUT(saves().size() > before && !loadingShown(form), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Any request not covered by a queue or the flag gets 404, including the member's own
        // comment when it is not held.
        server.setHandler([this](const RecordedRequest &request) {
            if (request.target.contains("editMemberComment") && !saveAnswers.isEmpty())
                return saveAnswers.takeFirst();
            if (request.target.contains("getStoreCommentList") && !listAnswers.isEmpty())
                return listAnswers.takeFirst();
            if (request.target.contains("getMemberComment") && holdOwnComment)
                return ScriptedAnswer{200, {}, {}, true};
            return ScriptedAnswer{404, {}, {}, false};
        });
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, server.baseUrl());
        server.clear();
        saveAnswers.clear();
        holdOwnComment = false;
        listAnswers.clear();
        UserMgr::setOutMemberId(u"501"_qs);
        openForm();
        // Every test starts from this text, which the failure tests check is still there.
        form->contentText()->setPlainText(u"Good noodles"_qs);
    }
    void cleanup()
    {
        window.reset();
        // Waits until the client has nothing in flight or queued, so a late answer cannot reach
        // the next test.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, kWaitMs);
        UserMgr::setOutMemberId(QString());
        env.reset();
    }

    // An empty answer saved nothing that is known: the member is told and
    // may save again from the same form.
    void emptyAnswerKeepsTheFormForAnotherTry()
    {
        // The first save gets an empty body and the second gets "1".
        saveAnswers << ScriptedAnswer{200, {}, {}, false} << ScriptedAnswer{200, "1", {}, false};
        save();
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<saveCommentFail>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QCOMPARE(nav->topViewController(), form);
        QCOMPARE(form->contentText()->toPlainText(), u"Good noodles"_qs);
        save();
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<saveCommentDone>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QTRY_VERIFY(nav->topViewController() != form);
    }

    // The member's own comment arrives after they began to type and rate:
    // their text and stars stay, the groups they left take the answer's.
    void aLateOwnCommentLeavesWhatTheMemberDid()
    {
        // The own-comment load is held open so the member can type and rate before it arrives.
        holdOwnComment = true;
        // A second form is pushed over the one from init, and form now points to it.
        form = new MyCommentCtrl;
        form->setStoreId(Field(3));
        nav->pushViewController(form, false);
        // The one held request is the new form's getMemberComment.
        QTRY_COMPARE(server.hangingCount(), 1);
        form->contentText()->setFocus();
        QTest::keyClicks(form->contentText(), u"Mine"_qs);
        // Rates 2 in the service group; the answer carries serviceRate 5, and the member's 2 must
        // stay.
        QTest::mouseClick(form->star(MyCommentCtrl::ServiceGroup, 2), Qt::LeftButton);
        QSignalSpy loaded(form, &MyCommentCtrl::commentLoaded);
        server.releaseOne(ScriptedAnswer{200,
                                         R"({"comment":"Older text","serviceRate":5,"qualityRate":4,)"
                                         R"("enviromentRate":4,"cpRate":4})",
                                         "application/json", false});
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(form->contentText()->toPlainText(), u"Mine"_qs);
        QCOMPARE(form->myComment().serviceRate.toInt(), 2);
        // The quality group was not touched, so it takes the answer's 4.
        QCOMPARE(form->myComment().qualityRate.toInt(), 4);
    }

    // The list asks again on every appearance: an older answer arriving
    // last replaces nothing.
    void anOlderCommentListArrivingLastIsDropped()
    {
        // The first list request is held; the second, sent when the list appears again, is
        // answered at once with one comment.
        listAnswers << ScriptedAnswer{200, {}, {}, true}
                    << ScriptedAnswer{200, R"([{"memberNickname":"Newer","comment":"Fresh"}])", "application/json",
                                      false};
        auto *comments = new CommentListCtrl;
        comments->setStoreId(Field(3));
        nav->pushViewController(comments, false);
        QTRY_COMPARE(server.hangingCount(), 1);
        QSignalSpy loaded(comments, &CommentListCtrl::listLoaded);
        // Pushing and popping another screen makes the list appear again and ask a second time.
        nav->pushViewController(new MainCtrl, false);
        nav->popViewControllerAnimated(false);
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(comments->commentData().size(), 1);
        // The older answer, with two entries, is released only after the newer one was shown, and
        // the list must keep its single entry.
        server.releaseOne(ScriptedAnswer{200, R"([{"memberNickname":"Older","comment":"Stale"},)"
                                              R"({"memberNickname":"Older","comment":"Stale"}])",
                                         "application/json", false});
        // Waits for the client to finish the released request before checking that nothing
        // changed.
        QTRY_COMPARE_WITH_TIMEOUT(HttpClient::inFlightCount(), 0, kWaitMs);
        QCOMPARE(comments->commentData().size(), 1);
        QCOMPARE(comments->commentData().first().memberNickname.text(), u"Newer"_qs);
        QVERIFY(!loadingShown(comments));
    }

    void failedRequestOnlyEndsTheIndicator()
    {
        // A server error shows no alert, and the form stays open with its text.
        saveAnswers << ScriptedAnswer{500, "oops", {}, false};
        save();
        QVERIFY(!topAlert());
        QCOMPARE(nav->topViewController(), form);
        QCOMPARE(form->contentText()->toPlainText(), u"Good noodles"_qs);
    }

    void refusalIsToldAndClosesTheForm()
    {
        // A body of "0" is a refusal: an alert, then the form closes, unlike the empty body, which
        // keeps it open.
        saveAnswers << ScriptedAnswer{200, "0", {}, false};
        save();
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<saveCommentFail>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QTRY_VERIFY(nav->topViewController() != form);
    }

    void longTextsAreCutToWhatTheServiceTakes()
    {
        saveAnswers << ScriptedAnswer{200, "1", {}, false};
        // Several thousand characters with markup, pasted at once, then typed on.
        QString pasted;
        while (pasted.size() < 6000)
            pasted += u"<b>好吃</b> noodles & \U0001F35C "_qs;
        form->contentText()->insertPlainText(pasted);
        // The paste alone is cut to exactly MaxCommentLength.
        QCOMPARE(form->contentText()->toPlainText().size(), MyCommentCtrl::MaxCommentLength);
        QTest::keyClicks(form->contentText(), u"more"_qs);
        const QString kept = form->contentText()->toPlainText();
        QVERIFY(kept.size() <= MyCommentCtrl::MaxCommentLength);
        // A cut must not leave half of a surrogate pair at the end.
        QVERIFY(!kept.back().isHighSurrogate());
        save();
        // Decodes the sent form body back into fields; the comment must equal what the box shows,
        // so <, > and & survive the encoding.
        const QMap<QString, QString> fields = MemberServices::formFields(saves().last().body);
        QCOMPARE(fields.value(u"comment"_qs), kept);
        // The encoded body stays under 8192 bytes, even though encoding makes the text longer.
        QVERIFY(saves().last().body.size() < 8192);
    }
};

QTEST_MAIN(TestCommentAnswers)
#include "tst_commentanswers.moc"
