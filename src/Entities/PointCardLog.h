/*
 * Declares the point-card change record and registers it with the entity templates. The fields
 * array sets the JSON names, the kinds and the column order, and memberId marks the owner. The
 * static_assert keeps the member count and the array length equal.
 */
#pragma once

#include "Entity.h"

// One change of a point card, kept until uploaded.
struct PointCardLog
{
    Field cardKey;
    Field name;
    Field memberId;
    Field member;
    Field eventId;
    Field bPoint;
    Field aPoint;
    Field actionType;
    Field merchantId;
    Field updatedTime;
    Field updatedUserId;
    Field updatedUser;
    Field storeId;
};

template <>
struct EntityInfo<PointCardLog>
{
    static constexpr const char *name = "PointCardLog";
    static constexpr bool stored = true;
    static constexpr const char *memberField = "memberId"; // whose record it is
    // cardKey comes first, so the local store updates these records by the card key; no separate
    // per-change id is declared.
    static constexpr std::array fields{
        ENTITY_FIELD(PointCardLog, cardKey, Text),
        ENTITY_FIELD(PointCardLog, name, Text),
        ENTITY_FIELD(PointCardLog, memberId, Id),
        ENTITY_FIELD(PointCardLog, member, Text),
        ENTITY_FIELD(PointCardLog, eventId, Id),
        ENTITY_FIELD(PointCardLog, bPoint, Integer),
        ENTITY_FIELD(PointCardLog, aPoint, Integer),
        ENTITY_FIELD(PointCardLog, actionType, Integer),
        ENTITY_FIELD(PointCardLog, merchantId, Id),
        ENTITY_FIELD(PointCardLog, updatedTime, Time),
        ENTITY_FIELD(PointCardLog, updatedUserId, Id),
        ENTITY_FIELD(PointCardLog, updatedUser, Text),
        ENTITY_FIELD(PointCardLog, storeId, Id)};
};

// One Field per entry: a member missing from fields changes the size and fails the build.
static_assert(sizeof(PointCardLog) == EntityInfo<PointCardLog>::fields.size() * sizeof(Field),
              "every field of PointCardLog is listed");
