# Sourced by the scripts that build: configure_build_folder FOLDER [CMAKE_ARGUMENTS...] makes the
# folder ready for `cmake --build` whatever state it is in (missing, empty, configured with other
# options, a configure that stopped half-way); a folder configured before keeps its generator.
configure_build_folder() {
    local folder=$1
    shift
    # Let ccache share results between checkouts in different folders (CI clones afresh each run).
    export CCACHE_BASEDIR="$PWD"
    export CCACHE_NOHASHDIR=1
    if [ ! -f "$folder/CMakeCache.txt" ]; then
        cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="${KEYSTEAD_BUILD_TYPE:-Debug}" "$@"
    elif [ $# -gt 0 ] || { [ ! -f "$folder/build.ninja" ] && [ ! -f "$folder/Makefile" ]; }; then
        cmake -S . -B "$folder" "$@"
    fi
}
