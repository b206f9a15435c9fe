#include <quorvel/tav_hash_table.h>
#include <gtest/gtest.h>
