# The website and socials card, its link dialog and the recheck-domain dialog. They share one
# executable, so web_test_env.h (which needs moc) is listed once.
kelvanto_add_test(tst_web_socials_card SOURCES tst_web_socials_card.cpp web_test_env.h
  LIBS kelvanto_company kelvanto_person_import_data)
kelvanto_add_test(tst_recheck_domain_dialog SOURCES tst_recheck_domain_dialog.cpp LIBS kelvanto_company)
