/*
 * Declares the coupon-use record and registers it with the entity templates. The fields array
 * gives each name, kind and the column order, and memberField names the owner column. The
 * static_assert keeps the struct and the array the same length.
 */
#pragma once

#include "Entity.h"

// One use of a coupon, kept until uploaded.
struct MemberCouponLogs
{
    Field logId;
    Field couponKey;
    Field name;
    Field memberId;
    Field member;
    Field eventId;
    Field leftCount;
    Field isDeleted;
    Field merchantId;
    Field updatedTime;
    Field storeId;
};

template <>
struct EntityInfo<MemberCouponLogs>
{
    static constexpr const char *name = "MemberCouponLogs";
    static constexpr bool stored = true;
    static constexpr const char *memberField = "memberId"; // whose record it is
    // logId comes first, so the local store updates these records by logId.
    static constexpr std::array fields{
        ENTITY_FIELD(MemberCouponLogs, logId, Id),
        ENTITY_FIELD(MemberCouponLogs, couponKey, Text),
        ENTITY_FIELD(MemberCouponLogs, name, Text),
        ENTITY_FIELD(MemberCouponLogs, memberId, Id),
        ENTITY_FIELD(MemberCouponLogs, member, Text),
        ENTITY_FIELD(MemberCouponLogs, eventId, Id),
        ENTITY_FIELD(MemberCouponLogs, leftCount, Integer),
        ENTITY_FIELD(MemberCouponLogs, isDeleted, Flag),
        ENTITY_FIELD(MemberCouponLogs, merchantId, Id),
        ENTITY_FIELD(MemberCouponLogs, updatedTime, Time),
        ENTITY_FIELD(MemberCouponLogs, storeId, Id)};
};

// Every member is a Field, so a member added to the struct without an entry here changes the size
// and stops the build.
static_assert(sizeof(MemberCouponLogs) == EntityInfo<MemberCouponLogs>::fields.size() * sizeof(Field),
              "every field of MemberCouponLogs is listed");
