#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them.
#   fuzz.sh build BUILD_DIR                  configure and build the targets in BUILD_DIR
#   fuzz.sh run BUILD_DIR SECONDS TARGET...  run each target for SECONDS from the committed corpus
#   fuzz.sh disk BUILD_DIR SECONDS TARGET... the same with the game's files on disk, not in memory
#   fuzz.sh long [SECONDS]                   build in build-fuzz/ and run all targets side by
#                                            side, 600 s each unless told otherwise, those
#                                            on files with parallel workers
# New inputs go to BUILD_DIR/corpus/TARGET (corpus-disk/ on disk), failing ones to
# BUILD_DIR/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
targets=(integertext linereader datafilereaders recordupdate)

build() {
    local dir=$1
    CXX=${CLANGXX:-clang++} cmake -S "$here/targets" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir"
}

# Each input allocates and frees blocks of 64 KiB and more. ASan's fill of every new block and
# its 256 MB quarantine of freed ones took half the time of a run; a quarantine of 16 MB still
# holds every block freed during one input, so a use after free within an input is caught.
export ASAN_OPTIONS="max_malloc_fill_size=0:quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# On disk the targets change the current directory, so every path they get is absolute.
run() {
    local dir seconds=$2 target corpus=${corpus:-corpus}
    dir=$(cd "$1" && pwd)
    shift 2
    mkdir -p "$dir/artifacts"
    for target in "$@"; do
        rm -rf "${dir:?}/$corpus/$target"
        mkdir -p "$dir/$corpus/$target"
        "$dir/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            ${workers:+-fork="$workers"} -artifact_prefix="$dir/artifacts/$target-" \
            "$dir/$corpus/$target" "$here/corpus/$target"
    done
}

case ${1:-} in
build) build "$2" ;;
run) run "$2" "$3" "${@:4}" ;;
disk) CHISLOVIK_FUZZ_ON_DISK=1 corpus=corpus-disk run "$2" "$3" "${@:4}" ;;
long)
    dir="$here/../../build-fuzz"
    build "$dir"
    # The integer text rule runs a hundred times as fast as the targets that read and write
    # files: one process is enough for it, and they share the other processors.
    # Processors left over go one each to the file targets, the slowest an input first.
    slowest_first=(datafilereaders recordupdate linereader)
    file_workers=$((($(nproc) - 1) / ${#slowest_first[@]}))
    spare=$((($(nproc) - 1) % ${#slowest_first[@]}))
    workers= run "$dir" "${2:-600}" integertext >"$dir/integertext.log" 2>&1 &
    for rank in "${!slowest_first[@]}"; do
        workers=
        ((file_workers < 2)) || workers=$((file_workers + (rank < spare)))
        target=${slowest_first[$rank]}
        run "$dir" "${2:-600}" "$target" >"$dir/$target.log" 2>&1 &
    done
    status=0
    for job in $(jobs -p); do wait "$job" || status=1; done
    # The last count of inputs run, all workers together, or what failed.
    for target in "${targets[@]}"; do
        echo "$target: $(grep -E '^(Done|#[0-9]+: cov|==[0-9]+== ERROR|.* differs$)' \
            "$dir/$target.log" | tail -1)"
    done
    exit $status
    ;;
*)
    sed -n '2,11p' "$0"
    exit 2
    ;;
esac
