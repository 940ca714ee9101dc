/*
 * Shows one reservation as caption and value label pairs, found by name in the layout. It also
 * offers a button that puts a text message in the messaging app, with the message template chosen
 * by purpose. setReservation must be called before the view loads; viewDidLoad reads m_reservation
 * once.
 */
#include "ReservationViewCtrl.h"

#include "Clock.h"
#include "PartialPointCardPoint.h"
#include "PhoneButton.h"
#include "PhoneLabel.h"
#include "StoreTime.h"
#include "TextMessage.h"
#include "Texts.h"
#include "Tools.h"
#include "UILabelStyle.h"

namespace {

// Pairs a purpose's text key with its message template key.
struct Purpose
{
    const char16_t *purposeKey;
    const char16_t *templateKey;
};

// The select prompt has no entry, so an empty or unmatched purpose falls to smsBySelect.
constexpr Purpose Templates[] = {
    {u"dineByBusiness", u"smsByBusiness"}, {u"dineByLover", u"smsByLover"},   {u"dineByFriend", u"smsByFriend"},
    {u"dineByWedding", u"smsByWedding"},   {u"dineByFamily", u"smsByFamily"}, {u"dineByStudent", u"smsByStudent"},
    {u"dineByOther", u"smsByOther"}};

} // namespace

ReservationViewCtrl::ReservationViewCtrl(QObject *parent) : MainCtrl(parent)
{
    setLayoutName(u"ReservationViewCtrl"_qs);
    setHidesBottomBarWhenPushed(true);
}

// On the store's clock, as the booking form showed it.
QString ReservationViewCtrl::appointmentText(const Reservation &reservation)
{
    // Drops the milliseconds before formatting; for example, 1,001,800,123 becomes 1,001,800,000.
    return StoreTime::format(reservation.appointmentTime.toId() / 1000 * 1000, u"yyyy-MM-dd HH:mm"_qs);
}

bool ReservationViewCtrl::isAhead(const Reservation &reservation, qint64 nowMs)
{
    // An appointment due exactly now still counts as ahead.
    return reservation.appointmentTime.toId() >= nowMs;
}

QString ReservationViewCtrl::templateKeyFor(const QString &purpose)
{
    for (const Purpose &known : Templates) {
        // addInfo holds the translated text, so the match is against Texts::get of each key; an
        // empty purpose never matches.
        if (!purpose.isEmpty() && purpose == Texts::get(QString::fromUtf16(known.purposeKey)))
            return QString::fromUtf16(known.templateKey);
    }
    return u"smsBySelect"_qs;
}

QString ReservationViewCtrl::smsBody(const Reservation &reservation)
{
    // The template receives, in order, the appointment text, the store name and the store address.
    return Tools::formatTexts(Texts::get(templateKeyFor(reservation.addInfo.text())),
                              {appointmentText(reservation), reservation.storeName.text(),
                               reservation.storeAddress.text()});
}

void ReservationViewCtrl::viewDidLoad()
{
    MainCtrl::viewDidLoad();
    setTitle(Texts::get(u"orderRecord"_qs));
    const Reservation &r = m_reservation;
    // Each entry is a label base name, a caption key and a value. The labels looked up are base +
    // "Caption" and base + "Label", and missing ones are skipped.
    const std::pair<const char16_t *, std::pair<const char16_t *, QString>> rows[] = {
        {u"name", {u"requestName_", r.requestName.text()}},
        {u"tel", {u"requestTel_", r.requestTel.text()}},
        {u"people", {u"peopleCount_", PartialPointCardPoint::formatInteger(u"%d"_qs, r.peopleCount.toId())}},
        {u"isBox", {u"box_", Texts::get(r.isBox.toInt() == 1 ? u"yes"_qs : u"no"_qs)}},
        {u"dateTime", {u"appointmentTime_", appointmentText(r)}},
        {u"purpose", {u"purpose_", r.addInfo.text()}},
        {u"storeName", {u"requestStore_", r.storeName.text()}},
        {u"storeAddress", {u"storeAddress_", r.storeAddress.text()}},
    };
    for (const auto &[name, shown] : rows) {
        const QString base = QString::fromUtf16(name);
        // Tops aligned: the store's name and address may take two lines.
        if (auto *caption = view()->findChild<PhoneLabel *>(base + u"Caption"_qs)) {
            // The caption text is trimmed before it is shown.
            UILabelStyle::LabelByForm(caption, Texts::get(QString::fromUtf16(shown.first)).trimmed());
            caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        if (auto *value = view()->findChild<PhoneLabel *>(base + u"Label"_qs)) {
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            UILabelStyle::CommStyleMiddle(value);
            value->setText(shown.second);
        }
    }
    m_sendSMSBtn = view()->findChild<PhoneButton *>(u"sendSMSBtn"_qs);
    if (!m_sendSMSBtn)
        return;
    // Set once at load: a passed appointment leaves the button disabled.
    m_sendSMSBtn->setEnabled(isAhead(r, Clock::nowMs()));
    UILabelStyle::ButtonText(m_sendSMSBtn, Texts::get(u"reservationSMSSubmit"_qs));
    connect(m_sendSMSBtn, &PhoneButton::clicked, this, &ReservationViewCtrl::btnClick);
}

void ReservationViewCtrl::btnClick()
{
    // canSendText is checked first, so compose runs only on a device that can send texts; either
    // failure shows the toast.
    if (!TextMessage::canSendText() || !TextMessage::compose(smsBody(m_reservation)))
        showToast(Texts::get(u"deviceNoSMS"_qs));
}
