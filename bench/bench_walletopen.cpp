// Opening the wallet on its point-card tab: from building the screen in a
// window to its first frame drawn (grab), with 1,000 and 10,000 cards in the
// local store against the same screen with 10 cards, measured in the same
// run, interleaved. The loyalty service never answers during the runs, so
// every frame shows the local cards.
#include "Animations.h"
#include "AppPaths.h"
#include "BuildConfig.h"
#include "MainWalletCtrl.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "SQLiteHelper.h"
#include "ScriptedHttpServer.h"
#include "Strings.h"
#include "StyledViews.h"
#include "TableView.h"
#include "UserMgr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 31;
// The member id is the number of cards the member holds.
constexpr std::array<int, 3> kSizes{10, 1000, 10000};

QByteArray cardsOf(int member)
{
    QJsonArray cards;
    for (int i = 0; i < member; ++i) {
        cards.append(QJsonObject{
            {QStringLiteral("cardKey"), QStringLiteral("card-%1-%2").arg(member).arg(i)},
            {QStringLiteral("name"), QStringLiteral("Coffee card %1").arg(i % 40)},
            {QStringLiteral("memberId"), member},
            {QStringLiteral("eventId"), 5000 + i % 40},
            {QStringLiteral("point"), i % 10},
            {QStringLiteral("totalPoints"), 10},
            {QStringLiteral("isUsed"), i % 7 == 0 ? 1 : 0},
            {QStringLiteral("isDeleted"), 0},
            {QStringLiteral("lastUpdatedTime"), qint64(1352332800000) + qint64(i) * 60000},
            {QStringLiteral("storeName"), QStringLiteral("Store %1").arg(i % 30)},
            {QStringLiteral("picture"), QStringLiteral("card_%1.png").arg(i % 40)},
        });
    }
    return QJsonDocument(cards).toJson(QJsonDocument::Compact);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from building the wallet to its first frame; -1 when the
// frame does not show the member's cards.
double openWallet(int member)
{
    UserMgr::setMemberId(member);
    QElapsedTimer timer;
    timer.start();
    PhoneWindow window;
    auto *wallet = new MainWalletCtrl;
    window.setRootViewController(new NavigationController(wallet));
    window.show();
    const QPixmap frame = window.grab();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    TableView *table = wallet->tView();
    const bool shown = !frame.isNull() && table && table->numberOfRows(0) == member && !table->visibleCells().isEmpty();
    return shown ? ms : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    AppPaths::setDataDir(dir.path());
    Animations::setEnabled(false);
    StyledViews::registerLayoutClasses();
    Strings::install();

    ScriptedHttpServer loyalty;
    loyalty.setHandler([](const RecordedRequest &) { return ScriptedAnswer{200, {}, {}, true}; });
    BuildConfig::setLoyaltyBaseUrl(loyalty.baseUrl());
    MainWalletCtrl::setBtnTag(MainWalletCtrl::PointCardTab);

    SQLiteHelper &store = SQLiteHelper::getInstance();
    for (const int member : kSizes) {
        if (!store.replaceMemberRows<PointCard>(member, cardsOf(member))) {
            std::fprintf(stderr, "bench_walletopen: the cards cannot be stored\n");
            return 1;
        }
    }
    // Warm-up: fonts, pictures and statements, once for every size.
    for (const int member : kSizes) {
        if (openWallet(member) < 0) {
            std::fprintf(stderr, "bench_walletopen: the wallet does not show %d cards\n", member);
            return 2;
        }
    }
    std::array<std::vector<double>, kSizes.size()> times;
    std::array<std::vector<double>, kSizes.size()> ratios;
    for (int run = 0; run < kRuns; ++run) {
        std::array<double, kSizes.size()> ms{};
        // The order turns each run, so that no size always goes first.
        for (std::size_t k = 0; k < kSizes.size(); ++k) {
            const std::size_t i = (k + std::size_t(run)) % kSizes.size();
            ms[i] = openWallet(kSizes[i]);
            if (ms[i] < 0)
                return 2;
            times[i].push_back(ms[i]);
        }
        for (std::size_t i = 0; i < kSizes.size(); ++i)
            ratios[i].push_back(ms[i] / ms[0]);
    }
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        std::printf("wallet_open_%d_cards_ms: %.2f\n", kSizes[i], median(times[i]));
    for (std::size_t i = 1; i < kSizes.size(); ++i)
        std::printf("wallet_open_%d_ratio: %.3f\n", kSizes[i], median(ratios[i]));
    AppPaths::setDataDir(QString());
    return 0;
}
