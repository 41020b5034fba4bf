// The locale of the standard dialogs.
#include "foundation/SystemLocale.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The arguments stand for LC_ALL, LC_MESSAGES and LANG in that order, and the first non-empty one
// decides, even when it is C. A codeset or modifier is cut off, so sr_RS@latin gives sr_RS, while
// C, C.UTF-8 and POSIX give zh_CN.
TEST(SystemLocale, FirstSetVariableWinsAndUnsetMeansChinese) {
  struct Case {
    const char *lcAll, *lcMessages, *lang, *locale;
  } cases[] = {
      {"", "", "", "zh_CN"},
      {"", "", "C", "zh_CN"},
      {"", "", "C.UTF-8", "zh_CN"},
      {"", "", "POSIX", "zh_CN"},
      {"", "", "de_DE.UTF-8", "de_DE"},
      {"", "", "sr_RS@latin", "sr_RS"},
      {"", "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
      {"en_US.UTF-8", "fr_FR", "de_DE", "en_US"},
      {"C", "fr_FR", "de_DE", "zh_CN"},  // LC_ALL=C overrides the rest
      {"zh_TW.UTF-8", "", "", "zh_TW"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogLocale(c.lcAll, c.lcMessages, c.lang), c.locale)
        << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

}  // namespace
}  // namespace corvane
