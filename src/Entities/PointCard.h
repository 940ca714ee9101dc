/*
 * Declares the member's point-card record and registers it with the entity templates. The fields
 * array gives the JSON names, the kinds and the store column order, and memberField marks memberId
 * as the owner column. The static_assert fails the build when the struct and the array differ in
 * count.
 */
#pragma once

#include "Entity.h"

// A member's point card.
struct PointCard
{
    Field cardKey;
    Field name;
    Field memberId;
    Field member;
    Field eventId;
    // point and totalPoints are both Integer fields; toInt clamps them to the 32-bit range when
    // they are read.
    Field point;
    Field isUsed;
    Field isDeleted;
    Field merchantId;
    Field lastUpdatedTime;
    Field lastUpdatedUserId;
    Field lastUpdatedUser;
    Field picture;
    Field detailPic;
    Field startTime;
    Field endTime;
    Field storeName;
    Field brief;
    Field detail;
    Field totalPoints;
    Field storeId;
    Field enableStoreIds;
};

template <>
struct EntityInfo<PointCard>
{
    static constexpr const char *name = "PointCard";
    static constexpr bool stored = true;
    static constexpr const char *memberField = "memberId"; // whose record it is
    // cardKey comes first and so is the key the local store updates a card by; the two Flag
    // fields, isUsed and isDeleted, follow point.
    static constexpr std::array fields{
        ENTITY_FIELD(PointCard, cardKey, Text),
        ENTITY_FIELD(PointCard, name, Text),
        ENTITY_FIELD(PointCard, memberId, Id),
        ENTITY_FIELD(PointCard, member, Text),
        ENTITY_FIELD(PointCard, eventId, Id),
        ENTITY_FIELD(PointCard, point, Integer),
        ENTITY_FIELD(PointCard, isUsed, Flag),
        ENTITY_FIELD(PointCard, isDeleted, Flag),
        ENTITY_FIELD(PointCard, merchantId, Id),
        ENTITY_FIELD(PointCard, lastUpdatedTime, Time),
        ENTITY_FIELD(PointCard, lastUpdatedUserId, Id),
        ENTITY_FIELD(PointCard, lastUpdatedUser, Text),
        ENTITY_FIELD(PointCard, picture, Text),
        ENTITY_FIELD(PointCard, detailPic, Text),
        ENTITY_FIELD(PointCard, startTime, Time),
        ENTITY_FIELD(PointCard, endTime, Time),
        ENTITY_FIELD(PointCard, storeName, Text),
        ENTITY_FIELD(PointCard, brief, Text),
        ENTITY_FIELD(PointCard, detail, Text),
        ENTITY_FIELD(PointCard, totalPoints, Integer),
        ENTITY_FIELD(PointCard, storeId, Id),
        ENTITY_FIELD(PointCard, enableStoreIds, Text)};
};

// The size check counts members: one Field per array entry, so a member left out of fields breaks
// the build.
static_assert(sizeof(PointCard) == EntityInfo<PointCard>::fields.size() * sizeof(Field),
              "every field of PointCard is listed");
