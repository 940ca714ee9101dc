// The local store's refresh from a service answer: the first byte picks the
// table, the rest is the answer; the table is then read back.
#include "AppPaths.h"
#include "MemberCouponLogs.h"
#include "MemberCoupons.h"
#include "PointCard.h"
#include "PointCardLog.h"
#include "Reservation.h"
#include "SQLiteHelper.h"
#include "Store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

template <typename T>
void refresh(const QByteArray &answer)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    store.refreshDataWithJSON<T>(answer);
    store.getAllEntities<T>();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dataDir;
    AppPaths::setDataDir(dataDir.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray answer(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 6) {
    case 0: refresh<PointCard>(answer); break;
    case 1: refresh<PointCardLog>(answer); break;
    case 2: refresh<MemberCoupons>(answer); break;
    case 3: refresh<MemberCouponLogs>(answer); break;
    case 4: refresh<Reservation>(answer); break;
    default: refresh<Store>(answer); break;
    }
    return 0;
}
