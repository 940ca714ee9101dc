/*
 * Drives the login form, the registration form and app launch against a private Secret Service
 * session, and checks where a remembered password ends up: in the store, never in the preferences
 * file, and announced only once when no store is running. The session's bus starts once for the
 * whole run, and the keyring starts only when a case asks for it. Because the keyring then stays
 * up, the two store-less cases skip once any store case has run. Each case gets a fresh
 * AppTestEnvironment and a reset MemberServices scripted for login and member-id mapping. logIn
 * goes through the form and ends logged out with the choices kept, and readStore reads the entry
 * back through PasswordVault.
 */
#include "AppDelegate.h"
#include "AppTestSupport.h"
#include "LoginCtrl.h"
#include "MemberServices.h"
#include "NavigationController.h"
#include "PasswordVault.h"
#include "PhoneWindow.h"
#include "RegisterCtrl.h"
#include "RememberedLogin.h"
#include "SecretServiceSession.h"
#include "UserMgr.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>
#include <optional>

// "Remember me" against a real Secret Service (gnome-keyring on a private
// D-Bus session). The cases without a store come first: the store, once
// started, stays up to the end (SecretServiceSession::keyringStarted).
namespace {

// Upper bound in milliseconds for waits on the store and on the launch-time move of a clear-text
// password; past it readStore reports "no answer".
constexpr int WaitMs = 10000;

// Screen stack with a typed helper that pushes a fresh login form; logIn uses its nav and root to
// check that a confirmed login returns to the root.
struct Stack : ScreenStack
{
    LoginCtrl *pushLogin() { return push<LoginCtrl>(); }
};

// Raw bytes of the preferences file, searched to prove a password never lands there; a file that
// cannot be opened reads as empty, so those contains checks then pass trivially.
QByteArray preferencesBytes()
{
    QFile file(AppPaths::preferencesFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an older build left: the account and its password in clear.
void writeOlderPreferences(const QString &account, const QString &password)
{
    // Writes straight into the INI preferences file under the older keys, bypassing UserMgr, so
    // launch finds a clear-text password to deal with.
    QSettings file(AppPaths::preferencesFile(), QSettings::IniFormat);
    file.setValue(u"user_account"_qs, account);
    file.setValue(u"user_password"_qs, password);
    file.setValue(u"user_remember_me"_qs, true);
}

// What the store holds for this data folder: "kept: <password>", "none",
// "unavailable". Answers come in the order asked, so this also waits for
// every write and delete asked before.
QString readStore()
{
    // Context object handed to PasswordVault::read together with the callback; it lives until this
    // function returns, which is after the wait below.
    QObject context;
    // Stays empty until the callback runs; each of the three outcomes writes a non-empty text, so
    // an empty entry means no answer yet.
    QString entry;
    PasswordVault::read(&context, [&entry](PasswordVault::Outcome outcome, const QString &password) {
        switch (outcome) {
        case PasswordVault::Outcome::Done:
            entry = u"kept: "_qs + password;
            break;
        case PasswordVault::Outcome::NotFound:
            entry = u"none"_qs;
            break;
        case PasswordVault::Outcome::Unavailable:
            entry = u"unavailable"_qs;
            break;
        }
    });
    // Spins the event loop until the callback has filled entry, for at most WaitMs.
    if (!QTest::qWaitFor([&entry] { return !entry.isEmpty(); }, WaitMs))
        return u"no answer"_qs;
    return entry;
}

} // namespace

class TestRememberedPassword : public QObject
{
    Q_OBJECT

    SecretServiceSession session;
    // Rebuilt in init and dropped in cleanup, so each case starts in its own data folder;
    // eachDataFolderKeepsItsOwnPassword uses env->dir to return to it.
    std::unique_ptr<AppTestEnvironment> env;
    // Scripted member service: init resets it, then queues the login answers and the mapping to
    // member id 77 that the cases rely on.
    MemberServices services;

    // A login through the form, confirmed; the boxes as given.
    void logIn(Stack &stack, const QString &account, const QString &password, bool rememberMe, bool autoLogin)
    {
        LoginCtrl *login = stack.pushLogin();
        // Waits until the form has finished reading a kept password, so that read cannot overwrite
        // the fields typed below.
        QTRY_VERIFY(!login->isReadingPassword());
        // A press toggles a box, so it is clicked only when its state differs; the form may open
        // with the boxes as the previous login left them.
        if (login->rememberMeBtn()->isSelected() != rememberMe)
            QTest::mousePress(login->rememberMeBtn(), Qt::LeftButton);
        if (login->autoLoginBtn()->isSelected() != autoLogin)
            QTest::mousePress(login->autoLoginBtn(), Qt::LeftButton);
        // Cleared first because the form may open prefilled with the remembered account or
        // password.
        login->mobileText()->clear();
        login->passwordText()->clear();
        QTest::keyClicks(login->mobileText(), account);
        QTest::keyClicks(login->passwordText(), password);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
        // The welcome alert comes from the login answers scripted in init; dismissing it must
        // bring the stack back to its root.
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"welcome"_qs);
        pressAlertOk();
        QCOMPARE(stack.nav->topViewController(), stack.root);
        UserMgr::setMemberId(0); // logged out again, the choices kept
    }

private Q_SLOTS:
    // The private D-Bus session must exist before any case; the keyring itself starts later, and
    // only in the cases that need a store.
    void initTestCase() { QVERIFY(session.startBus()); }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        // Clears the previous case's recorded requests and answers before scripting new ones; the
        // 77 mapped here is the member id checked after auto-login.
        services.reset();
        services.loginAnswers(u"9001"_qs, u"welcome"_qs);
        services.answer(u"mapMemberId"_qs, 200, "77");
    }
    void cleanup() { env.reset(); }
    void cleanupTestCase() { session.stop(); }

    void withoutAStoreOnlyTheAccountIsKeptAndTheMemberIsToldOnce()
    {
        // Skipped rather than failed when an earlier case in this process has already started the
        // keyring.
        if (session.keyringStarted())
            QSKIP("needs a process whose secret store has not started yet (run the whole test)");
        Stack stack;
        logIn(stack, u"alice"_qs, u"pw one"_qs, true, true);
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<passwordNotKept>"_qs);
        pressAlertOk();
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"alice"_qs));
        QVERIFY(UserMgr::getRememberMe());
        // With no store, the password must not fall back to the preferences file; only the account
        // and the remember-me choice are kept.
        QVERIFY(!preferencesBytes().contains("pw one"));
        QCOMPARE(readStore(), u"unavailable"_qs);

        // The next form shows the account and leaves the password to the
        // member, auto-login or not.
        LoginCtrl *next = stack.pushLogin();
        QCOMPARE(next->mobileText()->text(), u"alice"_qs);
        QTRY_VERIFY(!next->isReadingPassword());
        QCOMPARE(next->passwordText()->text(), QString());
        QVERIFY(!next->isLoggingIn());
        stack.nav->popViewControllerAnimated(false);

        // Said once: the next remembered login fails to keep it as quietly.
        logIn(stack, u"alice"_qs, u"pw two"_qs, true, false);
        // Read first because readStore also waits for the failed write; only then does the absence
        // of a second notice mean anything.
        QCOMPARE(readStore(), u"unavailable"_qs);
        QVERIFY(!topAlert());
        QVERIFY(!preferencesBytes().contains("pw two"));
    }

    void withoutAStoreAClearTextPasswordLeavesTheFile()
    {
        if (session.keyringStarted())
            QSKIP("needs a process whose secret store has not started yet (run the whole test)");
        // The same launch move as clearTextPasswordMovesToTheStore, but with no store: the
        // clear-text password still leaves the file, and the member is told.
        writeOlderPreferences(u"bob"_qs, u"hunter2"_qs);
        AppDelegate app;
        app.didFinishLaunchingWithOptions();
        // The move runs asynchronously after launch, so the test retries until the clear-text
        // value has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!UserMgr::getClearTextPassword(), WaitMs);
        QVERIFY(!preferencesBytes().contains("hunter2"));
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"bob"_qs));
        QVERIFY(UserMgr::getRememberMe());
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<passwordNotKept>"_qs);
    }

    void rememberedPasswordIsKeptInTheSecretStore_data()
    {
        QTest::addColumn<bool>("autoLogin");
        // Row data: autoLogin only changes what the next form does once it has read the kept
        // password.
        QTest::newRow("filled in") << false;
        QTest::newRow("and logged in by itself") << true;
    }
    void rememberedPasswordIsKeptInTheSecretStore()
    {
        QFETCH(bool, autoLogin);
        QVERIFY(session.startKeyring());
        Stack stack;
        logIn(stack, u"alice"_qs, u"pw one"_qs, true, autoLogin);
        // Kept in the store and absent from the file, with no notice shown, because a store is
        // running.
        QCOMPARE(readStore(), u"kept: pw one"_qs);
        QVERIFY(!preferencesBytes().contains("pw one"));
        QVERIFY(!topAlert());

        // Counted before the next form opens, so an auto-login it starts shows as exactly one more
        // login request.
        const qsizetype loginsBefore = services.count(u"memberLogin"_qs);
        LoginCtrl *next = stack.pushLogin();
        QCOMPARE(next->mobileText()->text(), u"alice"_qs);
        // The password arrives asynchronously from the store, so the compare retries.
        QTRY_COMPARE(next->passwordText()->text(), u"pw one"_qs);
        // The form logs in by itself only when the auto-login box was set at the earlier login.
        QCOMPARE(next->isLoggingIn(), autoLogin);
        if (!autoLogin)
            return;
        QTRY_COMPARE(services.count(u"memberLogin"_qs), loginsBefore + 1);
        // Decodes the form-encoded body of the latest login to show the password read from the
        // store was sent, with the remembered account.
        const QMap<QString, QString> sent =
            MemberServices::formFields(services.requests(u"memberLogin"_qs).last().body);
        QCOMPARE(sent.value(u"account"_qs), u"alice"_qs);
        QCOMPARE(sent.value(u"password"_qs), u"pw one"_qs);
        QTRY_VERIFY(topAlert());
        pressAlertOk();
        // 77 is the mapMemberId answer scripted in init.
        QCOMPARE(UserMgr::getMemberId(), 77);
        // The box on the screen was unchecked: no auto-login from now on.
        QVERIFY(!UserMgr::getAutoLogin());
        QVERIFY(UserMgr::getRememberMe());
    }

    void registrationKeepsThePasswordInTheStore()
    {
        QVERIFY(session.startKeyring());
        // Scripted answer with status 0, whose msg is the text the alert must show.
        services.answer(u"memberRegister"_qs, 200, R"({"status":0,"msg":"welcome aboard"})");
        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        QTest::mouseClick(login->registerBtn(), Qt::LeftButton);
        auto *form = qobject_cast<RegisterCtrl *>(stack.nav->topViewController());
        QVERIFY(form);
        // Fields and texts pair by index: nickname, password, confirmation, e-mail and mobile.
        const QList<TextField *> fields{form->nickText(), form->passwordText(), form->ckPasswordText(),
                                        form->emailText(), form->mobileText()};
        const QStringList texts{u"li"_qs, u"secret"_qs, u"secret"_qs, u"li@mail.cn"_qs, u"13800000000"_qs};
        for (qsizetype i = 0; i < fields.size(); ++i)
            QTest::keyClicks(fields[i], texts[i]);
        QTest::mouseClick(form->registerBtn(), Qt::LeftButton);
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"welcome aboard"_qs);
        pressAlertOk();
        // Registration returns to the same login form, filled with the nickname as account and the
        // password from the store.
        QCOMPARE(stack.nav->topViewController(), login);
        QCOMPARE(login->mobileText()->text(), u"li"_qs);
        QTRY_COMPARE(login->passwordText()->text(), u"secret"_qs);
        // Unlike the remembered-login case, a form filled after registration does not log in by
        // itself.
        QVERIFY(!login->isLoggingIn());
        QCOMPARE(readStore(), u"kept: secret"_qs);
        QVERIFY(!preferencesBytes().contains("secret"));
        QVERIFY(!topAlert());
    }

    void clearTextPasswordMovesToTheStore()
    {
        QVERIFY(session.startKeyring());
        writeOlderPreferences(u"bob"_qs, u"hunter2"_qs);
        AppDelegate app;
        app.didFinishLaunchingWithOptions();
        // The store has it; then it leaves the file.
        QCOMPARE(readStore(), u"kept: hunter2"_qs);
        // The file entry is removed only after the store has the password, which is why this waits
        // after the store read.
        QTRY_VERIFY(!UserMgr::getClearTextPassword());
        QVERIFY(!preferencesBytes().contains("hunter2"));
        QCOMPARE(UserMgr::getAccount(), std::optional<QString>(u"bob"_qs));

        Stack stack;
        LoginCtrl *login = stack.pushLogin();
        // A login form opened after launch fills the moved password from the store, with no
        // notice.
        QTRY_COMPARE(login->passwordText()->text(), u"hunter2"_qs);
        QVERIFY(!topAlert());
    }

    void rememberMeOffDeletesTheKeptPassword()
    {
        QVERIFY(session.startKeyring());
        Stack stack;
        logIn(stack, u"alice"_qs, u"pw one"_qs, true, false);
        QCOMPARE(readStore(), u"kept: pw one"_qs);
        // The same account logged in again with remember-me off: the kept entry is deleted and the
        // account forgotten.
        logIn(stack, u"alice"_qs, u"pw one"_qs, false, false);
        QCOMPARE(readStore(), u"none"_qs);
        QVERIFY(!UserMgr::getAccount());

        LoginCtrl *next = stack.pushLogin();
        // After the read finishes both fields are still empty, since nothing is remembered.
        QTRY_VERIFY(!next->isReadingPassword());
        QCOMPARE(next->mobileText()->text(), QString());
        QCOMPARE(next->passwordText()->text(), QString());
    }

    void eachDataFolderKeepsItsOwnPassword()
    {
        QVERIFY(session.startKeyring());
        // Writes through RememberedLogin directly, without the form; the store entry belongs to
        // the current data folder.
        RememberedLogin::remember(u"alice"_qs, u"first"_qs);
        QCOMPARE(readStore(), u"kept: first"_qs);
        QTemporaryDir other;
        // Switching the data folder switches the entry: the new folder has none.
        AppPaths::setDataDir(other.path());
        QCOMPARE(readStore(), u"none"_qs);
        RememberedLogin::remember(u"bob"_qs, u"second"_qs);
        QCOMPARE(readStore(), u"kept: second"_qs);
        // Back in the first folder, its entry is untouched by the write made in the other folder.
        AppPaths::setDataDir(env->dir.path());
        QCOMPARE(readStore(), u"kept: first"_qs);
    }
};

QTEST_MAIN(TestRememberedPassword)
#include "tst_rememberedpassword.moc"
