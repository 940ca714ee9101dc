/*
 * Point card operations for the UI: applying the add-points and exchange payloads that stores show
 * as enciphered QR codes, creating cards, moving the surplus of an over-full card onto new cards,
 * and laying out and drawing the stamp grid. A payload is deciphered, split into fields and
 * checked for its merchant, time window and store, then recorded as accepted so that a replay is
 * refused. The card update, its log, any overflow cards and their pending marks all go through one
 * LocalChange, and the caller's card is restored if the commit fails. Uploads are requested only
 * after a commit.
 */
#include "PointCardUtil.h"

#include "AcceptedPayloads.h"
#include "Cipher.h"
#include "Clock.h"
#include "InnerRequest.h"
#include "LocalChange.h"
#include "NumberRule.h"
#include "SQLiteHelper.h"
#include "Tools.h"

#include <QPainter>
#include <QPen>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A function-local static, empty until setRandomSource replaces it; while it is empty the global
// Qt generator is used.
std::function<quint32(quint32)> &randomSource()
{
    static std::function<quint32(quint32)> source;
    return source;
}

quint32 randomBelow(quint32 bound)
{
    const quint32 drawn = randomSource() ? randomSource()(bound) : QRandomGenerator::global()->bounded(bound);
    // A replaced source that answers bound or more is folded back into range: 37 with a bound of
    // 32 gives 5. The only caller passes a bound of at least 1.
    return drawn < bound ? drawn : drawn % bound;
}

// The payload's fields; an undecipherable code gives one empty field.
QStringList payloadFields(const QString &qrCode)
{
    return Cipher::decrypt3DES(qrCode).split(QLatin1Char(','));
}

// Symmetric: a madeAt some time ahead of now is accepted exactly when one the same time behind
// would be.
bool withinWindow(qint64 nowMs, qint64 madeAtMs)
{
    // Over the full 64-bit values: unsigned subtraction gives the exact distance.
    const quint64 distance = madeAtMs > nowMs ? quint64(madeAtMs) - quint64(nowMs)
                                              : quint64(nowMs) - quint64(madeAtMs);
    return distance <= quint64(AcceptedPayloads::kWindowMs);
}

int saturatedAdd(int a, int b)
{
    // Summed in 64 bits and clamped, so adding 5 to INT_MAX gives INT_MAX rather than a negative
    // number.
    const qint64 sum = qint64(a) + qint64(b);
    return int(std::clamp<qint64>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The most full cards one code may split off. Each new card is written on the
// UI thread, so a forged code worth millions of cards must not get that far.
constexpr int kMaxOverflowCards = 100;

int overflowCards(int point, int totalPoints)
{
    // There is no overflow for a card without a positive total, or for one not beyond its total.
    if (totalPoints <= 0 || point <= totalPoints)
        return 0;
    // Counts only full cards of surplus: a total of 10 with 45 points leaves 35 over, which is 3
    // full cards; the 5 left over are not counted here.
    return (point - totalPoints) / totalPoints;
}

// Whether a row read back from the store holds the values of a log entry.
// Numeric columns may come back normalised ("012" as "12"), so those compare
// by the number rule.
bool sameLogValues(const PointCardLog &stored, const PointCardLog &entry)
{
    for (const auto &spec : EntityInfo<PointCardLog>::fields) {
        const Field &a = stored.*spec.member;
        const Field &b = entry.*spec.member;
        // A field that is set on one side and unset on the other never matches.
        if (a.isSet() != b.isSet())
            return false;
        // Text columns compare exactly; the others compare as numbers, so "012" and "12" match.
        const bool equal = spec.kind == FieldKind::Text ? a.text() == b.text() : a.toId() == b.toId();
        if (!equal)
            return false;
    }
    return true;
}

// Replaces the one stored row of a log entry by its corrected values. The
// store updates by the first field, which all logs of a card share, so the
// row is found by its identity (the newest row with the entry's values),
// deleted and written again; earlier waiting logs of the card stay as they are.
void rewriteLogEntry(const PointCardLog &written, const PointCardLog &corrected, LocalChange &change)
{
    SQLiteHelper &store = SQLiteHelper::getInstance();
    // Every log row with its rowid, read in full and walked from the last row back, so that the
    // first match found is the newest.
    const auto rows = store.getAllEntitiesWithRowIds<PointCardLog>();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (sameLogValues(it->second, written)) {
            // The delete goes through the change, so it rolls back with the rest; if no row
            // matches, nothing is deleted and the corrected entry is still inserted.
            change.execute(QStringLiteral("DELETE FROM PointCardLog WHERE rowid = ?"), {Field(it->first)});
            break;
        }
    }
    change.insert(corrected);
}

// Only the card's identity fields are copied; the caller fills in times, staff, points and action.
PointCardLog logEntryFor(const PointCard &card)
{
    PointCardLog log;
    log.cardKey = card.cardKey;
    log.name = card.name;
    log.eventId = card.eventId;
    log.member = card.member;
    log.memberId = card.memberId;
    log.merchantId = card.merchantId;
    return log;
}

// What the add-points and exchange payloads share, from the staff id on:
// staff id, staff name, store id and, optionally, store name.
struct StorePayload
{
    QString merchant;
    qint64 madeAt = 0;
    qint64 staffId = 0;
    QString staffName;
    qint64 storeId = 0;
    std::optional<QString> storeName;
};

std::optional<StorePayload> readStorePayload(const QStringList &fields, int staffAt)
{
    // Enough fields to reach the store id are required: six when staffAt is 3, five when it is 2.
    // The store name, at staffAt + 3, is optional.
    if (fields.size() < staffAt + 3)
        return std::nullopt;
    StorePayload payload;
    payload.merchant = fields.at(0);
    // Field 1 is the payload's time in milliseconds, which withinWindow compares with
    // Clock::nowMs.
    payload.madeAt = NumberRule::readInteger(fields.at(1));
    payload.staffId = NumberRule::readInteger(fields.at(staffAt));
    payload.staffName = fields.at(staffAt + 1);
    payload.storeId = NumberRule::readInteger(fields.at(staffAt + 2));
    if (fields.size() > staffAt + 3)
        payload.storeName = fields.at(staffAt + 3);
    return payload;
}

// The merchant, the time window and, when the payload names its store, the store.
bool accepts(const StorePayload &payload, const QString &packageName, const PointCard &card, qint64 now)
{
    // The merchant field must equal packageName exactly.
    if (payload.merchant != packageName || !withinWindow(now, payload.madeAt))
        return false;
    // A payload without a store name skips the store check altogether.
    return !payload.storeName || PointCardUtil::isEnableStoreIds(payload.storeId, card.storeId, card.enableStoreIds);
}

// The card as changed by the payload's staff at its store.
void stamp(PointCard &card, const StorePayload &payload, qint64 now)
{
    card.lastUpdatedTime = Field(now);
    card.lastUpdatedUser = Field(payload.staffName);
    card.lastUpdatedUserId = Field(payload.staffId);
    card.storeId = Field(payload.storeId);
    // Without a store name, the card's store name is set to an empty string, replacing the one it
    // had.
    card.storeName = Field(payload.storeName.value_or(QString()));
}

PointCardLog logEntryFor(const PointCard &card, const StorePayload &payload, qint64 now)
{
    PointCardLog log = logEntryFor(card);
    log.updatedTime = Field(now);
    log.updatedUser = Field(payload.staffName);
    log.updatedUserId = Field(payload.staffId);
    log.storeId = Field(payload.storeId);
    return log;
}

// Every field the log leaves unset becomes an empty text value, so the entries copied from it have
// every column set.
PointCardLog withUnsetAsEmpty(const PointCardLog &log)
{
    PointCardLog copy = log;
    for (const auto &spec : EntityInfo<PointCardLog>::fields) {
        if (!(copy.*spec.member).isSet())
            copy.*spec.member = Field(QString());
    }
    return copy;
}

} // namespace

qint64 PointCardUtil::getNowDateTime()
{
    return Clock::nowMs();
}

bool PointCardUtil::isEnableStoreIds(qint64 storeId, const Field &pointCardStoreId,
                                     const Field &enableStoreIds)
{
    // A card bound to a store (a positive id) serves only that store, and its list is not read: a
    // card bound to store 7 refuses store 8 even if 8 is listed.
    const qint64 cardStore = pointCardStoreId.toId();
    if (cardStore > 0)
        return storeId == cardStore;
    const QList<qint64> listed = NumberRule::readStoreIds(enableStoreIds.text());
    return listed.contains(storeId);
}

int PointCardUtil::dPointQRCode(const QString &qrCode, const QString &packageName,
                                PointCard &pointCard, qint64 memberId)
{
    // merchant, time, points, staff id, staff name, store id[, store name]
    const QStringList fields = payloadFields(qrCode);
    // The staff id is the fourth field, after the points.
    const std::optional<StorePayload> payload = readStorePayload(fields, 3);
    if (!payload)
        return -1;
    // The points come from the third field, which readStorePayload has already shown to exist.
    const int points = NumberRule::readInt32(fields.at(2));
    // A code that would take points away (or add none) is refused with
    // nothing changed: the refusal shown must match what was done.
    if (points <= 0)
        return -1;
    const qint64 now = getNowDateTime();
    if (!accepts(*payload, packageName, pointCard, now))
        return -1;
    // Checked before anything is written. With a total of 10, a card at 5 given 1010 points
    // reaches 1015, which is 100 full cards over, and is accepted; given 1015 points it reaches
    // 1020, 101 over, and is refused.
    if (overflowCards(saturatedAdd(pointCard.point.toInt(), points), pointCard.totalPoints.toInt())
        > kMaxOverflowCards)
        return -1;

    // The code, the card, its log, the overflow cards and the pending marks
    // land in one transaction: a crash keeps all of them or none, and a code
    // whose points were not kept can be shown again.
    const PointCard original = pointCard;
    // The transaction opens before the code is recorded as accepted, and recording is attempted
    // only once the transaction is active.
    LocalChange change(memberId, SyncLedger::Kind::PointCards);
    // The same code shown again within its window must not add the points again.
    if (!change.isActive() || !AcceptedPayloads::getInstance().tryAccept(payload->merchant, payload->madeAt, now))
        return -1;

    // The points held before the change go into the log's bPoint; the new total is stored with
    // saturation.
    const int before = pointCard.point.toInt();
    pointCard.point = Field(saturatedAdd(before, points));
    stamp(pointCard, *payload, now);
    // The results of update and insert are not checked here: a failing step leaves the change
    // inactive, and commit then returns false.
    change.update(pointCard);

    PointCardLog log = logEntryFor(pointCard, *payload, now);
    log.bPoint = Field(before);
    log.aPoint = pointCard.point;
    log.actionType = Field(1);
    change.insert(log);

    // This may cut the card back to its total, rewrite the log just inserted and add overflow
    // cards, all in the same change.
    processOverPoint(pointCard, log, change);
    if (!change.commit()) {
        // pointCard was changed in place above, and possibly by processOverPoint, so the caller's
        // copy is restored.
        pointCard = original;
        return -1;
    }
    // Runs only after a successful commit. The count returned is the code's points, even when part
    // of them went onto new cards.
    InnerRequest::syncPointCard(memberId);
    return points;
}

bool PointCardUtil::dChangeQRCode(const QString &qrCode, const QString &packageName,
                                  PointCard &pointCard, qint64 memberId)
{
    // merchant, time, staff id, staff name, store id[, store name]
    const std::optional<StorePayload> payload = readStorePayload(payloadFields(qrCode), 2);
    if (!payload)
        return false;
    const qint64 now = getNowDateTime();
    if (!accepts(*payload, packageName, pointCard, now))
        return false;

    const PointCard original = pointCard;
    LocalChange change(memberId, SyncLedger::Kind::PointCards);
    if (!change.isActive() || !AcceptedPayloads::getInstance().tryAccept(payload->merchant, payload->madeAt, now))
        return false;

    // An exchange marks the card used and leaves its points as they are; the log records the same
    // value before and after.
    pointCard.isUsed = Field(1);
    stamp(pointCard, *payload, now);
    change.update(pointCard);

    PointCardLog log = logEntryFor(pointCard, *payload, now);
    log.bPoint = pointCard.point;
    log.aPoint = pointCard.point;
    log.actionType = Field(4);
    change.insert(log);

    if (!change.commit()) {
        pointCard = original;
        return false;
    }
    InnerRequest::syncPointCard(memberId);
    return true;
}

bool PointCardUtil::isAcceptedCode(const QString &qrCode)
{
    // merchant, time, ...: the two fields that name a payload, whatever its kind.
    const QStringList fields = payloadFields(qrCode);
    // Only the merchant and the time are read, so a payload of either kind can be checked.
    if (fields.size() < 2)
        return false;
    const qint64 madeAt = NumberRule::readInteger(fields.at(1));
    // Outside the window the answer is false, whatever AcceptedPayloads holds.
    return withinWindow(getNowDateTime(), madeAt) && AcceptedPayloads::getInstance().isAccepted(fields.at(0), madeAt);
}

PointCard PointCardUtil::genEmptyPointCard(const Field &merchantId, qint64 memberId, const Field &member,
                                           const Field &eventId, const Field &eventName,
                                           const Field &picture, const Field &detailPic,
                                           const Field &startTime, const Field &endTime,
                                           const Field &storeName, const Field &brief,
                                           const Field &detail, int totalPoints, const Field &storeId,
                                           const Field &enableStoreIds)
{
    PointCard card = emptyPointCard(merchantId, memberId, member, eventId, eventName, picture, detailPic, startTime,
                                    endTime, storeName, brief, detail, totalPoints, storeId, enableStoreIds);
    // Stored and marked pending under the member's point cards in one change.
    LocalChange change(memberId, SyncLedger::Kind::PointCards);
    change.insert(card);
    change.commit();
    return card;
}

PointCard PointCardUtil::emptyPointCard(const Field &merchantId, qint64 memberId, const Field &member,
                                        const Field &eventId, const Field &eventName, const Field &picture,
                                        const Field &detailPic, const Field &startTime, const Field &endTime,
                                        const Field &storeName, const Field &brief, const Field &detail,
                                        int totalPoints, const Field &storeId, const Field &enableStoreIds)
{
    PointCard card;
    card.cardKey = Field(genCardKey());
    card.merchantId = merchantId;
    card.name = eventName;
    card.eventId = eventId;
    card.isDeleted = Field(0);
    card.isUsed = Field(0);
    // A new card has no update time and no staff until a payload or an overflow stamps it.
    card.lastUpdatedTime = Field(qint64(0));
    card.lastUpdatedUser = Field(QString());
    card.lastUpdatedUserId = Field(qint64(0));
    card.member = member;
    card.memberId = Field(memberId);
    card.point = Field(0);
    card.storeId = storeId;
    card.enableStoreIds = enableStoreIds;
    card.picture = picture;
    card.detailPic = detailPic;
    card.startTime = startTime;
    card.endTime = endTime;
    card.storeName = storeName;
    card.brief = brief;
    card.detail = detail;
    card.totalPoints = Field(totalPoints);
    return card;
}

void PointCardUtil::processOverPoint(PointCard &pointCard, PointCardLog &pointCardLog)
{
    // Runs the split in a change of its own, for the member id held on the card.
    LocalChange change(pointCard.memberId.toId(), SyncLedger::Kind::PointCards);
    processOverPoint(pointCard, pointCardLog, change);
    change.commit();
}

void PointCardUtil::processOverPoint(PointCard &pointCard, PointCardLog &pointCardLog, LocalChange &change)
{
    const int total = pointCard.totalPoints.toInt();
    // Computed in 64 bits from the card's current points.
    const qint64 over = qint64(pointCard.point.toInt()) - total;
    // The split divides by the total; a card without a positive total is never topped up.
    if (over <= 0 || total <= 0)
        return;

    // The card keeps exactly its total; the surplus goes onto new cards.
    pointCard.point = Field(total);
    change.update(pointCard);

    // The log as it was written, needed to find its stored row before aPoint is corrected.
    const PointCardLog written = pointCardLog;
    pointCardLog.aPoint = pointCard.point;
    rewriteLogEntry(written, pointCardLog, change);

    const PointCardLog template_ = withUnsetAsEmpty(pointCardLog);
    // A total of 10 with 35 points leaves 25 over: two new full cards of 10 and a last card of 5.
    // With 30 points the last pass makes a card of 0 points.
    const qint64 fullCards = over / total;
    const int rest = int(over % total);
    // There are fullCards + 1 passes, and the last pass takes the remainder.
    for (qint64 pass = 0; pass <= fullCards; ++pass) {
        const int points = pass < fullCards ? total : rest;
        // Each new card copies the full card's event, pictures, dates, store and total, but gets a
        // key of its own.
        PointCard card = emptyPointCard(pointCard.merchantId, pointCard.memberId.toId(), pointCard.member,
                                        pointCard.eventId, pointCard.name, pointCard.picture, pointCard.detailPic,
                                        pointCard.startTime, pointCard.endTime, pointCard.storeName,
                                        pointCard.brief, pointCard.detail, total, pointCard.storeId,
                                        pointCard.enableStoreIds);
        card.point = Field(points);
        // New cards are stamped with the current time, where emptyPointCard leaves zero.
        card.lastUpdatedTime = Field(getNowDateTime());
        change.insert(card);

        // Each entry repeats the corrected log's values except for its card key and its points,
        // which go from 0 to the new card's points.
        PointCardLog entry = template_;
        entry.cardKey = card.cardKey;
        entry.bPoint = Field(0);
        entry.aPoint = Field(points);
        change.insert(entry);
    }
}

QString PointCardUtil::genCardKey()
{
    const QString digits = Tools::getUUID().remove(QLatin1Char('-'));
    if (digits.isEmpty())
        return {};
    QString key;
    key.reserve(32);
    // Characters are drawn by index with repetition, so the key can repeat digits and is not a
    // reordering of the UUID.
    for (int i = 0; i < 32; ++i)
        key.append(digits.at(qsizetype(randomBelow(quint32(digits.size())))));
    return key;
}

void PointCardUtil::setRandomSource(std::function<quint32(quint32)> source)
{
    // The source is shared by every later genCardKey call until it is replaced again.
    randomSource() = std::move(source);
}

PointCardGridLayout PointCardUtil::pointCardGridLayout(const QSizeF &viewSize, const QSize &lockSize,
                                                       int totalPoints, int collectedPoints)
{
    PointCardGridLayout layout;
    // Non-positive, NaN and too-large sizes become 0, and fractions are cut off, so a width of
    // 99.7 gives 99.
    const auto whole = [](qreal value) {
        return value > 0 && value < qreal(std::numeric_limits<int>::max()) ? int(value) : 0;
    };
    const int wi = whole(viewSize.width());
    const int hi = whole(viewSize.height());
    layout.outline = QRect(0, 0, wi, hi);

    const int a = totalPoints;
    const int b = collectedPoints;
    // Only the outline is produced for a full or over-full card.
    if (b >= a)
        return layout; // a full card shows the outline only
    if (a > kMaxGridPoints) {
        layout.pointsAsText = true;
        return layout;
    }
    // Fewer than 4 points use one row, 4 to 11 use two rows and 12 to 60 use three. Columns round
    // down, so a total of 7 gives 2 rows of 3, six cells.
    const int rows = a < 4 ? 1 : (a <= 11 ? 2 : 3);
    const int columns = a / rows;
    // Reached only for a total of 0 or less that is still above the collected count, such as a
    // total of 0 with -1 collected.
    if (columns <= 0)
        return layout;
    layout.rows = rows;
    layout.columns = columns;
    // Cells round up: a 100-wide view with 3 columns gets 34-wide cells, and the last cell runs
    // past the edge.
    const int cellHeight = (hi + rows - 1) / rows;
    const int cellWidth = (wi + columns - 1) / columns;
    layout.cellSize = QSize(cellWidth, cellHeight);
    const bool fits = lockSize.width() <= cellWidth && lockSize.height() <= cellHeight;
    // A lock larger than a cell is clamped side by side, so its proportions can change.
    layout.lockSize = fits ? lockSize
                           : QSize(std::min(lockSize.width(), cellWidth),
                                   std::min(lockSize.height(), cellHeight));

    for (int i = 0; i < rows; ++i) {
        const int y = cellHeight * i;
        for (int j = 0; j < columns; ++j) {
            const int x = cellWidth * j;
            const int slot = i * columns + j;
            // Slots from the collected count onwards are dimmed, in row-major order; a negative
            // collected count dims all of them.
            if (slot >= b) {
                const QRect cell(x, y, cellWidth, cellHeight);
                const QRect lock(x + (cellWidth - layout.lockSize.width()) / 2,
                                 y + (cellHeight - layout.lockSize.height()) / 2,
                                 layout.lockSize.width(), layout.lockSize.height());
                // The dimmed rectangle is the cell moved one point right and down, with the cell's
                // size.
                layout.dimmedSlots.append({slot, cell, QRect(x + 1, y + 1, cellWidth, cellHeight), lock});
            }
            // Column boundaries are taken from the first row only; row boundaries are added once
            // for each row after the first.
            if (i == 0 && j > 0)
                layout.verticalLines.append(x);
        }
        if (i > 0)
            layout.horizontalLines.append(y);
    }
    return layout;
}

PointCardImage PointCardUtil::genPointCardImg(const QSizeF &viewSize, const QImage &lock,
                                              int totalPoints, int collectedPoints)
{
    PointCardImage result;
    // An invalid size, such as one with a negative width, gives a zero frame and therefore no
    // image.
    result.frame = QRectF(QPointF(0, 0), viewSize.isValid() ? viewSize : QSizeF(0, 0));
    const PointCardGridLayout layout =
        pointCardGridLayout(viewSize, lock.size(), totalPoints, collectedPoints);
    // The image size rounds up while the layout rounds down, so a 99.5-wide view draws a 100-wide
    // image with a 99-wide outline.
    const QSize imageSize(int(std::ceil(result.frame.width())), int(std::ceil(result.frame.height())));
    if (imageSize.isEmpty())
        return result;

    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPen dotted(Qt::white);
    dotted.setWidthF(1.0);
    dotted.setCapStyle(Qt::RoundCap);
    // A zero-length dash with round caps draws dots, one every 3 pen widths.
    dotted.setDashPattern({0.0, 3.0});
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);

    const int wi = layout.outline.width();
    const int hi = layout.outline.height();
    if (layout.pointsAsText) {
        // In text mode rows is 0, so the loop below draws nothing and only the text and the
        // outline appear.
        painter.fillRect(layout.outline, QColor::fromRgbF(0, 0, 0, 0.5));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(10, hi / 6));
        painter.setFont(font);
        // The white pen replaces the dotted one, so in text mode the outline drawn afterwards is
        // solid.
        painter.setPen(Qt::white);
        painter.drawText(layout.outline, Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("%1 / %2").arg(std::max(0, collectedPoints)).arg(totalPoints));
    }
    // Drawn row by row, in the order the cells and their lines overlap.
    qsizetype next = 0;
    for (int i = 0; i < layout.rows; ++i) {
        for (int j = 0; j < layout.columns; ++j) {
            const int slot = i * layout.columns + j;
            // dimmedSlots are in ascending slot order, so a single index walks them along with the
            // grid.
            if (next < layout.dimmedSlots.size() && layout.dimmedSlots.at(next).number == slot) {
                const auto &dimmed = layout.dimmedSlots.at(next++);
                painter.fillRect(dimmed.dimmed, QColor::fromRgbF(0, 0, 0, 0.5));
                painter.drawRect(QRectF(dimmed.dimmed));
                if (!lock.isNull())
                    painter.drawImage(dimmed.lock, lock);
            }
            if (i == 0 && j > 0) {
                // Line positions come from the cell size, matching the layout's line lists.
                const int x = layout.cellSize.width() * j;
                painter.drawLine(QLineF(x, 0, x, hi));
            }
        }
        if (i > 0) {
            const int y = layout.cellSize.height() * i;
            painter.drawLine(QLineF(0, y, wi, y));
        }
    }
    // The outline is drawn last, over the cells and the lines.
    painter.drawRect(QRectF(layout.outline));
    painter.end();
    result.image = image;
    return result;
}
