# Sourced by scripts/test and scripts/fuzz: when ccache is installed (CMake then compiles through
# it), its cache lives outside the checkout (CCACHE_DIR, unless already set) and paths are taken
# relative to the checkout, so a second clone of the same commit compiles from the cache.
# The sloppiness lets the test programs' precompiled header be cached: the header is included
# with -include before any line of the source, and nothing uses __TIME__ or __DATE__.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zentro-ccache}
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=1
  # The test programs' precompiled header: hash the checksum of what it was made from
  # (cmake/pch-checksum-launcher writes <header>.pch.sum or .gch.sum) instead of its bytes, which
  # hold the clone's paths under clang and are over 100 MB under GCC.
  export CCACHE_PCH_EXTSUM=1
  # A miss compiles once: the compiler's own dependency list (-MD) records the headers, where
  # ccache would otherwise run the preprocessor over the file first (an eighth of a cold build).
  export CCACHE_DEPEND=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
