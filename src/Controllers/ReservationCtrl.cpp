/*
 * Runs the booking form. viewDidLoad finds the form's widgets in the loaded layout and prefills
 * them: the name from local history, the member's phone, one person, the first purpose, and the
 * earliest allowed time on the store's clock. It also acts as the data source for the people and
 * purpose pickers. Submitting validates the fields, copies them into m_reservation and shows a
 * summary; confirming calls send, which sets m_sending until answered runs. answered emits
 * reservationAnswered and either shows an error or offers to replace the form with a
 * ReservationViewCtrl. setReservation must come before the view loads, because the store labels
 * read m_reservation.
 */
#include "ReservationCtrl.h"

#include "Clock.h"
#include "DatePicker.h"
#include "Images.h"
#include "InnerRequest.h"
#include "KeyboardAvoidance.h"
#include "MemberForm.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "PartialPointCardPoint.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "ReservationViewCtrl.h"
#include "SQLiteHelper.h"
#include "StoreTime.h"
#include "StyledViews.h"
#include "TextField.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"
#include "UserMgr.h"

namespace {

// The purpose picker's rows are in this order. Row 0 is the choose prompt, and btnClick stores it
// as an empty purpose.
constexpr const char16_t *PurposeKeys[] = {u"dineBySelect", u"dineByBusiness", u"dineByLover", u"dineByFriend",
                                           u"dineByWedding", u"dineByFamily",  u"dineByStudent", u"dineByOther"};

// On the store's clock, as the picker shows it.
QString timeText(const QDateTime &date)
{
    // Whole minutes of epoch milliseconds, in TimePattern on the store's zone, so the field reads
    // like the picker.
    return StoreTime::format(date.toMSecsSinceEpoch(), QString::fromUtf16(ReservationCtrl::TimePattern));
}

} // namespace

ReservationCtrl::ReservationCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"ReservationCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

// Translated texts in PurposeKeys order, so picker row n is always PurposeKeys[n].
QStringList ReservationCtrl::purposeData()
{
    QStringList texts;
    for (const char16_t *key : PurposeKeys)
        texts << Texts::get(QString::fromUtf16(key));
    return texts;
}

QString ReservationCtrl::getDefaultRequestName(qint64 memberId)
{
    // Takes the first record the helper returns; with no history the name field starts blank.
    const QList<Reservation> history = SQLiteHelper::getInstance().getAllReservationHistory(memberId);
    return history.isEmpty() ? QString() : history.first().requestName.text();
}

QString ReservationCtrl::summary(const Reservation &r, const QString &dateTimeText)
{
    // Each line is the translated caption, then the value, then a newline, so the text also ends
    // with a newline.
    const auto line = [](const char16_t *key, const QString &value) {
        return Texts::get(QString::fromUtf16(key)) + value + u'\n';
    };
    // isBox 1 shows the "yes" text and any other value shows "no"; the time is the form's text,
    // not m_reservation's milliseconds.
    return line(u"requestName_", r.requestName.text()) + line(u"requestTel_", r.requestTel.text())
        + line(u"peopleCount_", PartialPointCardPoint::formatInteger(u"%d"_qs, r.peopleCount.toId()))
        + line(u"box_", Texts::get(r.isBox.toInt() == 1 ? u"yes"_qs : u"no"_qs))
        + line(u"appointmentTime_", dateTimeText) + line(u"purpose_", r.addInfo.text())
        + line(u"requestStore_", r.storeName.text());
}

QString ReservationCtrl::messageKeyForResult(qint64 result)
{
    // Only -2 to -5 have their own keys. 0 (no answer), -1 and any other value fall to "unknown".
    switch (result) {
    case -2:
        return u"errorStoreNotOpen"_qs;
    case -3:
        return u"errorPassedHours"_qs;
    case -4:
        return u"errorStoreRest"_qs;
    case -5:
        return u"errorStoreFullHouse"_qs;
    default:
        return u"unknown"_qs;
    }
}

void ReservationCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"orderRecord"_qs));
    // Must be filled before the pickers exist: numberOfRows reads its size and the purpose field
    // reads first().
    m_purposeData = purposeData();
    QWidget *root = view();
    const auto label = [root](const QString &name) { return root->findChild<PhoneLabel *>(name); };
    m_nameTextField = root->findChild<TextField *>(u"nameTextField"_qs);
    m_telTextField = root->findChild<TextField *>(u"telTextField"_qs);
    m_peopleTextField = root->findChild<TextField *>(u"peopleTextField"_qs);
    m_dateTimeTextField = root->findChild<TextField *>(u"dateTimeTextField"_qs);
    m_purposeTextField = root->findChild<TextField *>(u"purposeTextField"_qs);
    m_isBoxBtn = root->findChild<PhoneButton *>(u"isBoxBtn"_qs);
    m_btn = root->findChild<PhoneButton *>(u"btn"_qs);
    // If any widget is missing from the layout, the rest of the setup is skipped: no pickers,
    // texts or connections.
    if (!m_nameTextField || !m_telTextField || !m_peopleTextField || !m_dateTimeTextField || !m_purposeTextField
        || !m_isBoxBtn || !m_btn)
        return;

    prepareField(m_nameTextField, label(u"nameLabel"_qs), Texts::get(u"name"_qs));
    prepareField(m_telTextField, label(u"telLabel"_qs), Texts::get(u"tel"_qs));
    m_telTextField->setPlaceholderText(Texts::get(u"telHint"_qs));
    prepareField(m_peopleTextField, label(u"peopleLabel"_qs), Texts::get(u"peopleCount"_qs));
    prepareField(m_dateTimeTextField, label(u"dateTimeLabel"_qs), Texts::get(u"appointmentTime"_qs));
    prepareField(m_purposeTextField, label(u"purposeLabel"_qs), Texts::get(u"purpose"_qs));
    m_nameTextField->setText(getDefaultRequestName(UserMgr::getMemberId()));

    m_peoplePicker = new PickerView;
    m_peoplePicker->setObjectName(u"peoplePicker"_qs);
    m_peoplePicker->setAccessibleName(Texts::get(u"peopleCount"_qs));
    m_peoplePicker->setDataSource(this);
    // The picker stands in for the keyboard. The text "1" matches row 0, since rows show row + 1.
    m_peopleTextField->setInputView(m_peoplePicker);
    m_peopleTextField->setText(u"1"_qs);

    m_purposePicker = new PickerView;
    m_purposePicker->setObjectName(u"purposePicker"_qs);
    m_purposePicker->setAccessibleName(Texts::get(u"purpose"_qs));
    m_purposePicker->setDataSource(this);
    m_purposeTextField->setInputView(m_purposePicker);
    // m_purposeData always has eight entries, so first() is the select prompt of row 0.
    m_purposeTextField->setText(m_purposeData.first());

    // The earliest time stays where it was when the form opened.
    const QDateTime earliest = QDateTime::fromSecsSinceEpoch(Clock::nowMs() / 1000 + LeadSeconds);
    m_datePicker = new DatePicker;
    m_datePicker->setObjectName(u"datePicker"_qs);
    m_datePicker->setAccessibleName(Texts::get(u"appointmentTime"_qs));
    // Opening hours are the store's: the member picks on its clock.
    const QTimeZone storeZone = StoreTime::zone();
    m_datePicker->setTimeZone(storeZone);
    // The note is worked out once, at the earliest time; it is empty when both zones give the same
    // time then.
    m_datePicker->setNote(timeZoneNote(storeZone, QTimeZone::systemTimeZone(), earliest));
    m_datePicker->setMinimumDate(earliest);
    m_datePicker->setDate(earliest);
    m_dateTimeTextField->setInputView(m_datePicker);
    m_dateTimeTextField->setText(timeText(earliest));
    // The field follows every picker change. The guard covers a field already destroyed, since it
    // is held by QPointer.
    connect(m_datePicker, &DatePicker::valueChanged, this, [this](const QDateTime &date) {
        if (m_dateTimeTextField)
            m_dateTimeTextField->setText(timeText(date));
    });

    // The phone the member logged in with; the account name is no number to call.
    m_telTextField->setText(UserMgr::getMemberPhone());

    // These labels show only what setReservation put in before the view loaded.
    if (PhoneLabel *storeName = label(u"storeNameLabel"_qs)) {
        UILabelStyle::CellByTitle(storeName);
        storeName->setText(m_reservation.storeName.text());
    }
    if (PhoneLabel *address = label(u"storeAddressLabel"_qs)) {
        UILabelStyle::CommStyleSmall(address);
        address->setText(m_reservation.storeAddress.text());
    }

    if (PhoneLabel *boxLabel = label(u"isBoxLabel"_qs))
        UILabelStyle::LabelByForm(boxLabel, Texts::get(u"privateRoom"_qs));
    // The Selected state is the private-room flag that btnClick reads into isBox.
    m_isBoxBtn->setImage(Images::named(u"checkbox_off.png"_qs), PhoneButton::Normal);
    m_isBoxBtn->setImage(Images::named(u"checkbox_on.png"_qs), PhoneButton::Selected);
    m_isBoxBtn->setAccessibleName(Texts::get(u"privateRoom"_qs));
    m_isBoxBtn->setSelected(false);
    // It toggles on press, not on click.
    connect(m_isBoxBtn, &PhoneButton::pressed, this, &ReservationCtrl::isBoxBtnTouchDown);

    UILabelStyle::ButtonText(m_btn, Texts::get(u"reservationSubmit"_qs));
    connect(m_btn, &PhoneButton::clicked, this, &ReservationCtrl::btnClick);
    if (auto *background = root->findChild<MainUIControl *>(u"backgroundControl"_qs))
        connect(background, &MainUIControl::clicked, this, &ReservationCtrl::backgroundTap);
    // Focus order covers the buttons and picker fields as well as the typed fields.
    MemberForm::orderFocus({m_nameTextField, m_telTextField, m_peopleTextField, m_isBoxBtn, m_dateTimeTextField,
                            m_purposeTextField, m_btn});
    // Return goes from a typed field to the next; in a picker's field it chooses the row.
    MemberForm::chainReturn({m_nameTextField, m_telTextField, m_peopleTextField}, this, {});
    KeyboardAvoidance::follow(root);
}

QString ReservationCtrl::timeZoneNote(const QTimeZone &store, const QTimeZone &device, const QDateTime &at)
{
    if (!StoreTime::differs(store, device, at))
        return {};
    // Puts the store zone's offset name into the note template.
    return Tools::formatTexts(Texts::get(u"storeTimeZoneNote"_qs), {StoreTime::offsetName(store, at)});
}

void ReservationCtrl::prepareField(TextField *field, PhoneLabel *label, const QString &caption)
{
    if (label)
        UILabelStyle::LabelByForm(label, caption);
    // The shared form setup gets an empty placeholder and a callback that ends all editing.
    MemberForm::prepareField(field, label, QString(), this, [this] { backgroundTap(); });
}

void ReservationCtrl::isBoxBtnTouchDown()
{
    if (m_isBoxBtn)
        m_isBoxBtn->setSelected(!m_isBoxBtn->isSelected());
}

void ReservationCtrl::backgroundTap()
{
    // It does nothing before the view exists; otherwise it ends editing across the whole view.
    if (isViewLoaded())
        MemberForm::endAllEditing(view());
}

int ReservationCtrl::numberOfComponents(PickerView *)
{
    return 1;
}

int ReservationCtrl::numberOfRows(PickerView *picker, int)
{
    // The date picker is not a PickerView, so any picker other than the people one is the purpose
    // picker.
    return picker == m_peoplePicker ? MaxPeople : int(m_purposeData.size());
}

QString ReservationCtrl::titleForRow(PickerView *picker, int row, int)
{
    if (picker == m_peoplePicker)
        return PartialPointCardPoint::formatInteger(u"%d"_qs, row + 1);
    // value() gives an empty string for a row out of range.
    return m_purposeData.value(row);
}

void ReservationCtrl::didSelectRow(PickerView *picker, int row, int component)
{
    // A tap sets the field, then ends editing, closing the picker; keyboard steps keep it open.
    didStepToRow(picker, row, component);
    backgroundTap();
}

// By keyboard the picker stays open while the field follows the row.
void ReservationCtrl::didStepToRow(PickerView *picker, int row, int component)
{
    // Chosen the same way as numberOfRows: anything but the people picker maps to the purpose
    // field.
    TextField *field = picker == m_peoplePicker ? m_peopleTextField.data() : m_purposeTextField.data();
    if (field)
        field->setText(titleForRow(picker, row, component));
}

bool ReservationCtrl::validate()
{
    // Shows the alert tied to the field and returns false, so each check below can return its
    // result.
    const auto refuse = [](const char16_t *key, TextField *field) {
        MemberForm::showValidationAlert(Texts::get(QString::fromUtf16(key)), field, u"cancel"_qs);
        return false;
    };
    // The checks run in form order, and only the first failing field is reported.
    if (m_nameTextField->text().isEmpty())
        return refuse(u"inputRequestNameMiss", m_nameTextField);
    if (m_telTextField->text().isEmpty())
        return refuse(u"inputRequestTelMiss", m_telTextField);
    // A count that parses to zero or less is refused.
    if (Tools::intValue(m_peopleTextField->text()) <= 0)
        return refuse(u"inputPeopleCountMiss", m_peopleTextField);
    if (m_dateTimeTextField->text().isEmpty())
        return refuse(u"inputAppointmentTimeMiss", m_dateTimeTextField);
    return true;
}

void ReservationCtrl::btnClick()
{
    // m_sending blocks a new submit while a booking is in flight.
    if (m_sending || !m_btn)
        return;
    // Editing ends first, so the texts read below are final.
    backgroundTap();
    if (!validate())
        return;
    // The purpose comes from the picker's row, not the field text; without a picker it is row 0,
    // meaning none.
    const int purposeRow = m_purposePicker ? m_purposePicker->selectedRow(0) : 0;
    m_reservation.requestName = Field(m_nameTextField->text());
    m_reservation.requestTel = Field(m_telTextField->text());
    m_reservation.peopleCount = Field(Tools::intValue(m_peopleTextField->text()));
    // Whole seconds of the picker's value, not the text read back.
    m_reservation.appointmentTime = Field(qint64(m_datePicker->date().toSecsSinceEpoch()) * 1000);
    m_reservation.requestMember = Field(UserMgr::getMemberId());
    m_reservation.isBox = Field(m_isBoxBtn->isSelected() ? 1 : 0);
    // Row 0 is the prompt, so it stores an empty purpose; other rows store their shown text.
    m_reservation.addInfo = Field(purposeRow > 0 ? m_purposeData.value(purposeRow) : QString());

    auto *alert = new MyAlertView(Texts::get(u"yourReservationInfo"_qs),
                                  summary(m_reservation, m_dateTimeTextField->text()));
    alert->setObjectName(u"reservationSummary"_qs);
    // Cancel sends nothing. m_reservation keeps the copied fields until the next submit.
    alert->addButtonWithTitle(Texts::get(u"cancel"_qs), [](MyAlertView *, int) {});
    // If the controller is gone when OK is tapped, nothing is sent.
    QPointer<ReservationCtrl> self(this);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [self](MyAlertView *, int) {
        if (self)
            self->send();
    });
    alert->show();
}

void ReservationCtrl::send()
{
    // A second guard, for two confirmations reaching send before an answer.
    if (m_sending)
        return;
    m_sending = true;
    showLoading(Texts::get(u"makingReservation"_qs));
    QPointer<ReservationCtrl> self(this);
    InnerRequest::doReservation(
        m_reservation,
        [self](qint64 result, std::optional<Reservation> accepted) {
            if (!self)
                return;
            // Only a positive result that carries a record replaces m_reservation; otherwise the
            // local copy is kept.
            if (result > 0 && accepted)
                self->m_reservation = *accepted;
            // Both callbacks end in answered; the second one passes 0, which shows as a failure.
            self->answered(result);
        },
        // An empty answer books nothing that is known: it counts as a failure.
        [self] {
            if (self)
                self->answered(0);
        });
}

void ReservationCtrl::answered(qint64 result)
{
    // The flag is cleared first, so a failed booking can be submitted again.
    m_sending = false;
    hideLoading();
    // Emitted for every answer, including failures and 0.
    Q_EMIT reservationAnswered(result);
    // For example, -5 shows the errorStoreFullHouse text and the form stays.
    if (result <= 0) {
        Tools::showMsg(Texts::get(messageKeyForResult(result)));
        return;
    }
    auto *alert = new MyAlertView(Texts::get(u"warningTitle"_qs), Texts::get(u"makingReservationDone"_qs));
    QPointer<ReservationCtrl> self(this);
    alert->addButtonWithTitle(Texts::get(u"ok"_qs), [self](MyAlertView *, int) {
        if (!self)
            return;
        NavigationController *nav = self->navigationController();
        // If the member has left the form, or another screen is on top, OK does nothing.
        if (!nav || nav->topViewController() != self)
            return;
        auto *reservationView = new ReservationViewCtrl;
        // Shows m_reservation, which holds the service's record when one came back.
        reservationView->setReservation(self->m_reservation);
        // The view takes the form's place: back from it is the store again.
        nav->popViewControllerAnimated(false);
        nav->pushViewController(reservationView, true);
    });
    alert->show();
}
