// Table reservations: the form's fields, pickers, rules and summary, the
// answers of the loyalty service (a scripted server for the codes it may
// send, the reference services for real bookings), the history with its
// ribbons, and the text message hand-off of the reservation view.
#include "AppTestSupport.h"
#include "BuildConfig.h"
#include "CellReservation.h"
#include "Clock.h"
#include "HttpClient.h"
#include "MyAlertView.h"
#include "NavigationController.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "PhoneWindow.h"
#include "ProgressHUD.h"
#include "ReservationCtrl.h"
#include "ReservationHistoryCtrl.h"
#include "ReservationViewCtrl.h"
#include "SchemeHandlerSandbox.h"
#include "ScreenTools.h"
#include "ScriptedHttpServer.h"
#include "SQLiteHelper.h"
#include "StoreTime.h"
#include "ServiceFixture.h"
#include "StoreDetailCtrl.h"
#include "Strings.h"
#include "TextField.h"
#include "UrlOpener.h"
#include "UserMgr.h"
#include "Views.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <memory>

namespace {

// Upper bound in milliseconds for waits on network answers, signals, and the HTTP client draining
// in cleanup.
constexpr int kWaitMs = 15000;
// 2026-12-12 10:00:00 UTC.
constexpr qint64 kNow = 1797069600000;

// Builds a booking for member 77 at a fixed address with 4 people and no box. reservationId is the
// appointment modulo 100000, so an appointment of 0 gives id 0. Called with an empty name and time
// 0, it serves as the form's default template.
Reservation booked(const QString &name, qint64 appointment, const QString &store = u"Jade Hall"_qs)
{
    Reservation r;
    r.reservationId = Field(qint64(appointment % 100000));
    r.requestName = Field(name);
    r.requestTel = Field(u"555"_qs);
    r.peopleCount = Field(4);
    r.appointmentTime = Field(appointment);
    r.requestMember = Field(qint64(77));
    r.isBox = Field(0);
    r.addInfo = Field(QString());
    r.storeName = Field(store);
    r.storeAddress = Field(u"8 Bund Road"_qs);
    return r;
}

// Store time (UTC+8) of a day ahead of today, in milliseconds.
qint64 shanghai(int daysAhead, int hour)
{
    // A fixed +8 hour offset rather than a named zone, so no daylight rule can move it; today is
    // the date on that clock, not the device's.
    const QTimeZone zone(8 * 3600);
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    // Uses the real clock, not Clock::setSource. For example, daysAhead 5 and hour 19 give the
    // instant of 19:00 store time five store days from today, in milliseconds.
    return QDateTime(today.addDays(daysAhead), QTime(hour, 0), zone).toMSecsSinceEpoch();
}

// What the stores' clock (UTC+8) shows at that moment.
QString onStoreClock(qint64 milliseconds)
{
    // Same pattern as the form's time field, so texts from the form and from this helper compare
    // directly.
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone(8 * 3600)).toString(u"yyyy-MM-dd HH:mm"_qs);
}

int daysToWeekday(int weekday)
{
    // Today's ISO weekday on the store's clock, from 1 for Monday to 7 for Sunday.
    const int today = QDateTime::currentDateTime().toTimeZone(QTimeZone(8 * 3600)).date().dayOfWeek();
    // For example, with today Wednesday (3) and Monday (1) wanted, (1 - 3 + 7) % 7 = 5 days ahead.
    const int ahead = (weekday - today + 7) % 7;
    // Zero becomes 7, so the wanted weekday is a week ahead and never today.
    return ahead == 0 ? 7 : ahead;
}

// Keys as texts, but the templates keep their places so filled values show.
QString textsWithPlaces(const QString &key)
{
    // Text-message templates keep three %@ places, so the filled appointment, store name and
    // address show in the body, separated by " | ".
    if (key.startsWith(u"smsBy"_qs))
        return key + u": %@ | %@ | %@"_qs;
    // Gives the history cell's label a place for the appointment.
    if (key == u"haveReservation"_qs)
        return u"booked for %@"_qs;
    // Every other key shows as <key>, so assertions compare key names rather than translated
    // texts.
    return u"<"_qs + key + u'>';
}

} // namespace

class TestReservation : public QObject
{
    Q_OBJECT

    ServiceFixture services;
    // Scripted loyalty server: its handler, set in initTestCase, pops reservationAnswers in order
    // for doReservation requests.
    ScriptedHttpServer loyalty;
    QList<ScriptedAnswer> reservationAnswers;
    std::unique_ptr<AppTestEnvironment> env;
    // Each showStack call replaces the window, which destroys the previous one together with its
    // stack.
    std::unique_ptr<PhoneWindow> window;
    // Points into the current window's stack and is set again by every showStack call.
    NavigationController *nav = nullptr;
    // URLs the app asked to open, collected by the handler set in init so that nothing leaves the
    // process.
    QList<QUrl> opened;

    void showStack()
    {
        window = std::make_unique<PhoneWindow>();
        nav = new NavigationController(new MainCtrl);
        window->setRootViewController(nav);
        window->show();
    }
    // The default template is the empty booking booked() makes with no name and time 0. view() is
    // called so the form's fields exist before the test touches them.
    ReservationCtrl *openForm(const Reservation &templateRecord = booked(QString(), 0))
    {
        showStack();
        auto *form = new ReservationCtrl;
        form->setReservation(templateRecord);
        nav->pushViewController(form, false);
        form->view();
        return form;
    }
    // Filters the loyalty server's recorded requests down to the booking submissions.
    QList<RecordedRequest> reservationRequests() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : loyalty.requests()) {
            if (request.target.contains("doReservation"))
                found << request;
        }
        return found;
    }
    // Submits, confirms the summary and waits for the service's answer.
    bool submitAndConfirm(ReservationCtrl *form)
    {
        // The submit runs the form's rules. Anything other than the summary alert (for example a
        // rule's alert) makes this return false at once.
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        AlertView *summary = topAlert();
        if (!summary || summary->title() != u"<yourReservationInfo>"_qs)
            return false;
        // Set up before the confirm click, and count() is checked before wait(), so an answer
        // signalled during the click is not missed.
        QSignalSpy answered(form, &ReservationCtrl::reservationAnswered);
        // Button 1 of the summary is OK, button 0 Cancel.
        QTest::mouseClick(summary->button(1), Qt::LeftButton);
        return answered.count() > 0 || answered.wait(kWaitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installs the ScreenTools message handler before any service starts.
        ScreenTools::installMessageHandler();
        QVERIFY2(services.start(), qPrintable(services.error()));
        // The catalogue client keeps its first address: the reference services.
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        // Answers doReservation from the queue in order and everything else with 404; once the
        // queue is empty, bookings also get 404.
        loyalty.setHandler([this](const RecordedRequest &request) {
            if (request.target.contains("doReservation") && !reservationAnswers.isEmpty())
                return reservationAnswers.takeFirst();
            return ScriptedAnswer{404, {}, {}, false};
        });
    }
    void init()
    {
        env = std::make_unique<AppTestEnvironment>();
        // Texts show as their keys, with the templates' places kept, for every case; the Chinese
        // case puts this lookup back when it ends.
        Texts::setLookup(textsWithPlaces);
        // A fresh local database for each case, so history stored in one case never counts in
        // another.
        SQLiteHelper::resetInstance();
        EditionConfig::set(u"THIRD_PARTY_HOST"_qs, u"http://127.0.0.1:%1/"_qs.arg(services.cataloguePort()));
        // Bookings go to the scripted server unless a case repoints them at the reference loyalty
        // service.
        BuildConfig::setLoyaltyBaseUrl(loyalty.baseUrl());
        loyalty.clear();
        reservationAnswers.clear();
        // Member 77 with a remembered account and a phone; booked() uses the same member, so
        // history looked up by 77 finds what a case stores.
        UserMgr::setMemberId(77);
        UserMgr::rememberAccount(u"mei"_qs);
        UserMgr::setMemberPhone(u"13800001111"_qs);
        opened.clear();
        // Records the URL and reports it opened, without any real handler.
        UrlOpener::setHandler([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    void cleanup()
    {
        window.reset();
        // Removes the frozen time source a case may have set.
        Clock::setSource(nullptr);
        UrlOpener::setHandler(nullptr);
        // Waits until no request is queued or in flight, so no late answer reaches the next case's
        // environment.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::inFlightCount() == 0 && HttpClient::queuedCount() == 0, kWaitMs);
        UserMgr::setMemberId(QVariant());
        UserMgr::unremember();
        env.reset();
    }

    void formStartsFromTheLatestBookingAndTheAccount()
    {
        // Time frozen at kNow, so the earliest bookable moment is kNow plus 30 minutes.
        Clock::setSource([] { return kNow; });
        {
            // With no history yet, the name starts empty.
            ReservationCtrl *form = openForm();
            QCOMPARE(form->nameTextField()->text(), QString());
        }
        SQLiteHelper &local = SQLiteHelper::getInstance();
        // Inserted out of appointment order, so the form must pick the latest appointment, not the
        // last row inserted.
        QVERIFY(local.insertWithEntity(booked(u"Older"_qs, kNow - 86400000)));
        QVERIFY(local.insertWithEntity(booked(u"Latest"_qs, kNow + 86400000)));
        QVERIFY(local.insertWithEntity(booked(u"Middle"_qs, kNow)));
        ReservationCtrl *form = openForm();
        QCOMPARE(form->nameTextField()->text(), u"Latest"_qs);
        // The telephone is the member's phone set in init, not the account name.
        QCOMPARE(form->telTextField()->text(), u"13800001111"_qs);
        // The party size starts at 1 and the purpose at the first entry of its list.
        QCOMPARE(form->peopleTextField()->text(), u"1"_qs);
        QCOMPARE(form->purposeTextField()->text(), u"<dineBySelect>"_qs);
        // 1800 * 1000 ms is the 30 minutes the form keeps between now and the earliest booking.
        const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(kNow + 1800 * 1000);
        QCOMPARE(form->datePicker()->minimumDate(), earliest);
        QCOMPARE(form->datePicker()->date(), earliest);
        // 10:30 UTC on the stores' clock.
        QCOMPARE(form->dateTimeTextField()->text(), u"2026-12-12 18:30"_qs);
    }

    // The telephone is the member's phone from the login answer, never the
    // account name; without one the field is empty and says what it wants.
    void telephoneIsTheMembersPhone()
    {
        UserMgr::setMemberPhone(QString());
        ReservationCtrl *form = openForm();
        QCOMPARE(form->telTextField()->text(), QString());
        QCOMPARE(form->telTextField()->placeholderText(), u"<telHint>"_qs);
    }

    void storeClock_data()
    {
        // instant is an ISO UTC time, zone an offset id QTimeZone accepts, wall the expected store
        // clock, and offset the short name StoreTime gives.
        QTest::addColumn<QString>("instant"); // UTC
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("wall");
        QTest::addColumn<QString>("offset");
        QTest::newRow("afternoon in Shanghai") << u"2026-12-12T06:30:00Z"_qs << u"UTC+08:00"_qs
                                               << u"2026-12-12 14:30"_qs << u"UTC+8"_qs;
        QTest::newRow("last minute of the day there") << u"2026-12-12T15:59:00Z"_qs << u"UTC+08:00"_qs
                                                      << u"2026-12-12 23:59"_qs << u"UTC+8"_qs;
        // For example, 16:00 UTC plus 8 hours is 00:00 the next day in the store.
        QTest::newRow("midnight there, evening here") << u"2026-12-12T16:00:00Z"_qs << u"UTC+08:00"_qs
                                                      << u"2026-12-13 00:00"_qs << u"UTC+8"_qs;
        QTest::newRow("midnight here, morning there") << u"2026-12-13T00:00:00Z"_qs << u"UTC+08:00"_qs
                                                      << u"2026-12-13 08:00"_qs << u"UTC+8"_qs;
        // 02:00 UTC minus 3:30 is 22:30 the day before, and the offset name drops the leading
        // zero.
        QTest::newRow("west, day before") << u"2026-12-13T02:00:00Z"_qs << u"UTC-03:30"_qs
                                          << u"2026-12-12 22:30"_qs << u"UTC-3:30"_qs;
        QTest::newRow("same as UTC") << u"2026-12-13T00:00:00Z"_qs << u"UTC"_qs << u"2026-12-13 00:00"_qs
                                     << u"UTC"_qs;
    }
    void storeClock()
    {
        QFETCH(QString, instant);
        QFETCH(QString, zone);
        QFETCH(QString, wall);
        QFETCH(QString, offset);
        const QDateTime at = QDateTime::fromString(instant, Qt::ISODate);
        const QTimeZone storeZone(zone.toUtf8());
        // An offset id that QTimeZone rejects would make every later comparison meaningless.
        QVERIFY(storeZone.isValid());
        const QDateTime shown = StoreTime::wallClock(at, storeZone);
        QCOMPARE(shown.toString(u"yyyy-MM-dd HH:mm"_qs), wall);
        // Back from the store's clock to the same instant, whatever the device's zone.
        QCOMPARE(StoreTime::instant(shown, storeZone), at);
        QCOMPARE(StoreTime::offsetName(storeZone, at), offset);
        // A device on UTC sees the line for every store off UTC; a device on
        // the store's clock does not.
        QCOMPARE(StoreTime::differs(storeZone, QTimeZone::utc(), at), offset != u"UTC"_qs);
        QVERIFY(!StoreTime::differs(storeZone, storeZone, at));
        const QString note = ReservationCtrl::timeZoneNote(storeZone, QTimeZone::utc(), at);
        // The note appears only when the device's zone differs from the store's, here UTC against
        // any store off UTC.
        QCOMPARE(note, offset == u"UTC"_qs ? QString() : u"<storeTimeZoneNote>"_qs);
    }

    // On a device off the stores' clock the picker shows and takes the store's
    // times and says so; the day that is already tomorrow there is the first.
    void pickerWorksOnTheStoreClock()
    {
        // The store zone is set explicitly, so the picker is checked against a known +8 offset.
        EditionConfig::set(u"STORE_TIME_ZONE"_qs, u"UTC+08:00"_qs);
        // 2026-12-12 15:45 UTC: 23:45 in the store, the earliest time 00:15 on the 13th there.
        constexpr qint64 lateEvening = 1797090300000;
        Clock::setSource([] { return lateEvening; });
        ReservationCtrl *form = openForm();
        DatePicker *picker = form->datePicker();
        QCOMPARE(picker->timeZone(), QTimeZone(QByteArrayLiteral("UTC+08:00")));
        QCOMPARE(form->dateTimeTextField()->text(), u"2026-12-13 00:15"_qs);
        // The calendar's first and selected day is the store's date, already a day later than the
        // UTC date at that moment.
        QCOMPARE(picker->calendar()->minimumDate(), QDate(2026, 12, 13));
        QCOMPARE(picker->calendar()->selectedDate(), QDate(2026, 12, 13));
        // The picker's value is still an instant: now plus 30 minutes, whatever day the store
        // shows.
        QCOMPARE(picker->date().toMSecsSinceEpoch(), lateEvening + 1800 * 1000);
        // The note is expected only when the device's own offset at that instant is not +8 hours,
        // so the check holds on any test machine.
        const bool deviceOnStoreClock = QTimeZone::systemTimeZone().offsetFromUtc(picker->date()) == 8 * 3600;
        QCOMPARE(picker->noteLabel()->isVisibleTo(picker), !deviceOnStoreClock);

        // 14:30 in the store is 06:30 UTC, wherever the phone is.
        form->dateTimeTextField()->becomeFirstResponder();
        // The editor's wall time is read as store time: 14:30 given with a UTC spec still means
        // 14:30 in the store, as the field shows.
        picker->editor()->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(14, 30), Qt::UTC));
        QCOMPARE(form->dateTimeTextField()->text(), u"2026-12-14 14:30"_qs);
        // -2 is a refusal, so the form stays and only the appointment that was sent matters.
        reservationAnswers << ScriptedAnswer{200, "-2", {}, false};
        form->nameTextField()->setText(u"Mei"_qs);
        QVERIFY(submitAndConfirm(form));
        const QList<RecordedRequest> sent = reservationRequests();
        QCOMPARE(sent.size(), 1);
        const QJsonObject record = QJsonDocument::fromJson(sent.first().body).object();
        // 14:30 store time minus 8 hours is 06:30 UTC, sent as epoch milliseconds.
        QCOMPARE(record.value(u"appointmentTime"_qs).toVariant().toLongLong(),
                 QDateTime(QDate(2026, 12, 14), QTime(6, 30), Qt::UTC).toMSecsSinceEpoch());
        QTRY_VERIFY(topAlert());
        // Dismisses the refusal alert before the form's record is read.
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        // The booking's view shows the store's clock too.
        Reservation shown = form->reservation();
        QCOMPARE(ReservationViewCtrl::appointmentText(shown), u"2026-12-14 14:30"_qs);
    }

    // A tap on a day before the earliest leaves the picker open on the time
    // field, its value as it was.
    void pastDayTapKeepsThePickerOpen()
    {
        Clock::setSource([] { return kNow; });
        ReservationCtrl *form = openForm();
        // The window must be active before focus and the input panel can be checked.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        TextField *time = form->dateTimeTextField();
        time->becomeFirstResponder();
        QVERIFY(time->isEditing());
        QCOMPARE(QApplication::focusWidget(), time);
        // Kept so the check after the tap can show the same panel is still up.
        QWidget *panel = TextField::activeInputPanel();
        QVERIFY(panel);
        QCalendarWidget *calendar = form->datePicker()->calendar();
        auto *days = calendar->findChild<QTableView *>();
        QVERIFY(days);
        // The 11th, greyed: the earliest day is the 12th.
        QModelIndex past;
        // Searches the calendar grid for a disabled day 11. row < 4 keeps the search to the early
        // weeks, away from the next month's days at the bottom, and the outer condition ends the
        // search once one is found.
        for (int row = 0; row < days->model()->rowCount() && !past.isValid(); ++row) {
            for (int column = 0; column < days->model()->columnCount(); ++column) {
                const QModelIndex index = days->model()->index(row, column);
                if (index.data().toInt() == 11 && !(index.flags() & Qt::ItemIsEnabled) && row < 4) {
                    past = index;
                    break;
                }
            }
        }
        QVERIFY(past.isValid());
        const QString before = time->text();
        // Tapping the greyed day must not end editing, move focus or change the text.
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(past).center());
        QVERIFY(time->isEditing());
        QCOMPARE(TextField::activeInputPanel(), panel);
        QCOMPARE(QApplication::focusWidget(), time);
        QVERIFY(!form->nameTextField()->isEditing());
        QCOMPARE(time->text(), before);

        // A day ahead is taken, the time of day kept.
        QModelIndex ahead = days->model()->index(past.row() + 1, past.column());
        QVERIFY(ahead.flags() & Qt::ItemIsEnabled);
        QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(ahead).center());
        // The date moves by seven days and the 18:30 time of day stays.
        QCOMPARE(time->text(), u"2026-12-18 18:30"_qs);
        QVERIFY(time->isEditing());
    }

    void pickersOfferTheirRowsAndTheMinimumHolds()
    {
        Clock::setSource([] { return kNow; });
        ReservationCtrl *form = openForm();
        PickerView *people = form->peoplePicker();
        // Twenty party sizes: rows 0 to 19, titled 1 to 20.
        QCOMPARE(people->numberOfRows(0), 20);
        QCOMPARE(people->titleForRow(0, 0), u"1"_qs);
        QCOMPARE(people->titleForRow(19, 0), u"20"_qs);
        form->peopleTextField()->becomeFirstResponder();
        QVERIFY(form->peopleTextField()->isEditing());
        // Choosing a row writes its title into the field and ends editing, as a tap would.
        people->chooseRow(19, 0);
        QCOMPARE(form->peopleTextField()->text(), u"20"_qs);
        QVERIFY(!form->peopleTextField()->isEditing());

        // Eight purposes: row 2 is the date purpose and row 7 Other.
        QCOMPARE(form->purposePicker()->numberOfRows(0), 8);
        QCOMPARE(form->purposePicker()->titleForRow(7, 0), u"<dineByOther>"_qs);
        form->purposePicker()->chooseRow(2, 0);
        QCOMPARE(form->purposeTextField()->text(), u"<dineByLover>"_qs);

        // The earliest time was fixed when the form opened.
        Clock::setSource([] { return kNow + 3600 * 1000; });
        const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(kNow + 1800 * 1000);
        // A date a day before the earliest is clamped up to it, and the minimum stays where it was
        // even with the clock moved an hour on.
        form->datePicker()->setDate(earliest.addDays(-1));
        QCOMPARE(form->datePicker()->date(), earliest);
        QCOMPARE(form->datePicker()->minimumDate(), earliest);
        // A change by hand shows in the field; the editor works on the stores' clock.
        form->dateTimeTextField()->becomeFirstResponder();
        // The same 18:30 store time two store days on, which is the earliest plus exactly two
        // days.
        form->datePicker()->editor()->setDateTime(QDateTime(QDate(2026, 12, 14), QTime(18, 30), Qt::UTC));
        QCOMPARE(form->dateTimeTextField()->text(), u"2026-12-14 18:30"_qs);
        QCOMPARE(form->datePicker()->date(), earliest.addDays(2));
    }

    // By keyboard the fields follow the pickers while they stay open; Return
    // chooses and closes as a tap does.
    void keyboardWorksThePickers()
    {
        Clock::setSource([] { return kNow; });
        ReservationCtrl *form = openForm();
        TextField *people = form->peopleTextField();
        people->becomeFirstResponder();
        // Two Down presses move from 1 to 3, and a letter key changes nothing; the field stays in
        // editing.
        QTest::keyClick(people, Qt::Key_Down);
        QTest::keyClick(people, Qt::Key_Down);
        QTest::keyClick(people, Qt::Key_A);
        QCOMPARE(people->text(), u"3"_qs);
        QVERIFY(people->isEditing());
        // Return keeps the value and closes, as a tap on a row does.
        QTest::keyClick(people, Qt::Key_Return);
        QCOMPARE(people->text(), u"3"_qs);
        QVERIFY(!people->isEditing());

        TextField *purpose = form->purposeTextField();
        purpose->becomeFirstResponder();
        // End jumps to the last purpose.
        QTest::keyClick(purpose, Qt::Key_End);
        QCOMPARE(purpose->text(), u"<dineByOther>"_qs);

        const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(kNow + 1800 * 1000);
        TextField *time = form->dateTimeTextField();
        time->becomeFirstResponder();
        // PageUp moves the appointment one day on, shown on the store's clock.
        QTest::keyClick(time, Qt::Key_PageUp);
        QCOMPARE(time->text(), onStoreClock(earliest.addDays(1).toMSecsSinceEpoch()));
    }

    void rulesStopTheFirstMissingEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("people");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        // Rows fill the fields in order; the first failing rule stops the check and names the
        // field that gets focus.
        QTest::newRow("no name") << "" << "" << "" << "" << "<inputRequestNameMiss>" << "nameTextField";
        QTest::newRow("no telephone") << "Mei" << "" << "2" << "" << "<inputRequestTelMiss>" << "telTextField";
        // "four" is not a number, so the party size fails before the empty time is looked at.
        QTest::newRow("people as text") << "Mei" << "555" << "four" << "" << "<inputPeopleCountMiss>"
                                        << "peopleTextField";
        // A party of 0 is refused even though a time ("x") is present, because the people rule
        // comes first.
        QTest::newRow("no people") << "Mei" << "555" << "0" << "x" << "<inputPeopleCountMiss>" << "peopleTextField";
        QTest::newRow("no time") << "Mei" << "555" << "3" << "" << "<inputAppointmentTimeMiss>"
                                 << "dateTimeTextField";
    }
    void rulesStopTheFirstMissingEntry()
    {
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(QString, people);
        QFETCH(QString, dateTime);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        ReservationCtrl *form = openForm();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        form->nameTextField()->setText(name);
        form->telTextField()->setText(tel);
        form->peopleTextField()->setText(people);
        form->dateTimeTextField()->setText(dateTime);
        // A rule's alert has only a Cancel button; pressing it must put focus on the failing
        // field, found by object name.
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        AlertView *alert = topAlert();
        QVERIFY(alert);
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->numberOfButtons(), 1);
        QCOMPARE(alert->buttonTitle(0), u"<cancel>"_qs);
        QTest::mouseClick(alert->button(0), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focused);
        // Nothing reaches the server when a rule stops the form.
        QVERIFY(reservationRequests().isEmpty());
    }

    void summaryListsTheBookingAndCancelSendsNothing()
    {
        // The template carries Jade Hall, so the summary ends with that store line.
        Reservation store = booked(QString(), 0, u"Jade Hall"_qs);
        ReservationCtrl *form = openForm(store);
        form->nameTextField()->setText(u"Mei"_qs);
        // Row 5 is a party of 6.
        form->peoplePicker()->chooseRow(5, 0);
        const QString shownTime = form->dateTimeTextField()->text();
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        AlertView *summary = topAlert();
        QVERIFY(summary);
        // One line for each caption key followed by its value. The first purpose entry leaves
        // addInfo empty, so the purpose line has no value, and an unticked box reads <no>.
        QCOMPARE(summary->message(),
                 u"<requestName_>Mei\n<requestTel_>13800001111\n<peopleCount_>6\n<box_><no>\n<appointmentTime_>"_qs
                     + shownTime + u"\n<purpose_>\n<requestStore_>Jade Hall\n"_qs);
        QCOMPARE(summary->buttonTitle(0), u"<cancel>"_qs);
        QCOMPARE(summary->buttonTitle(1), u"<ok>"_qs);
        // The record takes the values before the member confirms.
        QCOMPARE(form->reservation().addInfo.text(), QString());
        QCOMPARE(form->reservation().peopleCount.toInt(), 6);
        // Cancel closes the summary and sends nothing.
        QTest::mouseClick(summary->button(0), Qt::LeftButton);
        QVERIFY(!topAlert());
        QVERIFY(reservationRequests().isEmpty());
    }

    void bookingSendsThePickersValues()
    {
        // -5 refuses, so the form stays and only the request body matters.
        reservationAnswers << ScriptedAnswer{200, "-5", {}, false};
        ReservationCtrl *form = openForm();
        form->nameTextField()->setText(u"Mei"_qs);
        // Ticks the box, sent as isBox 1.
        QTest::mouseClick(form->isBoxBtn(), Qt::LeftButton);
        // Row 1 is the business purpose, sent as its text in addInfo.
        form->purposePicker()->chooseRow(1, 0);
        // Seconds stay: the time comes from the picker, not from the text.
        const QDateTime chosen = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + 3 * 86400 + 37);
        form->datePicker()->setDate(chosen);
        QVERIFY(submitAndConfirm(form));
        const QList<RecordedRequest> sent = reservationRequests();
        QCOMPARE(sent.size(), 1);
        const QJsonObject record = QJsonDocument::fromJson(sent.first().body).object();
        QVERIFY2(!record.isEmpty(), sent.first().body.constData());
        // Milliseconds are the picker's seconds times 1000; for present-day times that is 13
        // digits.
        QCOMPARE(record.value(u"appointmentTime"_qs).toVariant().toLongLong(), chosen.toSecsSinceEpoch() * 1000);
        QCOMPARE(QString::number(record.value(u"appointmentTime"_qs).toVariant().toLongLong()).size(), 13);
        QCOMPARE(record.value(u"addInfo"_qs).toString(), u"<dineByBusiness>"_qs);
        QCOMPARE(record.value(u"isBox"_qs).toVariant().toInt(), 1);
        QCOMPARE(record.value(u"requestMember"_qs).toVariant().toLongLong(), 77);
        // The party size was not touched, so the default 1 is sent.
        QCOMPARE(record.value(u"peopleCount"_qs).toVariant().toInt(), 1);
    }

    void refusalsShowTheirMessageAndTheFormStays_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        // Builds a 200 answer with the given text as the body.
        const auto text = [](const QByteArray &body) { return ScriptedAnswer{200, body, {}, false}; };
        // -2 to -5 map to their messages. Any other number, text, an empty body or a server error
        // shows <unknown>.
        QTest::newRow("not open") << text("-2") << "<errorStoreNotOpen>";
        QTest::newRow("passed") << text("-3") << "<errorPassedHours>";
        QTest::newRow("rest day") << text("-4") << "<errorStoreRest>";
        QTest::newRow("full house") << text("-5") << "<errorStoreFullHouse>";
        QTest::newRow("-1") << text("-1") << "<unknown>";
        QTest::newRow("0") << text("0") << "<unknown>";
        QTest::newRow("-6") << text("-6") << "<unknown>";
        QTest::newRow("not a number") << text("booked!") << "<unknown>";
        QTest::newRow("empty answer") << text("") << "<unknown>";
        QTest::newRow("server error") << ScriptedAnswer{500, "oops", {}, false} << "<unknown>";
    }
    void refusalsShowTheirMessageAndTheFormStays()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        // A second answer, -4, is queued for the resend at the end of the case.
        reservationAnswers << answer << ScriptedAnswer{200, "-4", {}, false};
        ReservationCtrl *form = openForm();
        form->nameTextField()->setText(u"Mei"_qs);
        QVERIFY(submitAndConfirm(form));
        // The loading indicator has gone once the answer is in.
        QVERIFY(!loadingShown(form));
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), message);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QCOMPARE(nav->topViewController(), form);
        QCOMPARE(form->nameTextField()->text(), u"Mei"_qs);
        // Refused bookings are not stored locally.
        QVERIFY(SQLiteHelper::getInstance().getAllReservationHistory(77).isEmpty());
        // The member can send again.
        QVERIFY(submitAndConfirm(form));
        QCOMPARE(reservationRequests().size(), 2);
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<errorStoreRest>"_qs);
    }

    void acceptedBookingReplacesTheFormByItsView()
    {
        // The 42 in the body becomes the new reservation's id.
        reservationAnswers << ScriptedAnswer{200, "42", {}, false};
        ReservationCtrl *form = openForm(booked(QString(), 0, u"Jade Hall"_qs));
        form->nameTextField()->setText(u"Mei"_qs);
        QVERIFY(submitAndConfirm(form));
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<makingReservationDone>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ReservationViewCtrl *>(nav->topViewController()));
        // The view replaces the form instead of stacking on it: the main screen plus the view.
        QCOMPARE(nav->viewControllers().size(), 2);
        auto *shown = qobject_cast<ReservationViewCtrl *>(nav->topViewController());
        QCOMPARE(shown->reservation().reservationId.toId(), 42);
        // The accepted booking is saved locally under member 77, with the id the server gave and
        // the typed name.
        const QList<Reservation> stored = SQLiteHelper::getInstance().getAllReservationHistory(77);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().reservationId.toId(), 42);
        QCOMPARE(stored.first().requestName.text(), u"Mei"_qs);
    }

    void ribbonAndTextButtonFollowTheAppointment_data()
    {
        QTest::addColumn<qint64>("appointment");
        QTest::addColumn<bool>("ahead");
        // The boundary: an appointment at exactly now still counts as ahead, and one millisecond
        // earlier is expired.
        QTest::newRow("exactly now") << kNow << true;
        QTest::newRow("one millisecond earlier") << kNow - 1 << false;
        QTest::newRow("tomorrow") << kNow + 86400000 << true;
    }
    void ribbonAndTextButtonFollowTheAppointment()
    {
        QFETCH(qint64, appointment);
        QFETCH(bool, ahead);
        Clock::setSource([] { return kNow; });
        const Reservation r = booked(u"Mei"_qs, appointment);
        CellReservation cell;
        // The cell is given now explicitly; tag 1 is the ribbon image and tag 3 the appointment
        // label.
        cell.setCellValue(r, kNow);
        QCOMPARE(Views::withTag<PhoneImageView>(&cell, 1)->imageName(),
                 ahead ? u"ribbon.png"_qs : u"ribbon_expire.png"_qs);
        QCOMPARE(Views::withTag<PhoneLabel>(&cell, 3)->text(), u"booked for "_qs + onStoreClock(appointment));
        showStack();
        auto *shown = new ReservationViewCtrl;
        shown->setReservation(r);
        nav->pushViewController(shown, false);
        shown->view();
        // The text-message button is enabled only for appointments still ahead.
        QCOMPARE(shown->sendSMSBtn()->isEnabled(), ahead);
    }

    // In Chinese the summary and the booking's view write a booking's lines
    // alike, with the full-width colon the app's other captions use.
    void chineseSummaryAndViewWriteTheTimeAlike()
    {
        Strings::install(QLocale(u"zh_CN"_qs));
        // Restores English and the key lookup even when a check fails and the case returns early.
        const auto restore = qScopeGuard([] {
            Strings::install(QLocale(QLocale::English));
            Texts::setLookup(textsWithPlaces);
        });
        const Reservation r = booked(u"Mei"_qs, kNow + 86400000);
        // The summary is built with the view's appointment text, so both show the same time.
        const QStringList summary = ReservationCtrl::summary(r, ReservationViewCtrl::appointmentText(r)).split(u'\n');
        showStack();
        auto *shown = new ReservationViewCtrl;
        shown->setReservation(r);
        nav->pushViewController(shown, false);
        // For each row, the view's caption must end with the full-width colon U+FF1A, and caption
        // plus value must appear as a line of the summary.
        for (const QString &row : {u"name"_qs, u"tel"_qs, u"people"_qs, u"dateTime"_qs, u"storeName"_qs}) {
            auto *caption = shown->view()->findChild<PhoneLabel *>(row + u"Caption"_qs);
            auto *value = shown->view()->findChild<PhoneLabel *>(row + u"Label"_qs);
            QVERIFY(caption && value);
            QVERIFY2(caption->text().endsWith(u'\uFF1A'), qPrintable(caption->text()));
            QVERIFY2(summary.contains(caption->text() + value->text()), qPrintable(caption->text() + value->text()));
        }
    }

    void textMessageTemplateFollowsThePurpose_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("key");
        // The template follows the purpose text. Empty, the first entry, and text matching no
        // purpose key all fall back to smsBySelect.
        QTest::newRow("none") << "" << "smsBySelect";
        QTest::newRow("first entry") << "<dineBySelect>" << "smsBySelect";
        QTest::newRow("date") << "<dineByLover>" << "smsByLover";
        QTest::newRow("other") << "<dineByOther>" << "smsByOther";
        QTest::newRow("another language") << "商务宴请" << "smsBySelect";
    }
    void textMessageTemplateFollowsThePurpose()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, key);
        QCOMPARE(ReservationViewCtrl::templateKeyFor(purpose), key);
    }

    void textMessageNeedsAnApplication()
    {
        // A store name containing & checks that it survives URL encoding in the body.
        const Reservation r = booked(u"Mei"_qs, QDateTime::currentMSecsSinceEpoch() + 86400000, u"Jade & Co"_qs);
        showStack();
        auto *shown = new ReservationViewCtrl;
        shown->setReservation(r);
        nav->pushViewController(shown, false);
        shown->view();
        {
            // No sms handler is registered in this sandbox, so nothing opens and a toast says the
            // device cannot text.
            SchemeHandlerSandbox desktop;
            QTest::mouseClick(shown->sendSMSBtn(), Qt::LeftButton);
            QVERIFY(opened.isEmpty());
            QVERIFY(shownToasts(window.get()).contains(u"<deviceNoSMS>"_qs));
        }
        // A second sandbox, this one with an sms handler: exactly one URL opens, its body the
        // filled template.
        SchemeHandlerSandbox desktop;
        desktop.registerHandler(u"sms"_qs);
        QTest::mouseClick(shown->sendSMSBtn(), Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().scheme(), u"sms"_qs);
        QCOMPARE(QUrlQuery(opened.first()).queryItemValue(u"body"_qs, QUrl::FullyDecoded),
                 u"smsBySelect: "_qs + ReservationViewCtrl::appointmentText(r) + u" | Jade & Co | 8 Bund Road"_qs);
    }

    // From a store page of the reference services to the view, the history
    // and the text message; then the service's refusals through the form.
    void bookingAtTheReferenceServices()
    {
        // Bookings now go to the reference loyalty service instead of the scripted server.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        const QString account = services.registerMember(u"diner"_qs);
        // The loyalty member id for the new account; it must be positive before it is used.
        const qint64 member = services.loyaltyMemberFor(account, u"secret1"_qs);
        QVERIFY(member > 0);
        UserMgr::setMemberId(member);
        UserMgr::setOutMemberId(services.outerMemberIdFor(account, u"secret1"_qs));
        UserMgr::rememberAccount(account);

        showStack();
        auto *store = new StoreDetailCtrl;
        store->setStoreId(Field(1));
        // Both the footer and the store have to be shown before the reserve button is used.
        QSignalSpy foot(store, &StoreDetailCtrl::footShown);
        QSignalSpy shownStore(store, &StoreDetailCtrl::storeShown);
        nav->pushViewController(store, false);
        QTRY_VERIFY_WITH_TIMEOUT(foot.count() > 0 && shownStore.count() > 0, kWaitMs);
        QVERIFY(store->reservation());
        PhoneButton *reserve = store->footButton(StoreDetailCtrl::ReservationTag);
        QVERIFY(reserve->isEnabled());
        QTest::mouseClick(reserve, Qt::LeftButton);
        auto *form = qobject_cast<ReservationCtrl *>(nav->topViewController());
        QVERIFY(form);
        form->view();
        QVERIFY(store->store());
        // The form starts from the store's reservation template, so it carries the store's name.
        QCOMPARE(form->reservation().storeName.text(), store->store()->storeName.text());
        form->nameTextField()->setText(u"Mei Lin"_qs);
        // A party of 4 (row 3) and the purpose in row 3, whose template is smsByFriend.
        form->peoplePicker()->chooseRow(3, 0);
        form->purposePicker()->chooseRow(3, 0);
        // 19:00 store time five days ahead, from the real clock, because no Clock source is set in
        // this case.
        form->datePicker()->setDate(QDateTime::fromMSecsSinceEpoch(shanghai(5, 19)));
        QVERIFY(submitAndConfirm(form));
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<makingReservationDone>"_qs);
        QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ReservationViewCtrl *>(nav->topViewController()));
        // The view replaced the form, so the store screen is still beneath it.
        QCOMPARE(nav->viewControllers().at(1), store);
        auto *shown = qobject_cast<ReservationViewCtrl *>(nav->topViewController());
        QVERIFY(shown->reservation().reservationId.toId() > 0);

        {
            // The handler is registered only for the click; the opened URL is read after the
            // sandbox has gone.
            SchemeHandlerSandbox desktop;
            desktop.registerHandler(u"sms"_qs);
            QTest::mouseClick(shown->sendSMSBtn(), Qt::LeftButton);
        }
        QCOMPARE(opened.size(), 1);
        const QString body = QUrlQuery(opened.first()).queryItemValue(u"body"_qs, QUrl::FullyDecoded);
        QCOMPARE(body, u"smsByFriend: "_qs + onStoreClock(shanghai(5, 19))
                           + u" | "_qs + store->store()->storeName.text() + u" | "_qs + store->store()->address.text());

        auto *history = new ReservationHistoryCtrl;
        QSignalSpy loaded(history, &ReservationHistoryCtrl::historyLoaded);
        nav->pushViewController(history, false);
        history->view();
        // The list is the screen, at whatever height the window has.
        QCOMPARE(history->tView()->geometry(), history->view()->rect());
        QCOMPARE(history->view()->size(), nav->contentRect().size());
        // The phone's own list shows at once.
        QCOMPARE(history->historyData().size(), 1);
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(history->historyData().size(), 1);
        const Reservation &listed = history->historyData().first();
        QCOMPARE(listed.requestName.text(), u"Mei Lin"_qs);
        QCOMPARE(listed.peopleCount.toInt(), 4);
        // The appointment comes back exactly, in milliseconds.
        QCOMPARE(listed.appointmentTime.toId(), shanghai(5, 19));
        auto *row = history->tView()->findChild<CellReservation *>();
        QVERIFY(row);
        QCOMPARE(Views::withTag<PhoneImageView>(row, 1)->imageName(), u"ribbon.png"_qs);
        // Tapping the row opens that booking's view.
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ReservationViewCtrl *>(nav->topViewController()));

        // The service's own rules, through a fresh form at the same store.
        const auto refusal = [&](int peopleRow, qint64 when) -> QString {
            auto *again = new ReservationCtrl;
            again->setReservation(*store->reservation());
            nav->pushViewController(again, false);
            again->view();
            again->nameTextField()->setText(u"Mei Lin"_qs);
            again->peoplePicker()->chooseRow(peopleRow, 0);
            again->datePicker()->setDate(QDateTime::fromMSecsSinceEpoch(when));
            if (!submitAndConfirm(again) || !QTest::qWaitFor([] { return topAlert() != nullptr; }, kWaitMs))
                return u"(no answer)"_qs;
            const QString message = topAlert()->message();
            QTest::mouseClick(topAlert()->button(0), Qt::LeftButton);
            return message;
        };
        // 03:00 store time is outside the store's hours.
        QCOMPARE(refusal(1, shanghai(6, 3)), u"<errorStoreNotOpen>"_qs);
        // Store 1 seats 40: a party of 20 twice fills the evening, a third is refused.
        QCOMPARE(refusal(19, shanghai(6, 19)), u"<makingReservationDone>"_qs);
        QTRY_VERIFY(qobject_cast<ReservationViewCtrl *>(nav->topViewController()));
        // (The same booking sent twice would be one booking: the second comes half an hour later.)
        QCOMPARE(refusal(19, shanghai(6, 19) + 30 * 60000), u"<makingReservationDone>"_qs);
        QTRY_VERIFY(qobject_cast<ReservationViewCtrl *>(nav->topViewController()));
        // A party of 1 (row 0) at 19:00 is refused, because the two parties of 20 already fill the
        // 40 seats.
        QCOMPARE(refusal(0, shanghai(6, 19)), u"<errorStoreFullHouse>"_qs);
    }

    void restDayAtTheReferenceServices()
    {
        // Bookings go to the reference loyalty service, as in bookingAtTheReferenceServices.
        BuildConfig::setLoyaltyBaseUrl(u"http://127.0.0.1:%1/"_qs.arg(services.loyaltyPort()));
        const QString account = services.registerMember(u"resting"_qs);
        UserMgr::setMemberId(services.loyaltyMemberFor(account, u"secret1"_qs));
        Reservation atStore2;
        // Store key 2 selects the store that the comment below says rests on Mondays.
        atStore2.storeKey = Field(u"2"_qs);
        atStore2.storeName = Field(u"Store 2"_qs);
        ReservationCtrl *form = openForm(atStore2);
        form->nameTextField()->setText(u"Mei"_qs);
        // Store 2 rests on Mondays.
        form->datePicker()->setDate(QDateTime::fromMSecsSinceEpoch(shanghai(daysToWeekday(1), 12)));
        QVERIFY(submitAndConfirm(form));
        QTRY_VERIFY(topAlert());
        QCOMPARE(topAlert()->message(), u"<errorStoreRest>"_qs);
        // A rest-day refusal leaves nothing in local history.
        QVERIFY(SQLiteHelper::getInstance().getAllReservationHistory(UserMgr::getMemberId()).isEmpty());
    }
};

QTEST_MAIN(TestReservation)
#include "tst_reservation.moc"
