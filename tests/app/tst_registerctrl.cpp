/*
 * Tests the member registration screen: its texts, accessible names and tab order, its layout
 * while the input panel is up, the checks each field passes before a request goes out, and what
 * follows each kind of service answer. Each test builds a screen stack, fills the five fields
 * through fill and sends the form, while MemberServices records the requests and replies with
 * scripted answers. A form that passes shows a HUD and sends one request; a failing form shows a
 * warning alert and puts the failing field into editing.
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
#include <QTest>

#include <memory>

namespace {

struct Stack : ScreenStack
{
    RegisterCtrl *pushRegister() { return push<RegisterCtrl>(); }
};

QList<TextField *> fieldsOf(RegisterCtrl *screen)
{
    // The field order matches the form columns that fill, goodForm and the validation rows'
    // focused index all use.
    return {screen->nickText(), screen->passwordText(), screen->ckPasswordText(), screen->emailText(),
            screen->mobileText()};
}

// The five fields in order: nickname, password, confirmation, e-mail, mobile.
// QTest types Latin-1 only; other texts go in as an input method would put them.
void fill(RegisterCtrl *screen, const QStringList &texts)
{
    const QList<TextField *> fields = fieldsOf(screen);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Each field is emptied first, and value(i) returns an empty string past the end of the
        // list, so an empty list clears all five fields.
        fields[i]->clear();
        const QString text = texts.value(i);
        // Latin-1 and UTF-8 bytes agree only for ASCII text, so only ASCII is typed key by key;
        // Chinese or emoji text is inserted whole.
        if (QStringView(text).toLatin1() == text.toUtf8())
            QTest::keyClicks(fields[i], text);
        else
            fields[i]->insert(text);
    }
}

// A form that passes every check: nickname "li", two matching 6-character passwords, an e-mail
// ending in two letters and an 11-digit mobile.
const QStringList goodForm{u"li"_qs, u"secret"_qs, u"secret"_qs, u"li@mail.cn"_qs, u"13800000000"_qs};

QStringList formWith(int index, const QString &text)
{
    QStringList form = goodForm;
    // index follows fieldsOf, from 0 for the nickname to 4 for the mobile.
    form[index] = text;
    return form;
}

QStringList formWithPassword(const QString &password)
{
    QStringList form = goodForm;
    // Sets the password and its confirmation together, so only the password's length is tested.
    form[1] = password;
    form[2] = password;
    return form;
}

} // namespace

class TestRegisterCtrl : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppTestEnvironment> env;
    MemberServices services;

private Q_SLOTS:
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        // Resets the services so the request counts in each test start from that test.
        services.reset();
    }
    void cleanup() { env.reset(); }

    void formTexts()
    {
        Stack stack;
        RegisterCtrl *screen = stack.pushRegister();
        QCOMPARE(screen->title(), u"<memberRegister>"_qs);
        QVERIFY(!screen->hidesBottomBarWhenPushed());
        const QList<PhoneLabel *> labels{screen->nickLabel(), screen->passwordLabel(), screen->ckPasswordLabel(),
                                         screen->emailLabel(), screen->mobileLabel()};
        const QStringList labelKeys{u"<nick>"_qs, u"<password>"_qs, u"<confirmPassword>"_qs, u"<email>"_qs,
                                    u"<mobile>"_qs};
        const QStringList hintKeys{u"<rNicknameHint>"_qs, u"<rPasswordHint>"_qs, u"<rConfirmPasswordHint>"_qs,
                                   u"<rEmailHint>"_qs, u"<rMobileNoHint>"_qs};
        const QList<TextField *> fields = fieldsOf(screen);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QCOMPARE(labels[i]->text(), labelKeys[i]);
            QCOMPARE(fields[i]->placeholderText(), hintKeys[i]);
            // Each field must have an input accessory view.
            QVERIFY(fields[i]->inputAccessoryView());
        }
        QCOMPARE(screen->registerBtn()->title(PhoneButton::Normal), u"<memberRegister>"_qs);
    }

    void fieldsAreNamedAndTabbedInReadingOrder()
    {
        Stack stack;
        // The window has to be active before focus and tab order can be checked.
        stack.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&stack.window));
        RegisterCtrl *screen = stack.pushRegister();
        const QStringList labelKeys{u"<nick>"_qs, u"<password>"_qs, u"<confirmPassword>"_qs, u"<email>"_qs,
                                    u"<mobile>"_qs};
        const QList<TextField *> fields = fieldsOf(screen);
        for (qsizetype i = 0; i < fields.size(); ++i)
            QCOMPARE(QAccessible::queryAccessibleInterface(fields[i])->text(QAccessible::Name), labelKeys[i]);
        // Six stops from the nickname: the five fields, then the register button.
        QCOMPARE(tabOrderFrom(screen->nickText(), 6),
                 QStringList({u"nickText"_qs, u"passwordText"_qs, u"ckPasswordText"_qs, u"emailText"_qs,
                              u"mobileText"_qs, u"registerBtn"_qs}));
    }

    // Without an on-screen keyboard the last field moves nothing: every field
    // stays in sight, below the title bar and above the "done" bar, and
    // Return there sends the form.
    void lastFieldHidesNothingAndReturnSends()
    {
        Stack stack;
        RegisterCtrl *screen = stack.pushRegister();
        auto *background = screen->view()->findChild<MainUIControl *>(u"backgroundControl"_qs);
        QVERIFY(background);
        QCOMPARE(background->geometry(), screen->view()->rect());

        // Focusing the last field brings up the input panel, and the view must not shift up for
        // it.
        screen->mobileText()->becomeFirstResponder();
        QCOMPARE(screen->view()->pos(), QPoint(0, 0));
        const QWidget *panel = TextField::activeInputPanel();
        QVERIFY(panel);
        const int panelTop = panel->mapTo(&stack.window, QPoint()).y();
        // The title bar ends where the view's parent begins, in window coordinates.
        const int titleBottom = screen->view()->parentWidget()->mapTo(&stack.window, QPoint()).y();
        for (TextField *field : fieldsOf(screen)) {
            const QRect shown(field->mapTo(&stack.window, QPoint()), field->size());
            QVERIFY(shown.top() >= titleBottom);
            // bottom() is inclusive, so being strictly above the panel top means no overlap.
            QVERIFY(shown.bottom() < panelTop);
        }
        QTest::keyClick(screen->mobileText(), Qt::Key_Return);
        // The form is empty, so sending reports the first missing field, the nickname.
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<inputNicknameMiss>"_qs);
    }

    void validation_data()
    {
        QTest::addColumn<QStringList>("form");
        QTest::addColumn<QString>("message"); // empty: the request goes out
        QTest::addColumn<int>("focused");
        const QString nick = u"<inputNicknameMiss>"_qs;
        const QString password = u"<inputPasswordMiss>"_qs;
        const QString email = u"<inputEmailError>"_qs;
        // An empty list clears every field; the nickname is checked first, so its alert comes up
        // and it gets focus.
        QTest::newRow("all empty") << QStringList{} << nick << 0;
        QTest::newRow("nickname and e-mail empty: nickname")
            << QStringList{QString(), u"secret"_qs, u"secret"_qs, QString(), u"138"_qs} << nick << 0;
        // Passwords of 5 to 12 characters pass, while 4 and 13 fail with the password field
        // focused.
        QTest::newRow("password 4") << formWithPassword(u"abcd"_qs) << password << 1;
        QTest::newRow("password 5") << formWithPassword(u"abcde"_qs) << QString() << -1;
        QTest::newRow("password 12") << formWithPassword(u"abcdefghijkl"_qs) << QString() << -1;
        QTest::newRow("password 13") << formWithPassword(u"abcdefghijklm"_qs) << password << 1;
        // Five Chinese characters count as five, inside the 5 to 12 range.
        QTest::newRow("password of 5 Chinese characters") << formWithPassword(u"\u5bc6\u7801\u5bc6\u7801\u5bc6"_qs)
                                                          << QString() << -1;
        // Counted in characters: four of these are eight UTF-16 units.
        QTest::newRow("password of 4 characters beyond the basic plane")
            << formWithPassword(u"\U0001F600\U0001F601\U0001F602\U0001F603"_qs) << password << 1;
        // The comparison is case-sensitive, so "Secret" against "secret" fails at the
        // confirmation.
        QTest::newRow("confirmation differs in case") << formWith(2, u"Secret"_qs) << u"<inputConfirmPasswordMiss>"_qs
                                                      << 2;
        QTest::newRow("e-mail missing") << formWith(3, QString()) << u"<inputEmailMiss>"_qs << 3;
        // The part after the last dot must have 2 to 4 characters: "c" has 1 and "email" has 5.
        QTest::newRow("e-mail tail 1") << formWith(3, u"li@mail.c"_qs) << email << 3;
        QTest::newRow("e-mail tail 2") << formWith(3, u"li@mail.cn"_qs) << QString() << -1;
        QTest::newRow("e-mail tail 4") << formWith(3, u"li@mail.info"_qs) << QString() << -1;
        QTest::newRow("e-mail tail 5") << formWith(3, u"li@mail.email"_qs) << email << 3;
        QTest::newRow("e-mail without at sign") << formWith(3, u"li.mail.cn"_qs) << email << 3;
        QTest::newRow("dotted local part and domain") << formWith(3, u"li.xiao.ming@mail.corp.example.cn"_qs)
                                                      << QString() << -1;
        QTest::newRow("mobile missing") << formWith(4, QString()) << u"<inputMobileNoMiss>"_qs << 4;
        // Fields holding only spaces count as filled, so a nickname of two spaces and a one-space
        // mobile pass.
        QTest::newRow("spaces count as filled")
            << QStringList{u"  "_qs, u"secret"_qs, u"secret"_qs, u"li@mail.cn"_qs, u" "_qs} << QString() << -1;
    }
    void validation()
    {
        QFETCH(QStringList, form);
        QFETCH(QString, message);
        QFETCH(int, focused);
        // One success answer is scripted, so a form that passes gets a reply; the failing rows
        // must never use it.
        services.answerOnce(u"memberRegister"_qs, ScriptedAnswer{200, {}, {}, true});
        Stack stack;
        RegisterCtrl *screen = stack.pushRegister();
        fill(screen, form);
        QTest::mouseClick(screen->registerBtn(), Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(!topAlert());
            QVERIFY(screen->HUD()->isShowing());
            QCOMPARE(screen->HUD()->labelText(), u"<registering>"_qs);
            // Exactly one request goes out, and its form body is checked field by field: the
            // nickname is sent both as name and as nickname.
            QTRY_COMPARE(services.count(u"memberRegister"_qs), 1);
            const QMap<QString, QString> sent =
                MemberServices::formFields(services.requests(u"memberRegister"_qs).first().body);
            QCOMPARE(sent.value(u"email"_qs), form[3]);
            QCOMPARE(sent.value(u"name"_qs), form[0]);
            QCOMPARE(sent.value(u"nickname"_qs), form[0]);
            QCOMPARE(sent.value(u"password"_qs), form[1]);
            QCOMPARE(sent.value(u"tel"_qs), form[4]);
            return;
        }
        QVERIFY(topAlert());
        QCOMPARE(topAlert()->title(), u"<warningTitle>"_qs);
        QCOMPARE(topAlert()->message(), message);
        // Once the alert is closed, the field of the failed check is the only one editing.
        pressAlertOk();
        const QList<TextField *> fields = fieldsOf(screen);
        for (qsizetype i = 0; i < fields.size(); ++i)
            QCOMPARE(fields[i]->isEditing(), i == focused);
        // On every failing row, no request reached the server.
        QCOMPARE(services.server().count(), 0);
    }

    void createdAccountFillsTheLoginScreen()
    {
        // Status 0 is success, and the alert shows the msg text.
        services.answer(u"memberRegister"_qs, 200, R"({"status":0,"msg":"welcome aboard"})");
        Stack stack;
        auto *login = new LoginCtrl;
        stack.nav->pushViewController(login, true);
        QTest::mouseClick(login->registerBtn(), Qt::LeftButton);
        auto *screen = qobject_cast<RegisterCtrl *>(stack.nav->topViewController());
        QVERIFY(screen);
        fill(screen, goodForm);
        QTest::mouseClick(screen->registerBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        QVERIFY(!screen->HUD()->isShowing());
        QCOMPARE(topAlert()->message(), u"welcome aboard"_qs);
        // The account is stored only when the alert is closed, not when the answer arrives.
        QVERIFY(!UserMgr::getAccount());
        pressAlertOk();
        QVERIFY(UserMgr::getRememberMe());
        // The nickname is stored as the account and written into the login screen's first field.
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"li"_qs));
        QCOMPARE(stack.nav->topViewController(), login);
        QCOMPARE(login->mobileText()->text(), u"li"_qs);
        // No secret store here: the account alone, and the member is told once.
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<passwordNotKept>"_qs);
        pressAlertOk();
        QTRY_VERIFY(!login->isReadingPassword());
        QCOMPARE(login->passwordText()->text(), QString());
        // The stored auto-login was off: the member presses login himself.
        QVERIFY(!login->isLoggingIn());
        QCOMPARE(services.count(u"memberLogin"_qs), 0);
    }

    void createdAccountLeavesOnlyTheLoginScreenWithAnimations()
    {
        services.answer(u"memberRegister"_qs, 200, R"({"status":0,"msg":"welcome aboard"})");
        Stack stack;
        auto *login = new LoginCtrl;
        stack.nav->pushViewController(login, false);
        // Animations are switched on only after the login screen was pushed without one, so only
        // the push to registration and the pop back animate.
        Animations::setEnabled(true);
        QTest::mouseClick(login->registerBtn(), Qt::LeftButton);
        QTRY_VERIFY(!stack.nav->isTransitioning());
        auto *screen = qobject_cast<RegisterCtrl *>(stack.nav->topViewController());
        QVERIFY(screen);
        // Tapping the mobile field puts it into editing, so the test also shows that editing does
        // not carry over to the login screen.
        QTest::mouseClick(screen->mobileText(), Qt::LeftButton);
        fill(screen, goodForm);
        QTest::mouseClick(screen->registerBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        pressAlertOk();
        QCOMPARE(stack.nav->topViewController(), login);
        QTRY_VERIFY(!stack.nav->isTransitioning());
        // Once the pop is done, only the login screen's view is visible, at its resting place.
        QCOMPARE(visibleScreens(stack.nav), QList<QWidget *>{login->view()});
        QCOMPARE(login->view()->pos(), QPoint(0, 0));
        for (TextField *field : {login->mobileText(), login->passwordText()})
            QVERIFY(!field->isEditing());
        QCOMPARE(login->mobileText()->text(), u"li"_qs);
    }

    void refusedOrFailedRegistrationKeepsTheForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("message");
        // The status here is the string "2", which still counts as a refusal and shows the
        // service's msg.
        QTest::newRow("status 2") << 200 << QByteArray(R"({"status":"2","msg":"nickname taken"})") << true
                                  << u"nickname taken"_qs;
        // A body that is not JSON gives an alert with an empty message.
        QTest::newRow("unreadable answer") << 200 << QByteArray("oops") << true << QString();
        // HTTP 500 gives no alert even though the body reads as a success.
        QTest::newRow("failed request") << 500 << QByteArray(R"({"status":0,"msg":"ok"})") << false << QString();
    }
    void refusedOrFailedRegistrationKeepsTheForm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, alert);
        QFETCH(QString, message);
        services.answer(u"memberRegister"_qs, status, body);
        Stack stack;
        RegisterCtrl *screen = stack.pushRegister();
        fill(screen, goodForm);
        // Sends through registerClick directly instead of the button.
        screen->registerClick();
        QTRY_VERIFY(!screen->isRegistering());
        QVERIFY(!screen->HUD()->isShowing());
        QCOMPARE(bool(topAlert()), alert);
        if (alert) {
            QCOMPARE(topAlert()->message(), message);
            pressAlertOk();
        }
        QVERIFY(!UserMgr::getAccount());
        QVERIFY(!UserMgr::getRememberMe());
        QCOMPARE(stack.nav->topViewController(), screen);
        QCOMPARE(screen->nickText()->text(), u"li"_qs);
        QCOMPARE(screen->emailText()->text(), u"li@mail.cn"_qs);

        // The member may correct the form and send it again.
        screen->registerClick();
        // The second send also reaches the service, so the count rises to 2.
        QTRY_COMPARE(services.count(u"memberRegister"_qs), 2);
    }

    void loggedInMemberClosesTheScreen()
    {
        // A non-zero member id counts as logged in.
        UserMgr::setMemberId(5);
        Stack stack;
        QPointer<RegisterCtrl> screen = stack.pushRegister();
        // The screen pops itself and is deleted, and the QPointer turns null to show it.
        QTRY_COMPARE(stack.nav->topViewController(), stack.root);
        QTRY_VERIFY(!screen);
        QVERIFY(stack.root->view()->isVisible());
        QCOMPARE(services.server().count(), 0);
    }
};

QTEST_MAIN(TestRegisterCtrl)
#include "tst_registerctrl.moc"
