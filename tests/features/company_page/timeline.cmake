# The company history card and the accounts documents screen.
foreach(t tst_timeline_text tst_company_timeline_card tst_documents_screen)
  kelvanto_add_test(${t} SOURCES ${t}.cpp timeline_env.h LIBS kelvanto_company kelvanto_documents)
endforeach()
