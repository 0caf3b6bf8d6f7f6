// SPDX-License-Identifier: MIT
#pragma once

#include <gmock/gmock.h>
#include <string>
#include <vector>

#include "tests/support/LogRecorder.h"

namespace tolvane {

// A repository's address with a password, as requests have it and as it may be shown.
inline const std::string kSent = "http://user:secret@repo.example/";
inline const std::string kShown = "http://user:***@repo.example/";

// Everything that was logged so far. None of it may contain the password.
inline std::vector<std::string> reportsWithoutPassword(const LogRecorder& log) {
  using testing::Each;
  using testing::HasSubstr;
  using testing::Not;
  EXPECT_THAT(log.allLines(), Each(Not(HasSubstr("secret"))));
  EXPECT_THAT(log.messages(), Each(Not(HasSubstr("secret"))));
  return log.reports();
}

}  // namespace tolvane
