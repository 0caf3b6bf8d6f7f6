// SPDX-License-Identifier: MIT
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

#include "cli/Sessions.h"
#include "tests/cli/CommandResult.h"

namespace tolvane {
namespace {

using testing::ElementsAre;

const URL kRepositoryURL = *URL::parse("http://user:secret@Repo.example/debs");

// The options that a client with a limit of 60 seconds for each transfer has in a run.
HTTPOptions configurationOf(const Options& options, std::ostringstream& errors) {
  HTTPOptions seen;
  const HTTPClientFactory sessions =
      sessionsOfRun(options, kRepositoryURL, std::make_shared<Console>(errors, ConsoleSettings()),
                    [&seen](const HTTPOptions& configuration) {
                      seen = configuration;
                      return nullptr;
                    });
  sessions({.timeoutIntervalForResource = std::chrono::seconds(60)});
  return seen;
}

HTTPOptions configurationOf(const Options& options) {
  std::ostringstream errors;
  return configurationOf(options, errors);
}

TEST(Sessions, KeepTheirDefaultsWithoutOptions) {
  const HTTPOptions configuration = configurationOf({});
  EXPECT_EQ(configuration.timeoutIntervalForResource, std::chrono::seconds(60));
  EXPECT_EQ(configuration.maximumConnectionsPerHost, 6);
  EXPECT_EQ(configuration.maximumFileSize, kMaximumFileSize);
  EXPECT_EQ(configuration.userAgent, "");
}

TEST(Sessions, AMaximumTimeReplacesTheDefaultAndZeroIsNoLimit) {
  Options options;
  options.maxTime = std::chrono::seconds(7);
  EXPECT_EQ(configurationOf(options).timeoutIntervalForResource, std::chrono::seconds(7));
  options.maxTime = std::chrono::seconds(0);
  EXPECT_GT(configurationOf(options).timeoutIntervalForResource, std::chrono::hours(24 * 365));
  EXPECT_EQ(configurationOf(options).timeoutIntervalForRequest, std::chrono::seconds(60));
}

TEST(Sessions, SendTheHeadersToTheRepositorysServer) {
  Options options;
  options.headers = {{"A", "b"}};
  const HTTPOptions configuration = configurationOf(options);
  EXPECT_THAT(configuration.headers, ElementsAre(std::pair("A", "b")));
  EXPECT_EQ(configuration.headersOrigin, "http://repo.example:80");
}

TEST(Sessions, ARedirectToPlainHTTPIsAWarningOnceForEachPairOfServers) {
  std::ostringstream errors;
  const auto report = configurationOf({}, errors).onInsecureRedirect;
  const auto url = [](const char* text) { return *URL::parse(text); };
  report(url("https://u:p@a.example/x"), url("http://b.example/x"));
  report(url("https://a.example/y"), url("http://b.example:80/y"));
  report(url("https://a.example/z"), url("http://c.example/z"));
  const std::string warning =
      "Redirected from https to http, which anybody on the way can read "
      "and change: ";
  EXPECT_THAT(consoleMessages(errors.str()),
              ElementsAre(warning + "https://u:***@a.example/x to http://b.example/x",
                          warning + "https://a.example/z to http://c.example/z"));
}

}  // namespace
}  // namespace tolvane
