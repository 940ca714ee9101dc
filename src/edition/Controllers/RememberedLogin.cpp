/*
 * Keeps the account in UserMgr's preferences and the password in PasswordVault, whose calls answer
 * through callbacks tied to a context object. Both writes use the application object as context,
 * and a failed write drops the kept password and warns the member through a one-time alert.
 * readPassword turns every outcome but Done into an empty string. Once moveClearTextPassword finds
 * a clear-text copy, it drops it on every path.
 */
#include "RememberedLogin.h"

#include "MyAlertView.h"
#include "PasswordVault.h"
#include "Texts.h"
#include "UserMgr.h"

#include <QCoreApplication>

namespace RememberedLogin {

namespace {

// Answers about the session outlive any screen.
QObject *appContext()
{
    return QCoreApplication::instance();
}

void tellNotKeptOnce()
{
    // The flag is set before the alert shows, so another failure while this alert is up does not
    // stack a second one.
    if (UserMgr::getPasswordNotKeptTold())
        return;
    UserMgr::setPasswordNotKeptTold();
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"passwordNotKept"_qs));
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [](MyAlertView *, int) {});
    alert->show();
}

} // namespace

void remember(const QString &account, const QString &password)
{
    // The account is kept before the write answers, so it stays remembered even when the store
    // fails; only the password is lost.
    UserMgr::rememberAccount(account);
    PasswordVault::write(password, appContext(), [](PasswordVault::Outcome outcome) {
        if (outcome == PasswordVault::Outcome::Done)
            return;
        // A password kept for an earlier account must not be offered for this one.
        PasswordVault::remove(appContext(), {});
        tellNotKeptOnce();
    });
}

void forget()
{
    UserMgr::unremember();
    PasswordVault::remove(appContext(), {});
}

void readPassword(QObject *context, std::function<void(const QString &password)> answer)
{
    PasswordVault::read(context, [answer](PasswordVault::Outcome outcome, const QString &password) {
        // A failed read answers like no kept password, with an empty string.
        if (answer)
            answer(outcome == PasswordVault::Outcome::Done ? password : QString());
    });
}

void moveClearTextPassword()
{
    const std::optional<QString> clear = UserMgr::getClearTextPassword();
    if (!clear)
        return;
    // An empty password, "Remember me" off or no account: nothing is worth moving, so the copy is
    // dropped without a write.
    if (clear->isEmpty() || !UserMgr::getRememberMe() || !UserMgr::getAccount()) {
        UserMgr::dropClearTextPassword();
        return;
    }
    PasswordVault::write(*clear, appContext(), [](PasswordVault::Outcome outcome) {
        // Dropped on either outcome: a failed write loses the password rather than leaving it in
        // clear.
        UserMgr::dropClearTextPassword();
        if (outcome != PasswordVault::Outcome::Done)
            tellNotKeptOnce();
    });
}

} // namespace RememberedLogin
