#include <gtest/gtest.h>
TEST(Layout, Builds) {}
