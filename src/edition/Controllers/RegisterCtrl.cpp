/*
 * Runs the member registration screen. viewDidLoad looks up the form's widgets by object name,
 * labels them and wires the keyboard, Tab and Return through MemberForm. A press of register, or
 * Return in the last field, closes the keyboard and checks the fields in order. If every rule
 * passes, one request goes to OuterRequest with the nickname filling two of its arguments. The
 * answer ends the loading state and shows the service's message; only when the request succeeded
 * and status is 0 does confirming the message remember the login and pop the screen.
 */
#include "RegisterCtrl.h"

#include "KeyboardAvoidance.h"
#include "MemberForm.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "OuterRequest.h"
#include "RememberedLogin.h"
#include "StyledViews.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "UserMgr.h"

namespace {
// Characters, not UTF-16 units: a character outside the basic plane counts once.
qsizetype characterCount(const QString &text)
{
    // toUcs4 turns each surrogate pair into one code point, so "a" followed by one emoji counts 2
    // where size() would give 3.
    return text.toUcs4().size();
}
} // namespace

RegisterCtrl::RegisterCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"RegisterCtrl"_qs);
}

void RegisterCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"memberRegister"_qs));
    QWidget *root = view();
    // Each lookup gives null when the layout has no child of that name and type.
    m_nickText = root->findChild<TextField *>(u"nickText"_qs);
    m_passwordText = root->findChild<TextField *>(u"passwordText"_qs);
    m_ckPasswordText = root->findChild<TextField *>(u"ckPasswordText"_qs);
    m_emailText = root->findChild<TextField *>(u"emailText"_qs);
    m_mobileText = root->findChild<TextField *>(u"mobileText"_qs);
    m_nickLabel = root->findChild<PhoneLabel *>(u"nickLabel"_qs);
    m_passwordLabel = root->findChild<PhoneLabel *>(u"passwordLabel"_qs);
    m_ckPasswordLabel = root->findChild<PhoneLabel *>(u"ckPasswordLabel"_qs);
    m_emailLabel = root->findChild<PhoneLabel *>(u"emailLabel"_qs);
    m_mobileLabel = root->findChild<PhoneLabel *>(u"mobileLabel"_qs);
    m_registerBtn = root->findChild<PhoneButton *>(u"registerBtn"_qs);
    // If any widget is missing, the screen is left unwired, and registerClick returns early
    // through the same check.
    if (!hasForm())
        return;

    UILabelStyle::LabelByForm(m_nickLabel, Texts::get(u"nick"_qs));
    UILabelStyle::LabelByForm(m_passwordLabel, Texts::get(u"password"_qs));
    UILabelStyle::LabelByForm(m_ckPasswordLabel, Texts::get(u"confirmPassword"_qs));
    UILabelStyle::LabelByForm(m_emailLabel, Texts::get(u"email"_qs));
    UILabelStyle::LabelByForm(m_mobileLabel, Texts::get(u"mobile"_qs));
    UILabelStyle::ButtonText(m_registerBtn, Texts::get(u"memberRegister"_qs));
    wireField(m_nickText, m_nickLabel, Texts::get(u"rNicknameHint"_qs));
    wireField(m_passwordText, m_passwordLabel, Texts::get(u"rPasswordHint"_qs));
    wireField(m_ckPasswordText, m_ckPasswordLabel, Texts::get(u"rConfirmPasswordHint"_qs));
    wireField(m_emailText, m_emailLabel, Texts::get(u"rEmailHint"_qs));
    wireField(m_mobileText, m_mobileLabel, Texts::get(u"rMobileNoHint"_qs));
    // The button ends the Tab order after the five fields; Return chains only the fields and runs
    // registerClick from the mobile field.
    MemberForm::orderFocus({m_nickText, m_passwordText, m_ckPasswordText, m_emailText, m_mobileText, m_registerBtn});
    MemberForm::chainReturn({m_nickText, m_passwordText, m_ckPasswordText, m_emailText, m_mobileText}, this,
                            [this] { registerClick(); });
    KeyboardAvoidance::follow(root);

    connect(m_registerBtn, &PhoneButton::clicked, this, &RegisterCtrl::registerClick);
    // The background control is optional: without it, a tap outside the fields does nothing, but
    // the keyboard bar's done still ends editing.
    if (auto *background = root->findChild<MainUIControl *>(u"backgroundControl"_qs))
        connect(background, &MainUIControl::clicked, this, &RegisterCtrl::backgroundTap);
}

bool RegisterCtrl::hasForm() const
{
    return m_nickText && m_passwordText && m_ckPasswordText && m_emailText && m_mobileText && m_nickLabel
           && m_passwordLabel && m_ckPasswordLabel && m_emailLabel && m_mobileLabel && m_registerBtn;
}

void RegisterCtrl::wireField(TextField *field, QLabel *label, const QString &placeholder)
{
    // The keyboard bar's done ends editing of every field in the view, not just this one.
    MemberForm::prepareField(field, label, placeholder, this, [this] { backgroundTap(); });
    connect(field, &TextField::editingDidEnd, this, [this, field] { textFieldEditDidEnd(field); });
}

void RegisterCtrl::viewWillAppear(bool animated)
{
    MainCtrl::viewWillAppear(animated);
    // Checked on every appearance, so the screen leaves as soon as it is shown while a member is
    // logged in.
    MemberForm::popWhenLoggedIn(this);
}

void RegisterCtrl::backgroundTap()
{
    MemberForm::endAllEditing(view());
}

void RegisterCtrl::textFieldEditDidEnd(TextField *field)
{
    // The field gives up the keyboard; the view moves back by itself.
    if (field)
        field->resignFirstResponder();
}

bool RegisterCtrl::validate(const Account &account)
{
    // Each failure shows its alert and returns false, so the checks stop at the first broken rule
    // and the focus goes to its field.
    const auto fail = [](const QString &message, TextField *field) {
        MemberForm::showValidationAlert(message, field);
        return false;
    };
    if (account.nickname.isEmpty())
        return fail(Texts::get(u"inputNicknameMiss"_qs), m_nickText);
    const qsizetype length = characterCount(account.password);
    // With limits of 5 and 12, passwords of 4 or 13 characters fail, and 5 through 12 pass.
    if (length < MinPasswordLength || length > MaxPasswordLength)
        return fail(Texts::get(u"inputPasswordMiss"_qs), m_passwordText);
    // Compared only after the length check, so a password of the wrong length reports its length,
    // not a mismatch.
    if (account.password != account.confirmation)
        return fail(Texts::get(u"inputConfirmPasswordMiss"_qs), m_ckPasswordText);
    if (account.email.isEmpty())
        return fail(Texts::get(u"inputEmailMiss"_qs), m_emailText);
    if (!Tools::validateEmail(account.email))
        return fail(Texts::get(u"inputEmailError"_qs), m_emailText);
    // The mobile number is only required to be non-empty; its format is not checked.
    if (account.mobile.isEmpty())
        return fail(Texts::get(u"inputMobileNoMiss"_qs), m_mobileText);
    return true;
}

void RegisterCtrl::registerClick()
{
    // Editing ends first, even when the press is then ignored.
    backgroundTap();
    // One account per press: a second press while the first is on its way is ignored.
    if (m_registering || !hasForm())
        return;
    // The texts are copied now, and the copy travels with the request, so the answer works with
    // what was sent, not with what the fields hold later.
    const Account account{m_nickText->text(), m_passwordText->text(), m_ckPasswordText->text(), m_emailText->text(),
                          m_mobileText->text()};
    if (!validate(account))
        return;
    // Cleared again in registerAnswered; until then, further presses return early.
    m_registering = true;
    showLoading(Texts::get(u"registering"_qs));
    // The callback holds a weak pointer, so an answer arriving after the screen is destroyed is
    // dropped.
    QPointer<RegisterCtrl> self(this);
    OuterRequest::memberRegister(account.email, account.nickname, account.nickname, account.password, account.mobile,
                                 [self, account](bool ok, int status, std::optional<QString> message) {
                                     if (self)
                                         self->registerAnswered(account, ok, status, message.value_or(QString()));
                                 });
}

void RegisterCtrl::registerAnswered(const Account &account, bool ok, int status, const QString &message)
{
    hideLoading();
    m_registering = false;
    // A failed request only ends the loading state: no alert is shown and the form keeps what was
    // typed.
    if (!ok)
        return;
    // The service's message is shown whatever the status is, and is empty if none came.
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), message);
    QPointer<RegisterCtrl> self(this);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [self, account, status](MyAlertView *, int) {
        // Any non-zero status just closes the alert and leaves the form as it is.
        if (status != 0)
            return;
        // Remembering needs only the copied account, so it happens even if the screen is gone by
        // now; only the pop needs self.
        UserMgr::setRememberMeStatus(true);
        RememberedLogin::remember(account.nickname, account.password);
        if (!self)
            return;
        // Pops only while this screen is on top, so a screen pushed over it in the meantime is not
        // removed.
        if (NavigationController *nav = self->navigationController(); nav && nav->topViewController() == self)
            nav->popViewControllerAnimated(true);
    });
    alert->show();
}
