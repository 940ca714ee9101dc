#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What "Remember me" keeps between logins: the account in the preferences,
// the password in the system's secret store (PasswordVault), never in the
// file. A device without a store keeps the account only and tells the
// member so, once.
namespace RememberedLogin {

// After a login or a registration the member asked to be remembered for.
void remember(const QString &account, const QString &password);
// "Remember me" off: the account and the choices leave the preferences
// (UserMgr::unremember), the password the store.
void forget();
// The remembered password, empty when none is kept; answered while context lives.
void readPassword(QObject *context, std::function<void(const QString &password)> answer);
// At launch: a password an older build left in the preferences moves to the
// store. It leaves the file once the store has it, or at once when there is
// no store: it never stays in clear.
void moveClearTextPassword();

} // namespace RememberedLogin
