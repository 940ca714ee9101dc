#pragma once

#include "TileMath.h"

#include <QString>

// A point marker on a map: a place with the title and subtitle its bubble
// shows (and screen readers read).
struct MapAnnotation
{
    TileMath::LatLon coordinate;
    QString title;
    QString subtitle;
};
