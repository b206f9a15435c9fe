#include <kzsvc/kz_svc.h>

#include <gtest/gtest.h>

TEST(KzSvc, Placeholder) { SUCCEED(); }
