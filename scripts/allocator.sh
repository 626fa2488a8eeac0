# Sourced by the scripts that start Kelvanto or its benchmarks. Reading a large import makes
# millions of small allocations; letting glibc's allocator ask for transparent huge pages for its
# heaps cuts their page faults: about a tenth of a 100,000-row import's first open on the
# development machine (bench_import_screen, measured both ways). glibc reads its tunables only when
# a program starts, hence here and not in the program. Older glibc ignores the setting.
case ":${GLIBC_TUNABLES:-}:" in
  *:glibc.malloc.hugetlb=*) ;;
  *) export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1" ;;
esac
