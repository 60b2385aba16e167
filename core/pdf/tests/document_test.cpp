#include <gtest/gtest.h>
TEST(PdfDocument, Placeholder) {}
