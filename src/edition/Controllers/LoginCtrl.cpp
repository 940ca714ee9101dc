/*
 * Runs the member login screen. viewDidLoad finds the form's widgets by object name and wires them
 * only when all are present. viewDidAppear fills in a remembered account and reads its password
 * asynchronously, which may start an automatic login. A login has three steps: the outer service
 * checks account and password, the inner service maps the outer id to a member id, and an alert
 * with the server's message lets the member confirm before the ids, choices and credentials are
 * stored. m_loggingIn blocks a second login while one runs, and each callback holds a QPointer so
 * a closed screen ignores late answers.
 */
#include "LoginCtrl.h"

#include "Images.h"
#include "KeyboardAvoidance.h"
#include "InnerRequest.h"
#include "MemberForm.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "NumberRule.h"
#include "OuterRequest.h"
#include "RegisterCtrl.h"
#include "RememberedLogin.h"
#include "StyledViews.h"
#include "SyncEngine.h"
#include "Texts.h"
#include "UILabelStyle.h"
#include "UserMgr.h"

LoginCtrl::LoginCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"LoginCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

void LoginCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"memberLogin"_qs));
    QWidget *root = view();
    m_mobileText = root->findChild<TextField *>(u"mobileText"_qs);
    m_passwordText = root->findChild<TextField *>(u"passwordText"_qs);
    m_mobileLabel = root->findChild<PhoneLabel *>(u"mobileLabel"_qs);
    m_passwordLabel = root->findChild<PhoneLabel *>(u"passwordLabel"_qs);
    m_autoLoginBtn = root->findChild<PhoneButton *>(u"autoLoginBtn"_qs);
    m_autoLoginLabel = root->findChild<PhoneLabel *>(u"autoLoginLabel"_qs);
    m_rememberMeBtn = root->findChild<PhoneButton *>(u"rememberMeBtn"_qs);
    m_rememberMeLabel = root->findChild<PhoneLabel *>(u"rememberMeLabel"_qs);
    m_registerBtn = root->findChild<PhoneButton *>(u"registerBtn"_qs);
    m_loginBtn = root->findChild<PhoneButton *>(u"loginBtn"_qs);
    // If any widget is missing from the layout, nothing is wired, and every later handler checks
    // hasForm for the same reason.
    if (!hasForm())
        return;

    UILabelStyle::LabelByForm(m_mobileLabel, Texts::get(u"nick"_qs));
    UILabelStyle::LabelByForm(m_passwordLabel, Texts::get(u"password"_qs));
    m_autoLoginLabel->setText(Texts::get(u"autoLogoin"_qs));
    m_rememberMeLabel->setText(Texts::get(u"rememberMe"_qs));
    UILabelStyle::ButtonText(m_registerBtn, Texts::get(u"memberRegister"_qs));
    UILabelStyle::ButtonText(m_loginBtn, Texts::get(u"memberLogin"_qs));
    wireField(m_mobileText, m_mobileLabel, Texts::get(u"rNicknameHint"_qs));
    wireField(m_passwordText, m_passwordLabel, Texts::get(u"passwordHint"_qs));
    // The check boxes are pictures; their labels name them.
    m_autoLoginBtn->setAccessibleName(m_autoLoginLabel->text());
    m_rememberMeBtn->setAccessibleName(m_rememberMeLabel->text());
    MemberForm::orderFocus(
        {m_mobileText, m_passwordText, m_autoLoginBtn, m_rememberMeBtn, m_registerBtn, m_loginBtn});
    MemberForm::chainReturn({m_mobileText, m_passwordText}, this, [this] { loginClick(); });
    KeyboardAvoidance::follow(root);

    // Only the Selected state gets the checked picture. A box shows checked exactly while it is
    // selected.
    for (PhoneButton *box : {m_autoLoginBtn.data(), m_rememberMeBtn.data()})
        box->setImage(Images::named(u"checkbox_on.png"_qs), PhoneButton::Selected);
    // These defaults hold until the member presses a box. The stored choices are read in
    // viewDidAppear, not shown in the boxes.
    m_autoLoginBtn->setSelected(false);
    m_rememberMeBtn->setSelected(true);

    // The boxes toggle on press rather than on click, so each press flips the box once.
    connect(m_autoLoginBtn, &PhoneButton::pressed, this, &LoginCtrl::autoLoginTouchDown);
    connect(m_rememberMeBtn, &PhoneButton::pressed, this, &LoginCtrl::rememberMeTouchDown);
    connect(m_registerBtn, &PhoneButton::clicked, this, &LoginCtrl::registerClick);
    connect(m_loginBtn, &PhoneButton::clicked, this, &LoginCtrl::loginClick);
    if (auto *background = root->findChild<MainUIControl *>(u"backgroundControl"_qs))
        connect(background, &MainUIControl::clicked, this, &LoginCtrl::backgroundTap);
}

bool LoginCtrl::hasForm() const
{
    return m_mobileText && m_passwordText && m_mobileLabel && m_passwordLabel && m_autoLoginBtn && m_autoLoginLabel
           && m_rememberMeBtn && m_rememberMeLabel && m_registerBtn && m_loginBtn;
}

void LoginCtrl::wireField(TextField *field, QLabel *label, const QString &placeholder)
{
    MemberForm::prepareField(field, label, placeholder, this, [this] { backgroundTap(); });
    connect(field, &TextField::editingDidEnd, this, [this, field] { textFieldEditDidEnd(field); });
}

void LoginCtrl::viewWillAppear(bool animated)
{
    MainCtrl::viewWillAppear(animated);
    // popWhenLoggedIn answers whether this screen is leaving. viewDidAppear and the password
    // callback then do nothing.
    m_leaving = MemberForm::popWhenLoggedIn(this);
}

void LoginCtrl::viewDidAppear(bool animated)
{
    MainCtrl::viewDidAppear(animated);
    if (m_leaving || !hasForm())
        return;
    // Without remember me, no account is filled in. An automatic login then finds the fields empty
    // and stops at the missing-account alert.
    if (!UserMgr::getRememberMe()) {
        if (UserMgr::getAutoLogin())
            loginClick();
        return;
    }
    const QString account = UserMgr::getAccount().value_or(QString());
    m_mobileText->setText(account);
    // The secret store answers later; the form must not wait for it.
    ++m_passwordReads;
    QPointer<LoginCtrl> self(this);
    RememberedLogin::readPassword(this, [self, account](const QString &password) {
        if (self)
            self->rememberedPasswordRead(account, password);
    });
}

void LoginCtrl::rememberedPasswordRead(const QString &account, const QString &password)
{
    // The count drops even when the answer is then ignored.
    --m_passwordReads;
    // Whatever the member did meanwhile wins over the remembered password.
    if (m_loggingIn || m_leaving || !hasForm() || m_mobileText->text() != account)
        return;
    // The password is set only when the account field still shows the account it was read for. For
    // example, if the member typed a new account meanwhile, the old account's password is dropped.
    m_passwordText->setText(password);
    // Without a password kept there is nothing to log in with: the member types it.
    if (UserMgr::getAutoLogin() && !password.isEmpty())
        loginClick();
}

void LoginCtrl::autoLoginTouchDown()
{
    if (m_autoLoginBtn)
        m_autoLoginBtn->setSelected(!m_autoLoginBtn->isSelected());
}

void LoginCtrl::rememberMeTouchDown()
{
    if (m_rememberMeBtn)
        m_rememberMeBtn->setSelected(!m_rememberMeBtn->isSelected());
}

void LoginCtrl::backgroundTap()
{
    MemberForm::endAllEditing(view());
}

void LoginCtrl::textFieldEditDidEnd(TextField *field)
{
    // The field gives up the keyboard; the view moves back by itself.
    if (field)
        field->resignFirstResponder();
}

void LoginCtrl::registerClick()
{
    // Ends editing first so the keyboard does not stay open over the pushed registration screen.
    backgroundTap();
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new RegisterCtrl, true);
}

void LoginCtrl::loginClick()
{
    backgroundTap();
    // One login at a time: a second press must not lead to a second session write.
    if (m_loggingIn || !hasForm())
        return;
    // The inputs and both choices are taken at the moment of the press and carried through every
    // callback, so edits made during the request do not change what gets stored.
    const Attempt attempt{m_mobileText->text(), m_passwordText->text(), m_rememberMeBtn->isSelected(),
                          m_autoLoginBtn->isSelected()};
    if (attempt.account.isEmpty()) {
        MemberForm::showValidationAlert(Texts::get(u"inputNicknameMiss"_qs), m_mobileText);
        return;
    }
    if (attempt.password.isEmpty()) {
        MemberForm::showValidationAlert(Texts::get(u"inputPasswordMiss"_qs), m_passwordText);
        return;
    }
    // Set before the request. stopLogin, the alert's cancel block and confirmLogin each clear it,
    // so every way out of the chain lets login be pressed again.
    m_loggingIn = true;
    showLoading(Texts::get(u"logining"_qs));
    QPointer<LoginCtrl> self(this);
    // The success flag in the answer is ignored; loginAnswered decides by the returned id alone.
    OuterRequest::memberLogin(attempt.account, attempt.password,
                              [self, attempt](bool, std::optional<QString> outMemberId, std::optional<QString> message,
                                              std::optional<QString> phone) {
                                  if (self)
                                      self->loginAnswered(attempt, outMemberId, message, phone);
                              });
}

void LoginCtrl::loginAnswered(const Attempt &attempt, const std::optional<QString> &outMemberId,
                              const std::optional<QString> &message, const std::optional<QString> &phone)
{
    // Whatever the success flag says, only a positive outer member id goes on.
    if (!outMemberId || outMemberId->isEmpty() || NumberRule::readInteger(*outMemberId) <= 0) {
        // A missing, empty, zero or negative id ends the attempt and shows the server's message,
        // or an empty string when none came.
        stopLogin();
        showToast(message.value_or(QString()));
        return;
    }
    // memberId stays 0 until the mapping answers and fills it in.
    const Grant partial{*outMemberId, 0, message.value_or(QString()), phone.value_or(QString())};
    QPointer<LoginCtrl> self(this);
    InnerRequest::mapMemberId(
        *outMemberId, attempt.account, phone,
        [self, attempt, partial](bool, std::optional<qint64> memberId) {
            if (!self)
                return;
            if (!memberId) {
                // A mapping without an id ends the attempt quietly, with no toast.
                self->stopLogin();
                return;
            }
            Grant grant = partial;
            grant.memberId = *memberId;
            self->mappingAnswered(attempt, grant);
        },
        // An empty answer maps nobody: end like a failed mapping, so the member may try again.
        [self] {
            if (self)
                self->stopLogin();
        });
}

void LoginCtrl::mappingAnswered(const Attempt &attempt, const Grant &grant)
{
    hideLoading();
    // The alert shows the message from the outer login, which lets the member confirm before
    // anything is stored.
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), grant.message);
    QPointer<LoginCtrl> self(this);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [self, attempt, grant](MyAlertView *, int) {
        if (self)
            self->confirmLogin(attempt, grant);
    });
    // Closed without "ok": nothing is stored and login may be pressed again.
    alert->setAlertViewCancelBlock([self](MyAlertView *) {
        if (self)
            self->m_loggingIn = false;
    });
    alert->show();
}

void LoginCtrl::confirmLogin(const Attempt &attempt, const Grant &grant)
{
    // The ids and choices are written before the credentials are remembered or forgotten.
    UserMgr::setOutMemberId(grant.outMemberId);
    UserMgr::setMemberId(grant.memberId);
    UserMgr::setRememberMeStatus(attempt.rememberMe);
    UserMgr::setAutoLoginStatus(attempt.autoLogin);
    if (attempt.rememberMe) {
        RememberedLogin::remember(attempt.account, attempt.password);
    } else {
        // Forgets the account, the password and both choices; the member ids stay.
        RememberedLogin::forget();
        // The new member's ids are written again after forget, so they are what remains in place.
        UserMgr::setOutMemberId(grant.outMemberId);
        UserMgr::setMemberId(grant.memberId);
    }
    // Another member's phone must not stay behind.
    UserMgr::setMemberPhone(grant.phone);
    m_loggingIn = false;
    // Synchronisation resumes only once the new member's ids are stored.
    SyncEngine::shared().resumeAll();
    close();
}

void LoginCtrl::stopLogin()
{
    hideLoading();
    m_loggingIn = false;
}

void LoginCtrl::close()
{
    // The delegate is read before the pop so the same one is told afterwards.
    LoginCtrlDelegate *delegate = m_delegate;
    NavigationController *nav = navigationController();
    // Pops only while this screen is on top, so a screen pushed over it is never removed instead.
    if (nav && nav->topViewController() == this)
        nav->popViewControllerAnimated(delegate == nullptr);
    if (delegate)
        delegate->responFinsihed(true);
}
