#include <gtest/gtest.h>
#include "realize_support.hpp"
