#!/usr/bin/env python3
"""Writes server/demo/map.json: the made-up vector map of the demo area
(around the demo stores, whose places it lists), from which loyalty-demo-tiles draws the map tiles.

Nothing here is taken from a map: a river and a creek roughly where a city's
river might run, two ring roads, avenues out from the centre, a grid of side
streets and a few parks, all drawn from simple shapes. Run it from the
repository's root; the output is deterministic.
"""
import json
import math
import os
import random

AREA = {"south": 31.12, "west": 121.40, "north": 31.39, "east": 121.65}
CENTRE = (31.232, 121.475)  # lat, lon
KM_LAT = 1 / 111.32
KM_LON = 1 / (111.32 * math.cos(math.radians(CENTRE[0])))


def point(lat, lon):
    return [round(lon, 5), round(lat, 5)]


def offset(km_north, km_east):
    return CENTRE[0] + km_north * KM_LAT, CENTRE[1] + km_east * KM_LON


def ring(radius_km, squash, steps, wobble, rng):
    pts = []
    for i in range(steps + 1):
        a = 2 * math.pi * (i % steps) / steps
        r = radius_km * (1 + (wobble * math.sin(3 * a + 0.7) if i % steps else 0))
        pts.append(point(*offset(r * math.sin(a) * squash, r * math.cos(a))))
    return pts


def inside(lat, lon):
    return AREA["south"] <= lat <= AREA["north"] and AREA["west"] <= lon <= AREA["east"]


def polyline_in_area(pts):
    return [p for p in pts if inside(p[1], p[0])]


def main():
    rng = random.Random(20240611)
    features = []

    # The river comes up from the south, passes east of the centre and
    # leaves to the north-east; the creek joins it from the west.
    river = [point(31.115, 121.455), point(31.150, 121.470), point(31.180, 121.492),
             point(31.205, 121.500), point(31.225, 121.497), point(31.242, 121.493),
             point(31.255, 121.505), point(31.262, 121.525), point(31.285, 121.545),
             point(31.320, 121.553), point(31.355, 121.548), point(31.395, 121.560)]
    features.append({"kind": "river", "name": "Huangpu", "width": 380, "points": river})
    creek = [point(31.262, 121.395), point(31.255, 121.420), point(31.248, 121.438),
             point(31.252, 121.455), point(31.246, 121.470), point(31.245, 121.484),
             point(31.243, 121.493)]
    features.append({"kind": "river", "name": "Suzhou Creek", "width": 70, "points": creek})

    # Parks: rounded blocks of green.
    parks = [("People's Park", 31.2325, 121.4720, 0.55, 0.45), ("Century Park", 31.2150, 121.5510, 1.4, 1.2),
             ("West Garden", 31.2200, 121.4200, 0.8, 0.6), ("North Lake Park", 31.2800, 121.4600, 0.9, 0.7),
             ("Riverside Green", 31.2380, 121.5050, 0.5, 0.35), ("South Woods", 31.1600, 121.4400, 1.2, 0.9),
             ("Harbour Park", 31.3300, 121.5100, 0.9, 0.8), ("East Meadow", 31.1400, 121.6000, 1.3, 1.0)]
    for name, lat, lon, w_km, h_km in parks:
        pts = []
        for i in range(16):
            a = 2 * math.pi * i / 16
            wob = 1 + 0.12 * math.sin(2 * a + lat * 100)
            pts.append(point(lat + h_km / 2 * wob * math.sin(a) * KM_LAT, lon + w_km / 2 * wob * math.cos(a) * KM_LON))
        features.append({"kind": "park", "name": name, "points": pts})

    # Two ring roads and eight avenues out from the centre.
    features.append({"kind": "major", "name": "Inner Ring", "points": ring(4.2, 0.9, 48, 0.05, rng)})
    features.append({"kind": "major", "name": "Outer Ring", "points": polyline_in_area(ring(11.5, 0.95, 72, 0.04, rng))})
    for k in range(8):
        a = 2 * math.pi * k / 8 + 0.2
        pts = []
        for step in range(0, 41):
            r = 0.5 * step
            bend = 0.15 * math.sin(r / 3 + k)
            pts.append(point(*offset(r * math.sin(a + bend / 4), r * math.cos(a + bend / 4))))
        features.append({"kind": "major", "name": "Avenue %d" % (k + 1), "points": polyline_in_area(pts)})

    # Side streets: a grid, denser in town, slightly turned district by district.
    def grid(centre_lat, centre_lon, half_km, spacing_km, turn):
        c, s = math.cos(turn), math.sin(turn)
        n = int(half_km / spacing_km)
        for axis in (0, 1):
            for i in range(-n, n + 1):
                pts = []
                for j in (-half_km, half_km):
                    u, v = (i * spacing_km, j) if axis == 0 else (j, i * spacing_km)
                    east, north = u * c - v * s, u * s + v * c
                    pts.append(point(centre_lat + north * KM_LAT, centre_lon + east * KM_LON))
                features.append({"kind": "minor", "points": pts})

    grid(31.232, 121.475, 4.5, 0.42, 0.10)   # the old town
    grid(31.225, 121.545, 3.5, 0.50, -0.05)  # across the river
    grid(31.290, 121.470, 3.0, 0.55, 0.20)   # north
    grid(31.190, 121.455, 3.0, 0.55, -0.15)  # south-west
    for lat, lon in [(31.375, 121.530), (31.333, 121.521), (31.135, 121.612), (31.273, 121.632)]:
        grid(lat, lon, 1.6, 0.45, rng.uniform(-0.3, 0.3))  # the stores out of town

    # From level 15 on, tiles are drawn only near the stores (and their
    # coarser tiles stand in elsewhere): the whole area at 17 alone would be
    # ten thousand tiles.
    with open(os.path.join("server", "demo", "stores.json")) as f:
        stores = [[round(s["lon"], 5), round(s["lat"], 5)] for s in json.load(f)]
    out = {"area": AREA, "detail": {"fromLevel": 15, "radiusKm": 2.0, "points": stores}, "features": features}
    path = os.path.join("server", "demo", "map.json")
    with open(path, "w") as f:
        json.dump(out, f, separators=(",", ":"))
        f.write("\n")
    print("wrote %s: %d features, %d bytes" % (path, len(features), os.path.getsize(path)))


if __name__ == "__main__":
    main()
