# The filing history, accounts summary, VAT check, notes and validated cards.
foreach(t tst_notes_validated_cards tst_vat_check_card tst_accounts_summary_card tst_filing_history_list)
  kelvanto_add_test(${t} SOURCES ${t}.cpp cards_fake_operations.h LIBS kelvanto_company)
endforeach()
