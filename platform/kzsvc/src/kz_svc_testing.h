// Test-only hooks of the serviceability library; not for the programs.
#ifndef KZSVC_KZ_SVC_TESTING_H
#define KZSVC_KZ_SVC_TESTING_H

// Closes the log files, routes every level back to standard error, forgets
// the program name and every registered code page but "UTF-8" (number 1).
void kz_svc_reset_for_tests();

// Parts of the reset, one per source file.
void kz_svc_reset_log_for_tests();
void kz_code_page_reset_for_tests();

#endif  // KZSVC_KZ_SVC_TESTING_H
