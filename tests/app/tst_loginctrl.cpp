/*
 * Drives the login screen through a navigation stack on a shown window and checks its form, focus,
 * validation, the two-step service exchange and what it stores. Before each test, init creates a
 * fresh AppTestEnvironment and resets MemberServices. Each test then builds its own Stack, scripts
 * the memberLogin and mapMemberId answers, and pushes a LoginCtrl on top of the plain root. A
 * confirmed login is a memberLogin answer with an outer id, then a mapMemberId call whose body
 * becomes the stored member id, then an alert whose ok writes the session and pops the screen.
 * Refusals, failures and cancellations must leave the stored values and the stack as they were.
 */
#include "AppTestSupport.h"
#include "LoginCtrl.h"
#include "MemberServices.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "RegisterCtrl.h"
#include "StyledViews.h"
#include "UserMgr.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// Records how the login ended and what the stack looked like then.
struct RecordingDelegate : LoginCtrlDelegate
{
    // Must be set before the login can finish, because responFinsihed dereferences it to read the
    // top controller.
    NavigationController *nav = nullptr;
    // One entry per delegate call, in call order, holding the success flag that was passed.
    QList<bool> calls;
    // Runs parallel to calls and holds the top of the stack at each call. It shows whether the
    // login screen had already been popped when the delegate heard.
    QList<ViewController *> topWhenCalled;
    void responFinsihed(bool success) override
    {
        // The top is read at the moment of the call, not after the controller's callback returns.
        calls << success;
        topWhenCalled << nav->topViewController();
    }
};

// A stack with a plain root on a shown window; the login screen goes on top.
struct Stack : ScreenStack
{
    // The delegate is set before the push, so anything the push itself sets off already sees it.
    LoginCtrl *pushLogin(LoginCtrlDelegate *delegate = nullptr)
    {
        auto *login = new LoginCtrl;
        login->setDelegate(delegate);
        nav->pushViewController(login, true);
        return login;
    }
    QStringList toasts() const { return shownToasts(&window); }
};

// Both fields are cleared first, so text filled in from a remembered account is replaced rather
// than appended to. keyClicks then types the way a member would, so the fields' own input handling
// runs. An empty string leaves the field empty.
void fill(LoginCtrl *login, const QString &account, const QString &password)
{
    login->mobileText()->clear();
    login->passwordText()->clear();
    QTest::keyClicks(login->mobileText(), account);
    QTest::keyClicks(login->passwordText(), password);
}

} // namespace

class TestLoginCtrl : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    // answer sets a lasting reply for an endpoint, and answerOnce sets one that is used before it.
    // A ScriptedAnswer whose last field is true is held until releaseOne. count and requests
    // report what was sent.
    MemberServices services;

private Q_SLOTS:
    // Runs before every test function and every data row, so stored settings and scripted answers
    // never carry over.
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        // Drops the previous test's scripted answers and recorded requests.
        services.reset();
        // These tests have no secret store, so no password is kept; the
        // one-time notice about it, and the kept password, are
        // tst_rememberedpassword's.
        UserMgr::setPasswordNotKeptTold();
    }
    // Destroys the environment after each test; init creates the next one.
    void cleanup() { env.reset(); }

    void formTextsAndCheckBoxes()
    {
        // The boxes start the same whatever was stored.
        UserMgr::setRememberMeStatus(false);
        // Remember me is stored as false just above, yet it is expected to show as checked below.
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        QCOMPARE(login->title(), u"<memberLogin>"_qs);
        QVERIFY(login->hidesBottomBarWhenPushed());
        QCOMPARE(login->mobileLabel()->text(), u"<nick>"_qs);
        QCOMPARE(login->passwordLabel()->text(), u"<password>"_qs);
        QCOMPARE(login->autoLoginLabel()->text(), u"<autoLogoin>"_qs);
        QCOMPARE(login->rememberMeLabel()->text(), u"<rememberMe>"_qs);
        QCOMPARE(login->mobileText()->placeholderText(), u"<rNicknameHint>"_qs);
        QCOMPARE(login->passwordText()->placeholderText(), u"<passwordHint>"_qs);
        QCOMPARE(login->registerBtn()->title(PhoneButton::Normal), u"<memberRegister>"_qs);
        QCOMPARE(login->loginBtn()->title(PhoneButton::Normal), u"<memberLogin>"_qs);
        QVERIFY(!login->autoLoginBtn()->isSelected());
        // The defaults are auto-login unchecked and remember me checked.
        QVERIFY(login->rememberMeBtn()->isSelected());

        // Each box toggles on touch-down.
        QTest::mousePress(login->autoLoginBtn(), Qt::LeftButton);
        // The release keeps the state the press set; the remember-me steps below show that the
        // press alone flips it.
        QTest::mouseRelease(login->autoLoginBtn(), Qt::LeftButton);
        QVERIFY(login->autoLoginBtn()->isSelected());
        // Remember me goes from checked to unchecked on the press, and the release that follows
        // does not flip it back.
        QTest::mousePress(login->rememberMeBtn(), Qt::LeftButton);
        QVERIFY(!login->rememberMeBtn()->isSelected());
        QTest::mouseRelease(login->rememberMeBtn(), Qt::LeftButton);
        QVERIFY(!login->rememberMeBtn()->isSelected());
    }

    void controlsAreNamedAndTabbedInReadingOrder()
    {
        Stack stack;
        stack.window.activateWindow();
        // Waits for activation, because the tab walk and the Space key press below work on focus.
        QVERIFY(QTest::qWaitForWindowActive(&stack.window));
        LoginCtrl *login = stack.pushLogin();
        // Reads the accessible name each control exposes to assistive tools.
        const auto nameOf = [](QWidget *control) {
            return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(login->mobileText()), u"<nick>"_qs);
        QCOMPARE(nameOf(login->passwordText()), u"<password>"_qs);
        QCOMPARE(nameOf(login->autoLoginBtn()), u"<autoLogoin>"_qs);
        QCOMPARE(nameOf(login->rememberMeBtn()), u"<rememberMe>"_qs);
        // Walks six tab stops by object name from the account field, through both check boxes, to
        // the register and login buttons.
        QCOMPARE(tabOrderFrom(login->mobileText(), 6),
                 QStringList({u"mobileText"_qs, u"passwordText"_qs, u"autoLoginBtn"_qs, u"rememberMeBtn"_qs,
                              u"registerBtn"_qs, u"loginBtn"_qs}));
        // The keyboard toggles a box as a touch does.
        login->autoLoginBtn()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(login->autoLoginBtn(), Qt::Key_Space);
        QVERIFY(login->autoLoginBtn()->isSelected());
    }

    void keyboardBarAndBackgroundEndEditing()
    {
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        // Each field has its own accessory bar with a done button, and each is checked in turn.
        for (TextField *field : {login->mobileText(), login->passwordText()}) {
            QWidget *bar = field->inputAccessoryView();
            QVERIFY(bar);
            field->becomeFirstResponder();
            QVERIFY(field->isEditing());
            auto *done = bar->findChild<PhoneButton *>(u"doneButton"_qs);
            QVERIFY(done);
            QTest::mouseClick(done, Qt::LeftButton);
            QVERIFY(!field->isEditing());
            // Ending editing from the bar leaves the screen's view at the top, with no offset.
            QCOMPARE(login->view()->y(), 0);
        }
        login->passwordText()->becomeFirstResponder();
        // The point (5, 400) is given in the background control's own coordinates. Tapping there
        // must end editing in the password field.
        auto *background = login->view()->findChild<MainUIControl *>(u"backgroundControl"_qs);
        QVERIFY(background);
        QTest::mouseClick(background, Qt::LeftButton, {}, QPoint(5, 400));
        QVERIFY(!login->passwordText()->isEditing());
    }

    // Without an on-screen keyboard nothing moves: what the member sees under
    // the pointer is where the click lands. Return goes on to the password
    // and, there, logs in.
    void formStaysPutWithoutAKeyboard()
    {
        Stack stack;
        stack.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&stack.window));
        LoginCtrl *login = stack.pushLogin();
        // The positions are taken before any field is edited and compared afterwards, to show that
        // nothing scrolled.
        const QPoint nickAt = login->mobileText()->mapTo(&stack.window, QPoint(0, 0));
        const QPoint loginAt = login->loginBtn()->mapTo(&stack.window, login->loginBtn()->rect().center());
        QTest::mouseClick(login->passwordText(), Qt::LeftButton);
        QVERIFY(login->passwordText()->isEditing());
        QCOMPARE(login->view()->pos(), QPoint(0, 0));
        QCOMPARE(login->mobileText()->mapTo(&stack.window, QPoint(0, 0)), nickAt);
        // Hit-tests the window at the remembered centre of the button. The button or one of its
        // children must be there, so that the click really reaches the login button.
        QWidget *under = stack.window.childAt(loginAt);
        QVERIFY(under == login->loginBtn() || login->loginBtn()->isAncestorOf(under));
        // Both fields are still empty, so the account-missing alert proves that the click started
        // a login.
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&stack.window, loginAt));
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputNicknameMiss>"_qs);
        // Dismisses the alert so the keyboard steps run with no alert up.
        pressAlertOk();

        QTest::keyClicks(login->mobileText(), u"alice"_qs);
        // Return in the account field moves editing to the password without attempting a login, so
        // no alert appears.
        QTest::keyClick(login->mobileText(), Qt::Key_Return);
        QVERIFY(login->passwordText()->isEditing());
        QVERIFY(!topAlert());
        // Return in the password field submits. The account is filled, so the alert names the
        // empty password.
        QTest::keyClick(login->passwordText(), Qt::Key_Return);
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputPasswordMiss>"_qs);
        QCOMPARE(login->view()->pos(), QPoint(0, 0));
    }

    void validationAlertFocusesTheField_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: the login goes out
        QTest::addColumn<int>("focused"); // 0 account, 1 password
        QTest::newRow("both empty: account first") << QString() << QString() << u"<inputNicknameMiss>"_qs << 0;
        QTest::newRow("password empty") << u"alice"_qs << QString() << u"<inputPasswordMiss>"_qs << 1;
        QTest::newRow("only the password") << QString() << u"pw"_qs << u"<inputNicknameMiss>"_qs << 0;
        // No trimming and no length rule at login.
        QTest::newRow("spaces count as filled") << u"  "_qs << u" "_qs << QString() << -1;
        QTest::newRow("one-character password") << u"alice"_qs << u"x"_qs << QString() << -1;
    }
    void validationAlertFocusesTheField()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, focused);
        // The login request hangs, so a row that passes validation stays logged in with the HUD up
        // while the sent form is read.
        services.answerOnce(u"memberLogin"_qs, ScriptedAnswer{200, {}, {}, true});
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        fill(login, account, password);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(!topAlert());
            QVERIFY(login->HUD()->isShowing());
            QCOMPARE(login->HUD()->labelText(), u"<logining>"_qs);
            // Uses QTRY_ because the request is sent asynchronously after the click.
            QTRY_COMPARE(services.count(u"memberLogin"_qs), 1);
            const QMap<QString, QString> sent =
                MemberServices::formFields(services.requests(u"memberLogin"_qs).first().body);
            // Both values are sent exactly as typed; the spaces row sends "  " and " ".
            QCOMPARE(sent.value(u"account"_qs), account);
            QCOMPARE(sent.value(u"password"_qs), password);
            return;
        }
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->title(), u"<warningTitle>"_qs);
        QCOMPARE(topAlert()->message(), message);
        QCOMPARE(topAlert()->numberOfButtons(), 1);
        pressAlertOk();
        // A value of 0 picks the account field, and any other value picks the password field.
        TextField *expected = focused == 0 ? login->mobileText() : login->passwordText();
        TextField *other = focused == 0 ? login->passwordText() : login->mobileText();
        QVERIFY(expected->isEditing());
        QVERIFY(!other->isEditing());
        QVERIFY(!login->isLoggingIn());
        // A failed check sends no request of any kind to the server.
        QCOMPARE(services.server().count(), 0);
    }

    void refusedLoginShowsTheServiceMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // The refused rows have an outer id that is zero, negative, not a number or empty. Each
        // shows its msg as the only toast.
        QTest::newRow("outer id 0") << 200 << QByteArray(R"({"memberID":"0","msg":"wrong password"})")
                                    << u"wrong password"_qs;
        QTest::newRow("negative outer id") << 200 << QByteArray(R"({"memberID":-4,"msg":"locked"})") << u"locked"_qs;
        QTest::newRow("outer id not a number") << 200 << QByteArray(R"({"memberID":"abc","msg":"no such member"})")
                                               << u"no such member"_qs;
        QTest::newRow("empty outer id") << 200 << QByteArray(R"({"memberID":"","msg":"refused"})") << u"refused"_qs;
        // No answer, no message: no empty toast either.
        QTest::newRow("failed request") << 500 << QByteArray() << QString();
    }
    void refusedLoginShowsTheServiceMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        services.answer(u"memberLogin"_qs, status, body);
        // A previous outer id is stored first, so the test can show that a refusal leaves it
        // untouched.
        UserMgr::setOutMemberId(u"previous"_qs);
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        fill(login, u"alice"_qs, u"secret"_qs);
        // Calls the slot directly instead of clicking, because only the handling of the answer
        // matters here.
        login->loginClick();
        QTRY_VERIFY(!login->isLoggingIn());
        QVERIFY(!login->HUD()->isShowing());
        // The failed-request row expects no toast at all, not an empty one.
        QCOMPARE(stack.toasts(), toast.isEmpty() ? QStringList() : QStringList{toast});
        // A refusal stops before the mapping step and never calls mapMemberId.
        QCOMPARE(services.count(u"mapMemberId"_qs), 0);
        QVERIFY(!topAlert());
        QCOMPARE(login->mobileText()->text(), u"alice"_qs);
        QCOMPARE(login->passwordText()->text(), u"secret"_qs);
        QCOMPARE(UserMgr::getOutMemberId(), u"previous"_qs);
        QCOMPARE(stack.nav->topViewController(), login);
    }

    void confirmedLoginWritesTheSession_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<bool>("autoLogin");
        // The mapMemberId body, which is parsed into the member id that gets stored.
        QTest::addColumn<QByteArray>("mapping");
        QTest::addColumn<qint64>("memberId");
        QTest::addColumn<QString>("phone"); // the login answer's; "" gives none
        QTest::newRow("remembered") << true << false << QByteArray("77") << qint64(77) << u"13800000000"_qs;
        // 123456789012 is larger than the 32-bit int range (2147483647), so it checks that the
        // stored id is not narrowed.
        QTest::newRow("remembered, auto-login") << true << true << QByteArray("123456789012") << qint64(123456789012)
                                                << u"13800000000"_qs;
        QTest::newRow("not remembered") << false << false << QByteArray("77") << qint64(77) << u"13800000000"_qs;
        // The boxes' auto-login goes with the forgotten choices.
        QTest::newRow("not remembered, auto-login") << false << true << QByteArray("77") << qint64(77)
                                                    << u"13800000000"_qs;
        QTest::newRow("mapping 0 is stored as 0") << true << false << QByteArray("0") << qint64(0)
                                                  << u"13800000000"_qs;
        // The previous member's phone does not stay for one who gave none.
        QTest::newRow("no phone") << true << false << QByteArray("77") << qint64(77) << QString();
    }
    void confirmedLoginWritesTheSession()
    {
        QFETCH(bool, rememberMe);
        QFETCH(bool, autoLogin);
        QFETCH(QByteArray, mapping);
        QFETCH(qint64, memberId);
        QFETCH(QString, phone);
        // A different phone is stored beforehand, so the "no phone" row shows that it is
        // overwritten with an empty one.
        UserMgr::setMemberPhone(u"13911112222"_qs);
        // Scripts a confirmed login with outer id 9001, message "welcome" and this row's phone.
        services.loginAnswers(u"9001"_qs, u"welcome"_qs, phone);
        services.answer(u"mapMemberId"_qs, 200, mapping);
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        // A press alone flips a box, as formTextsAndCheckBoxes shows, so no release is needed.
        if (autoLogin)
            QTest::mousePress(login->autoLoginBtn(), Qt::LeftButton);
        if (!rememberMe)
            QTest::mousePress(login->rememberMeBtn(), Qt::LeftButton);
        // The password contains a space and must be accepted as typed.
        fill(login, u"alice"_qs, u"pw 1"_qs);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        QVERIFY(!login->HUD()->isShowing());
        QCOMPARE(topAlert()->title(), u"<warningTitle>"_qs);
        QCOMPARE(topAlert()->message(), u"welcome"_qs);
        // The mapping request carries the outer id from the login answer, together with the typed
        // account and the answer's phone.
        const QMap<QString, QString> mapped =
            MemberServices::formFields(services.requests(u"mapMemberId"_qs).first().body);
        QCOMPARE(mapped.value(u"outerMemberId"_qs), u"9001"_qs);
        QCOMPARE(mapped.value(u"account"_qs), u"alice"_qs);
        QCOMPARE(mapped.value(u"phone"_qs), phone);

        // Nothing is stored before "ok".
        QCOMPARE(UserMgr::getOutMemberId(), QString());
        // Until ok is pressed, the member id stays at its zero default.
        QCOMPARE(UserMgr::getMemberId(), 0);
        QVERIFY(!UserMgr::getAccount());
        QVERIFY(!UserMgr::getRememberMe());

        // Pressing ok is what commits the session.
        pressAlertOk();
        QCOMPARE(UserMgr::getOutMemberId(), u"9001"_qs);
        QCOMPARE(UserMgr::getMemberId(), memberId);
        QCOMPARE(UserMgr::getRememberMe(), rememberMe);
        // Auto-login is stored only together with remember me. Remembered plus auto gives true,
        // and not remembered plus auto gives false.
        QCOMPARE(UserMgr::getAutoLogin(), rememberMe && autoLogin);
        // Without remember me no account is kept at all, which gives nullopt rather than an empty
        // string.
        QCOMPARE(UserMgr::getAccount(), rememberMe ? std::optional<QString>(u"alice"_qs) : std::nullopt);
        QCOMPARE(UserMgr::getMemberPhone(), phone);
        // The ok also pops the login screen, leaving the root on top.
        QCOMPARE(stack.nav->topViewController(), stack.root);

        // After a logout the next login screen shows only what was remembered:
        // without a secret store the account alone, so even with both boxes
        // checked the member types the password.
        UserMgr::setMemberId(0);
        // Counts the logins so far, to prove that the new screen sends none on its own.
        const qsizetype loginsBefore = services.count(u"memberLogin"_qs);
        LoginCtrl *next = stack.pushLogin();
        QCOMPARE(stack.nav->topViewController(), next);
        QCOMPARE(next->mobileText()->text(), rememberMe ? u"alice"_qs : QString());
        // Waits until the screen has finished trying to read a kept password. With no secret store
        // it finds none and the field stays empty.
        QTRY_VERIFY(!next->isReadingPassword());
        QCOMPARE(next->passwordText()->text(), QString());
        QVERIFY(!topAlert());
        QVERIFY(!next->isLoggingIn());
        QCOMPARE(services.count(u"memberLogin"_qs), loginsBefore);
    }

    void delegateIsToldAfterTheScreenLeft()
    {
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        services.answer(u"mapMemberId"_qs, 200, "77");
        Stack stack;
        RecordingDelegate delegate;
        // Must be set before the login completes, because the delegate reads the stack's top.
        delegate.nav = stack.nav;
        LoginCtrl *login = stack.pushLogin(&delegate);
        QCOMPARE(login->delegate(), &delegate);
        fill(login, u"alice"_qs, u"pw"_qs);
        login->loginClick();
        QTRY_VERIFY(topAlert());
        // The delegate is told only after the alert's ok, never while the alert is up.
        QVERIFY(delegate.calls.isEmpty());
        pressAlertOk();
        QCOMPARE(delegate.calls, QList<bool>{true});
        // The recorded top is the root, so the login screen had already been popped when the
        // delegate was called.
        QCOMPARE(delegate.topWhenCalled, QList<ViewController *>{stack.root});
        QVERIFY(stack.root->view()->isVisible());
    }

    // With animations on, the alert's "ok" hands the focus on while the
    // screen slides away; the slide must still end with one screen shown.
    void confirmedLoginLeavesOneScreenWithAnimations()
    {
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        services.answer(u"mapMemberId"_qs, 200, "77");
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        // Animations are enabled only after the push, and the wait then covers any transition that
        // is still running.
        Animations::setEnabled(true);
        QTRY_VERIFY(!stack.nav->isTransitioning());
        // Puts a field into editing, so that a focused field exists when the screen slides away.
        QTest::mouseClick(login->passwordText(), Qt::LeftButton);
        fill(login, u"alice"_qs, u"pw"_qs);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        pressAlertOk();
        QCOMPARE(stack.nav->topViewController(), stack.root);
        // The pop animates, so the top controller changes at once but the transition ends later.
        QTRY_VERIFY(!stack.nav->isTransitioning());
        QCOMPARE(visibleScreens(stack.nav), QList<QWidget *>{stack.root->view()});
        QCOMPARE(stack.root->view()->pos(), QPoint(0, 0));
        auto *focused = qobject_cast<TextField *>(QApplication::focusWidget());
        QVERIFY2(!focused, "no field of a closed screen keeps the keyboard");
    }

    void unansweredMappingLetsTheMemberTryAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A failed status, even one with a body, and an empty successful body both count as no
        // mapping.
        QTest::newRow("failed mapping") << 500 << QByteArray("77");
        QTest::newRow("empty mapping answer") << 200 << QByteArray();
    }
    void unansweredMappingLetsTheMemberTryAgain()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        // The first mapping gets this failure, and later mappings fall through to the lasting
        // answer of 77.
        services.answerOnce(u"mapMemberId"_qs, ScriptedAnswer{status, body, {}, false});
        services.answer(u"mapMemberId"_qs, 200, "77");
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        fill(login, u"alice"_qs, u"pw"_qs);
        login->loginClick();
        QTRY_COMPARE(services.count(u"mapMemberId"_qs), 1);
        QTRY_VERIFY(!login->isLoggingIn());
        QVERIFY(!login->HUD()->isShowing());
        QVERIFY(!topAlert());
        // Unlike a refused login, a missing mapping shows neither a toast nor an alert.
        QVERIFY(stack.toasts().isEmpty());
        QCOMPARE(UserMgr::getOutMemberId(), QString());
        QCOMPARE(UserMgr::getMemberId(), 0);
        QVERIFY(!UserMgr::getAccount());
        QCOMPARE(login->mobileText()->text(), u"alice"_qs);

        // The retry runs both steps again, which is why two logins are counted below.
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        pressAlertOk();
        QCOMPARE(UserMgr::getMemberId(), 77);
        QCOMPARE(services.count(u"memberLogin"_qs), 2);
    }

    void secondPressWhileLoggingInIsIgnored()
    {
        // The single login request is held until it is released below.
        services.answerOnce(u"memberLogin"_qs, ScriptedAnswer{200, {}, {}, true});
        services.answer(u"mapMemberId"_qs, 200, "77");
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        fill(login, u"alice"_qs, u"pw"_qs);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        // The indicator covers the whole stack, the bar's back button included.
        QVERIFY(login->HUD()->isShowing());
        // The HUD's geometry equals the navigation view's full rect, not just the login view.
        QCOMPARE(login->HUD()->geometry(), stack.nav->view()->rect());
        // Neither a second click nor a direct call made while logging in sends anything more.
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        login->loginClick();
        QTRY_COMPARE(services.server().hangingCount(), 1);
        // Releasing the held request with a confirming body lets exactly one mapping follow.
        services.server().releaseOne(
            ScriptedAnswer{200, R"({"memberID":"9001","msg":"welcome"})", QByteArrayLiteral("application/json"), false});
        QTRY_VERIFY(topAlert());
        // Exactly one alert is up, so the ignored presses queued nothing.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(services.count(u"memberLogin"_qs), 1);
        QCOMPARE(services.count(u"mapMemberId"_qs), 1);
        pressAlertOk();
        QCOMPARE(UserMgr::getMemberId(), 77);
        QVERIFY(!topAlert());
    }

    void closingTheFinalAlertStoresNothing()
    {
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        services.answer(u"mapMemberId"_qs, 200, "77");
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        fill(login, u"alice"_qs, u"pw"_qs);
        login->loginClick();
        QTRY_VERIFY(topAlert());
        // Closes the alert without its ok. The screen stays, is no longer logging in, and nothing
        // is stored.
        topAlert()->cancelAlert();
        QVERIFY(!topAlert());
        QVERIFY(!login->isLoggingIn());
        QCOMPARE(UserMgr::getMemberId(), 0);
        QCOMPARE(stack.nav->topViewController(), login);
    }

    void autoLoginWithoutAKeptPasswordWaitsForTheMember()
    {
        // Both boxes are on and an account is remembered, but there is no password, because the
        // tests have no secret store.
        UserMgr::setRememberMeStatus(true);
        UserMgr::setAutoLoginStatus(true);
        UserMgr::rememberAccount(u"bob"_qs);
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        QCOMPARE(login->mobileText()->text(), u"bob"_qs);
        QTRY_VERIFY(!login->isReadingPassword());
        QCOMPARE(login->passwordText()->text(), QString());
        QVERIFY(!login->isLoggingIn());
        QVERIFY(!topAlert());
        // Without a kept password auto-login is not attempted, and no request of any kind goes
        // out.
        QCOMPARE(services.server().count(), 0);
    }

    void autoLoginWithNothingRememberedAsksForTheAccount()
    {
        // Auto-login is on with no account remembered. The screen tries at once, and its
        // validation raises the account alert right after the push.
        UserMgr::setAutoLoginStatus(true);
        Stack stack;
        stack.pushLogin();
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputNicknameMiss>"_qs);
    }

    void loggedInMemberClosesTheScreenWithoutRequest()
    {
        // A nonzero stored member id is what makes the screen close without a request.
        UserMgr::setMemberId(5);
        UserMgr::setRememberMeStatus(true);
        UserMgr::setAutoLoginStatus(true);
        UserMgr::rememberAccount(u"bob"_qs);
        Stack stack;
        // The QPointer turns null once the screen is deleted, and the wait below relies on that.
        QPointer<LoginCtrl> login = stack.pushLogin();
        QTRY_COMPARE(stack.nav->topViewController(), stack.root);
        QTRY_VERIFY(!login);
        QVERIFY(stack.root->view()->isVisible());
        // The bar's top item is the root's again, so the bar was popped along with the screen.
        QCOMPARE(stack.nav->navigationBar()->topItem(), stack.root->navigationItem());
        QCOMPARE(services.server().count(), 0);
        QVERIFY(!topAlert());
    }

    void registerOpensTheRegistrationScreen()
    {
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        // Editing is started so the test can check that the register press ends it.
        login->mobileText()->becomeFirstResponder();
        QTest::mouseClick(login->registerBtn(), Qt::LeftButton);
        QVERIFY(!login->mobileText()->isEditing());
        QVERIFY(qobject_cast<RegisterCtrl *>(stack.nav->topViewController()));
        // Root, login and registration make three controllers, so the login screen stays under the
        // new one.
        QCOMPARE(stack.nav->viewControllers().size(), 3);
    }
};

// Supplies main: it creates the application object and runs each private slot as a test, with init
// and cleanup around each.
QTEST_MAIN(TestLoginCtrl)
#include "tst_loginctrl.moc"
