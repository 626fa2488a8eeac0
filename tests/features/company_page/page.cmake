# The page itself: its screen and controller, the profile card and the officers list, and the
# trial seed opened on it.
foreach(t tst_company_page tst_company_page_operations tst_profile_and_officers tst_company_page_seed)
  kelvanto_add_test(${t} SOURCES ${t}.cpp company_page_env.h LIBS kelvanto_company)
endforeach()
target_compile_definitions(tst_company_page_seed INTERFACE
  KELVANTO_COMPANY_SEED="${CMAKE_SOURCE_DIR}/tests/fixtures/seed/companies.json"
  KELVANTO_WATCHLIST_SEED="${CMAKE_SOURCE_DIR}/tests/fixtures/seed/watchlist.json")
