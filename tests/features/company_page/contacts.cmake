# The contacts card, its rows and its dialogs.
foreach(t tst_contacts_card tst_contacts_card_actions)
  kelvanto_add_test(${t} SOURCES ${t}.cpp LIBS kelvanto_company)
endforeach()
