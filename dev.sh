#!/usr/bin/env bash
# One entry point: ./dev.sh run | run-postgres | test | build | package | deps | fuzz | sanitize | schedules
# (run and run-postgres pass further options to the app, e.g. --window-size 412x915)
set -euo pipefail
cd "$(dirname "$0")"

# qtkeychain-qt6-dev reaches the Secret Service through libsecret-1-0 (loaded
# at run time); the tests start dbus-daemon and gnome-keyring of their own.
PACKAGES=(cmake g++ make pkg-config openssl sqlite3 libsqlite3-dev libssl-dev
          qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
          qt6-positioning-dev qt6-multimedia-dev qt6-sensors-dev qt6-svg-dev qt6-networkauth-dev
          qt6-translations-l10n qtkeychain-qt6-dev libsecret-1-0
          libgl-dev libzxing-dev libboost-dev libsimdjson-dev nlohmann-json3-dev
          fonts-dejavu-core fonts-wqy-microhei
          clang libclang-rt-14-dev llvm
          dbus-daemon gnome-keyring libglib2.0-dev
          dpkg-dev lintian appstream desktop-file-utils curl
          postgresql-15 libpq-dev)
BUILD_DIR=${BUILD_DIR:-build}

deps() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build() {
    cmake -S . -B "$BUILD_DIR" -DLOYALTY_WERROR=ON >/dev/null
    cmake --build "$BUILD_DIR" -j2
}

# A throwaway PostgreSQL cluster for the services' suites: made in a
# temporary folder (as the postgres user when run as root), listening only on
# a Unix socket in that folder, and stopped and removed on exit whatever
# happened. Its address goes to the tests in LOYALTY_TEST_POSTGRES.
PG_BIN=/usr/lib/postgresql/15/bin
start_test_postgres() {
    local as=()
    [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
    PG_TEST_DIR=$(mktemp -d /tmp/loyalty-pg.XXXXXX)
    chmod 755 "$PG_TEST_DIR"
    [ ${#as[@]} -gt 0 ] && chown postgres: "$PG_TEST_DIR"
    trap stop_test_postgres EXIT
    trap 'exit 130' INT TERM
    "${as[@]}" "$PG_BIN/initdb" -D "$PG_TEST_DIR/data" -U postgres --auth=trust --locale=C -E UTF8 >/dev/null
    # No durability needed (the cluster lives for one run); connections for
    # two suites at once plus the two-instance tests.
    "${as[@]}" "$PG_BIN/pg_ctl" -D "$PG_TEST_DIR/data" -l "$PG_TEST_DIR/log" -w -s \
        -o "-c listen_addresses='' -c unix_socket_directories='$PG_TEST_DIR' -c unix_socket_permissions=0700 \
            -c max_connections=300 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start
    export LOYALTY_TEST_POSTGRES="postgresql:///postgres?host=$PG_TEST_DIR&user=postgres"
}

stop_test_postgres() {
    local as=()
    [ -n "${PG_TEST_DIR:-}" ] || return 0
    [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
    "${as[@]}" "$PG_BIN/pg_ctl" -D "$PG_TEST_DIR/data" -m immediate -s stop 2>/dev/null || true
    rm -rf "$PG_TEST_DIR"
    PG_TEST_DIR=
}

run_tests() {
    start_test_postgres
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 | tee "$BUILD_DIR/ctest.log"
    stop_test_postgres
    # Smoke runs of the app itself: launch and activation, then the screenshot tour.
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/src/loyalty" --self-test --data-dir "$(mktemp -d)"
    QT_QPA_PLATFORM=offscreen "$BUILD_DIR/src/loyalty" --screenshots "$BUILD_DIR/screenshots" \
        --data-dir "$(mktemp -d)"
}

# Debian packages of the app, the services, their demo data and the merchant
# tool in $BUILD_DIR/packages, with the store listing's screenshots from the
# tour beside them (to publish where the listing points).
package() {
    local dir="$BUILD_DIR/packages" shots="$BUILD_DIR/screenshots"
    rm -rf "$dir"
    (cd "$BUILD_DIR" && cpack -G DEB -B "$PWD/packages" >packages.log 2>&1) \
        || { cat "$BUILD_DIR/packages.log"; return 1; }
    rm -rf "$dir/_CPack_Packages"
    if [ ! -f "$shots/en-40-home-news.png" ]; then
        QT_QPA_PLATFORM=offscreen "$BUILD_DIR/src/loyalty" --screenshots "$shots" --data-dir "$(mktemp -d)" >/dev/null
    fi
    mkdir -p "$dir/screenshots"
    local name
    for name in $(sed -n 's|.*@LOYALTY_SCREENSHOT_BASE_URL@\([^<]*\)<.*|\1|p' packaging/app/net.loyalty.demo.metainfo.xml.in); do
        cp "$shots/$name" "$dir/screenshots/$name"
    done
    ls "$dir"/*.deb
}

# The packages checked, then installed here, run and purged.
package_tests() {
    package
    packaging/validate.sh "$BUILD_DIR/packages"
    packaging/install-test.sh "$BUILD_DIR/packages"
}

# The suite's count once more as the last line, after the fuzz runs' output.
test_summary() {
    local line total failed
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$BUILD_DIR/ctest.log" | tail -1)
    failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed.*/\1/')
    total=$(echo "$line" | sed -E 's/.*out of ([0-9]+).*/\1/')
    echo "tests: $((total - failed)) passed, $failed failed"
}

# libFuzzer targets (fuzz/) in a clang build of their own; each runs for
# FUZZ_SECONDS (default 60) from its committed seeds. New inputs go to a
# scratch folder, findings (crash-*, timeout-*, oom-*) to $FUZZ_DIR/findings.
fuzz() {
    local dir="${FUZZ_DIR:-build-fuzz}" seconds="${FUZZ_SECONDS:-60}"
    local probe
    probe=$(mktemp -d)
    if ! command -v clang++ >/dev/null \
        || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' \
            | clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe/probe" 2>/dev/null; then
        rm -rf "$probe"
        echo "fuzz: skipped, clang++ with libFuzzer is not available (packages clang, libclang-rt-14-dev)"
        return 0
    fi
    rm -rf "$probe"
    cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DLOYALTY_FUZZ=ON >/dev/null
    cmake --build "$dir" -j2 --target fuzz_targets
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
    mkdir -p "$dir/findings"
    local failed=0 target name scratch dict
    for target in fuzz/fuzz_*.cpp; do
        name=$(basename "$target" .cpp)
        scratch="$dir/corpus/$name"
        mkdir -p "$scratch"
        dict=()
        [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
        echo "fuzz: $name for ${seconds} s"
        if ! QT_QPA_PLATFORM=offscreen "$dir/fuzz/$name" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
            -artifact_prefix="$dir/findings/$name-" "$scratch" "fuzz/corpus/$name" \
            > "$dir/$name.log" 2>&1; then
            echo "fuzz: $name found a fault:"
            grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$dir/$name.log" | head -n 20
            failed=1
        fi
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov: ' "$dir/$name.log" | tail -n 3 | sed 's/^/    /'
    done
    return $failed
}

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize() {
    local dir="${SANITIZE_DIR:-build-sanitize}"
    cmake -S . -B "$dir" -DLOYALTY_SANITIZE=ON >/dev/null
    cmake --build "$dir" -j2
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        BUILD_DIR="$dir" run_tests
}

# Seeded random synchronisation schedules against the reference services
# (SYNC_SCHEDULES of them, 20,000 unless set; SYNC_SEED the first seed). The
# test suite runs 500 of them.
schedules() {
    local tmp=/tmp
    [ -d /dev/shm ] && tmp=/dev/shm
    # One test function for all of them: Qt Test's five-minute watchdog is lifted.
    LOYALTY_SERVER="$BUILD_DIR/server/loyalty-server" TMPDIR="$tmp" QT_QPA_PLATFORM=offscreen \
        QTEST_FUNCTION_TIMEOUT=86400000 SYNC_SCHEDULES="${SYNC_SCHEDULES:-20000}" \
        "$BUILD_DIR/tests/tst_syncengine" randomSchedules
}

run_app() {
    local server="$BUILD_DIR/server/loyalty-server" app="$BUILD_DIR/src/loyalty"
    local data="${LOYALTY_DATA_DIR:-$HOME/.local/share/loyalty-demo}"
    if [ ! -x "$server" ]; then
        echo "The reference services are not built yet; nothing to start."
        return 0
    fi
    local database=()
    # LOYALTY_DATABASE=postgresql://... keeps the services' data there instead.
    [ -n "${LOYALTY_DATABASE:-}" ] && database=(--database "$LOYALTY_DATABASE")
    mkdir -p "$data"
    local ready
    ready=$(mktemp)
    "$server" --data-dir "$data/server" "${database[@]}" >"$ready" &
    # Global, not local: the trap runs after this function has returned.
    SERVER_PID=$!
    trap 'kill "$SERVER_PID" 2>/dev/null || true; stop_demo_postgres' EXIT
    trap 'exit 130' INT TERM
    # The first start seeds the demo data: the app opens once both ports listen.
    for _ in $(seq 600); do
        grep -q '^listening' "$ready" && break
        kill -0 "$SERVER_PID" 2>/dev/null || { echo "The reference services did not start."; return 1; }
        sleep 0.1
    done
    cat "$ready"
    rm -f "$ready"
    if [ -x "$app" ]; then
        # The demo stands at People's Square, among the demo stores. Further
        # options go to the app (e.g. --window-size 412x915).
        LOYALTY_DATA_DIR="$data/app" "$app" --nmea src/edition/demo-position.nmea "$@"
    else
        echo "Reference services running (pid $SERVER_PID); the app is not built yet. Ctrl-C stops them."
        wait "$SERVER_PID"
    fi
}

# The demo on PostgreSQL: a cluster of its own, kept between runs in
# LOYALTY_PG_DIR (made on first use; as root owned by the postgres user),
# listening only on a Unix socket in that folder, running while the demo runs.
DEMO_PG_DIR=
start_demo_postgres() {
    local dir="${LOYALTY_PG_DIR:-/var/tmp/loyalty-demo-postgres}" as=()
    [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
    if [ ! -d "$dir/data" ]; then
        mkdir -p "$dir"
        chmod 755 "$dir"
        [ ${#as[@]} -gt 0 ] && chown postgres: "$dir"
        "${as[@]}" "$PG_BIN/initdb" -D "$dir/data" -U postgres --auth=trust --locale=C -E UTF8 >/dev/null
    fi
    "${as[@]}" "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/log" -w -s \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c unix_socket_permissions=0700" start
    DEMO_PG_DIR=$dir
    trap stop_demo_postgres EXIT
    local admin="postgresql:///postgres?host=$dir&user=postgres"
    psql -X -q -d "$admin" -tAc "SELECT 1 FROM pg_database WHERE datname = 'loyalty'" | grep -q 1 \
        || psql -X -q -d "$admin" -c "CREATE DATABASE loyalty"
    export LOYALTY_DATABASE="postgresql:///loyalty?host=$dir&user=postgres"
    echo "PostgreSQL: $LOYALTY_DATABASE"
}

stop_demo_postgres() {
    local as=()
    [ -n "${DEMO_PG_DIR:-}" ] || return 0
    [ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)
    "${as[@]}" "$PG_BIN/pg_ctl" -D "$DEMO_PG_DIR/data" -m fast -s stop || true
    DEMO_PG_DIR=
}

case "${1:-}" in
    deps) deps ;;
    build) deps; build ;;
    test) deps; build; run_tests; package_tests; FUZZ_SECONDS="${FUZZ_SECONDS:-20}" fuzz; test_summary ;;
    package) deps; build; package ;;
    run) deps; build; run_app "${@:2}" ;;
    run-postgres) deps; build; start_demo_postgres; run_app "${@:2}" ;;
    fuzz) deps; fuzz ;;
    sanitize) deps; sanitize ;;
    schedules) deps; build; schedules ;;
    *) echo "usage: $0 run|run-postgres|test|build|package|deps|fuzz|sanitize|schedules" >&2; exit 2 ;;
esac
