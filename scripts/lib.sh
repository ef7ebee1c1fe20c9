# Helpers shared by scripts/run and scripts/test (sourced, not run).

# Debian packages the build and the tests need.
CLINIC_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev libsqlite3-dev sqlite3
                 libgtest-dev libgmock-dev libbenchmark-dev librapidcheck-dev pxlib-dev
                 libpq-dev fonts-noto-cjk fonts-wqy-microhei xvfb)
# What only the tests (and the benchmarks) need: reading printed PDF files
# back, a PostgreSQL server of their own (scripts/pg-server), and the
# certificates of its TLS test.
CLINIC_TEST_PACKAGES=(poppler-utils postgresql openssl)

# Installs the packages that are not installed yet, as root or through sudo.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing the missing packages: ${missing[*]}"
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
            echo "Run as root, or install sudo, or install them: apt-get install ${missing[*]}" >&2
            exit 1
        fi
        as_root=(sudo)
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

# Parallel jobs for builds and tests; CLINIC_JOBS overrides the core count.
clinic_jobs() { echo "${CLINIC_JOBS:-$(nproc)}"; }

# Configures and builds a build directory: configure_and_build DIR TYPE [cmake options...] -- [targets...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")
    cmake -S "$CLINIC_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${options[@]}" || return 1
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --parallel "$(clinic_jobs)" --target "${targets[@]}"
    else
        cmake --build "$dir" --parallel "$(clinic_jobs)"
    fi
}

# The PNG sizes of the programs' icons (scripts/render-icons; the install
# rules install every PNG found).
CLINIC_ICON_SIZES="16 22 24 32 48 64 128 256"
