#!/usr/bin/env bash
# Audits that everything the build takes from the system comes from a Debian package that
# scripts/install-deps.sh installs, directly or as a dependency of one it installs:
#   - every header included with <...> in src/, tests/, fuzz/ and bench/ that is not our own;
#   - every pkg-config module, CMake package and plain library the CMake files link.
# A machine where a developer once installed a package by hand builds fine and proves nothing;
# this check fails there, naming each header or library and the package that owns it.
# Exit status: 0 all accounted for, 1 something is not, 2 the audit itself could not run.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in dpkg-query dpkg apt-cache; do
    command -v "$tool" >/dev/null || { echo "check-deps: $tool not found (not a Debian system?)" >&2; exit 2; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- the packages install-deps brings, with their dependency closure --------------------------
scripts/install-deps.sh --list >"$tmp/direct"
# Packages every Debian system has (priority required) count as brought too.
dpkg-query -W -f='${Package} ${Priority} ${Essential}\n' |
    awk '$2 == "required" || $3 == "yes" { print $1 }' >>"$tmp/direct"
# shellcheck disable=SC2046
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(sort -u "$tmp/direct") 2>/dev/null |
    sed -nE 's/^([a-z0-9][^ :<>]*)(:[a-z0-9]+)?$/\1/p; s/^ +(Pre)?Depends: <?([^ :<>]+)(:[a-z0-9]+)?>?$/\2/p' |
    sort -u >"$tmp/closure"
sort -u "$tmp/direct" "$tmp/closure" -o "$tmp/closure"
if [ "$(wc -l <"$tmp/closure")" -lt 10 ]; then
    echo "check-deps: apt-cache gave no dependency closure (run 'apt-get update' once)" >&2
    exit 2
fi

# owner PATH... -> "package<TAB>path" lines (package "-" when no package owns the file).
owners() {
    local f line
    for f in "$@"; do
        line=$(dpkg -S "$f" 2>/dev/null | head -n1 || true)
        if [ -z "$line" ]; then
            # dpkg records some files under the merged /usr path or the other way round.
            local alt
            alt=$(readlink -f "$f")
            line=$(dpkg -S "$alt" 2>/dev/null | head -n1 || true)
        fi
        if [ -n "$line" ]; then
            printf '%s\t%s\n' "$(printf '%s' "${line%%: *}" | cut -d: -f1 | cut -d, -f1)" "$f"
        else
            printf -- '-\t%s\n' "$f"
        fi
    done
}

problems=0
report() { # kind name path package
    local kind=$1 name=$2 path=$3 pkg=$4
    if [ "$pkg" = "-" ]; then
        echo "check-deps: $kind $name ($path) belongs to no Debian package"
    elif [ "$pkg" = "?" ]; then
        echo "check-deps: $kind $name is not on this machine; no package that install-deps brings provides it"
    else
        echo "check-deps: $kind $name ($path) comes from package $pkg, which scripts/install-deps.sh does not install"
    fi
    problems=$((problems + 1))
}
check_owned() { # kind name path
    local kind=$1 name=$2 path=$3 pkg
    pkg=$(owners "$path" | cut -f1)
    if [ "$pkg" = "-" ] || ! grep -qxF "$pkg" "$tmp/closure"; then
        report "$kind" "$name" "$path" "$pkg"
    fi
}

# ---- headers ----------------------------------------------------------------------------------
search_dirs=()
while IFS= read -r d; do search_dirs+=("$d"); done < <(
    echo | g++ -std=c++20 -xc++ -E -v - 2>&1 |
        sed -n '/#include <...> search starts here:/,/End of search list./p' | sed '1d;$d' | sed 's/^ *//')
# The include folders of the packages the CMake files use (Qt, SDL, ...): every sub-folder of the
# system include folders, and theirs (Qt's module folders: qt6/QtCore/QUrl), may hold a library's
# headers.
for base in /usr/include /usr/include/x86_64-linux-gnu; do
    for d in "$base"/*/ "$base"/*/*/; do search_dirs+=("${d%/}"); done
done
own_dirs=()
while IFS= read -r d; do own_dirs+=("$d"); done < <(find src tests fuzz bench -type d 2>/dev/null)

grep -rhoE '^\s*#\s*include\s*<[^>]+>' src tests fuzz bench 2>/dev/null |
    sed -E 's/.*<([^>]+)>.*/\1/' | sort -u >"$tmp/headers"
missing_headers=()
: >"$tmp/header_paths"
while IFS= read -r h; do
    own=0
    for d in "${own_dirs[@]}"; do
        if [ -f "$d/$h" ]; then own=1; break; fi
    done
    [ "$own" = 1 ] && continue
    found=""
    for d in "${search_dirs[@]}"; do
        if [ -e "$d/$h" ]; then found="$d/$h"; break; fi
    done
    if [ -z "$found" ]; then
        missing_headers+=("$h")
    else
        printf '%s\t%s\n' "$h" "$found" >>"$tmp/header_paths"
    fi
done <"$tmp/headers"

for h in "${missing_headers[@]}"; do report header "<$h>" "" "?"; done
while IFS=$'\t' read -r h path; do
    check_owned header "<$h>" "$path"
done <"$tmp/header_paths"

# ---- libraries ---------------------------------------------------------------------------------
cmake_files=$(find . -name CMakeLists.txt -not -path './build/*' -not -path './.git/*'; find . -name '*.cmake' -not -path './build/*' -not -path './.git/*')
# pkg-config modules named in pkg_check_modules(... [REQUIRED] [IMPORTED_TARGET] mod...).
# shellcheck disable=SC2086
tr '\n' ' ' <<<"$(cat $cmake_files)" | grep -oE 'pkg_check_modules\([^)]*\)' |
    sed -E 's/pkg_check_modules\(\s*[A-Za-z0-9_]+//; s/\)$//' | tr ' ' '\n' |
    grep -vE '^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH|)$' |
    sed -E 's/[<>=].*//' | sort -u >"$tmp/modules"
while IFS= read -r m; do
    pc=$(pkg-config --path "$m" 2>/dev/null || true)
    if [ -z "$pc" ]; then report "pkg-config module" "$m" "" "?"; else check_owned "pkg-config module" "$m" "$pc"; fi
done <"$tmp/modules"

# CMake packages: find_package(Name [version] [REQUIRED] [COMPONENTS a b]).
# shellcheck disable=SC2086
tr '\n' ' ' <<<"$(cat $cmake_files)" | grep -oE 'find_package\([^)]*\)' | sed -E 's/find_package\(\s*//; s/\)$//' |
    while read -r name rest; do
        case "$name" in
            PkgConfig | Threads) continue ;; # cmake itself, and the C library
        esac
        comps=$(sed -nE 's/.*COMPONENTS (.*)/\1/p' <<<"$rest" | tr ' ' '\n' |
            grep -vE '^(REQUIRED|OPTIONAL_COMPONENTS|QUIET|CONFIG|)$' || true)
        if [ -n "$comps" ]; then
            for c in $comps; do echo "$name$c"; done
        else
            echo "$name"
        fi
    done | sort -u >"$tmp/packages"
while IFS= read -r p; do
    cfg=$(find /usr/lib/x86_64-linux-gnu/cmake /usr/lib/cmake /usr/share/cmake* /usr/share/*/cmake \
        -maxdepth 3 \( -iname "${p}Config.cmake" -o -iname "${p}-config.cmake" -o -iname "Find${p}.cmake" \) 2>/dev/null | head -n1)
    if [ -z "$cfg" ]; then
        report "CMake package" "$p" "" "?"
    elif [[ "$cfg" == /usr/share/cmake-*/Modules/Find* ]]; then
        # A module that ships with CMake finds the real files itself; GTest is checked by its
        # library below.
        [ "$p" = GTest ] && check_owned "library" "gtest" "$(ls /usr/lib/x86_64-linux-gnu/libgtest.a 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/libgtest.a)"
    else
        check_owned "CMake package" "$p" "$cfg"
    fi
done <"$tmp/packages"

# Plain library names in target_link_libraries (jpeg, png, gif, ...): not a target, not a
# namespaced import, not a keyword or a variable.
targets=$(tr '\n' ' ' <<<"$(cat $cmake_files)" | grep -oE 'add_(library|executable)\(\s*[A-Za-z0-9_.-]+' | sed -E 's/.*\(\s*//')
tr '\n' ' ' <<<"$(cat $cmake_files)" | grep -oE 'target_link_libraries\([^)]*\)' |
    sed -E 's/target_link_libraries\(\s*[A-Za-z0-9_.${}-]+//; s/\)$//' | tr ' ' '\n' |
    grep -E '^-?l?[a-z][a-z0-9_+.-]*$' | sed -E 's/^-l//' |
    grep -vE '^(PUBLIC|PRIVATE|INTERFACE|debug|optimized|general)$' | sort -u |
    while read -r lib; do
        grep -qxF "$lib" <<<"$targets" && continue
        echo "$lib"
    done >"$tmp/libs"
while IFS= read -r lib; do
    so=$(ls /usr/lib/x86_64-linux-gnu/lib"$lib".so /usr/lib/x86_64-linux-gnu/lib"$lib".a /usr/lib/lib"$lib".so 2>/dev/null | head -n1 || true)
    if [ -z "$so" ]; then report library "$lib" "" "?"; else check_owned library "$lib" "$so"; fi
done <"$tmp/libs"

if [ "$problems" -gt 0 ]; then
    echo "check-deps: $problems item(s) not brought by scripts/install-deps.sh" >&2
    exit 1
fi
echo "check-deps: $(wc -l <"$tmp/header_paths") system headers, $(wc -l <"$tmp/modules") pkg-config modules, $(wc -l <"$tmp/packages") CMake packages and $(wc -l <"$tmp/libs") plain libraries all come from packages that scripts/install-deps.sh installs"
