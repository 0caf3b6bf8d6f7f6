// SPDX-License-Identifier: MIT
// A password in a repository's address is sent, and shown nowhere.
#include "repository/Installer3RepositoryFetcher.h"
#include "repository/Installer4RepositoryFetcher.h"
#include "repository/RepositoryFetcher.h"
#include "tests/repository/FetchOutcome.h"
#include "tests/support/Passwords.h"
#include "tests/support/Payloads.h"

namespace tolvane {
namespace {

using testing::Contains;
using testing::Each;

const std::string kIndex = "Package: com.example.a\nFilename: a.deb\n";

class Passwords : public testing::Test {
 protected:
  // What a fetch of this kind reports.
  std::vector<std::string> reportsOf(RepositoryKind kind) {
    const LogRecorder log;
    outcomeOf([&](auto completion) {
      RepositoryFetcher(session_.factory())
          .fetchPackages(kind, URL::parse(kSent), std::move(completion));
    });
    return reportsWithoutPassword(log);
  }

  ScriptedHTTPClient session_;
};

TEST_F(Passwords, OfAnAPTRepositoryAreNotShown) {
  session_.answer(kSent + "Packages", {.body = "Package: a\n"});
  session_.answer(kSent + "Packages.gz", {.body = "no gzip"});
  session_.answer(kSent + "Packages.bz2", {.body = bzip2ed(kIndex)});
  const std::vector<std::string> reports = reportsOf(RepositoryKind::apt);
  for (const std::string line :
       {"[Crawler] fetchPackagesFromRepositoryURL called with: ", "info: Fetching repository: "}) {
    EXPECT_THAT(reports, Contains(line + kShown));
  }
  for (const std::string line :
       {"[Crawler] Trying: ", "info: Trying package index: ", "[Crawler] Candidate exists: ",
        "success: Package index found: ",
        "[Crawler] Candidate decoded but contained no packages, trying next path: ",
        "warning: Package index contained no packages, trying next candidate: "}) {
    EXPECT_THAT(reports, Contains(line + kShown + "Packages"));
  }
  for (const std::string line : {"[Crawler] Could not decode candidate, trying next path: ",
                                 "warning: Could not decode package index, trying next path: "}) {
    EXPECT_THAT(reports, Contains(line + kShown + "Packages.gz"));
  }
  for (const std::string line :
       {"[Crawler] Using package index: ", "success: Using package index: "}) {
    EXPECT_THAT(reports, Contains(line + kShown + "Packages.bz2"));
  }
  EXPECT_THAT(reports, Contains("[Crawler] Response for " + kShown +
                                "Packages -> status=200 error=(null) bytes=11"));
}

TEST_F(Passwords, AreNotShownInTheLineAboutMemory) {
  session_.answer(kSent + "Packages", {.body = "", .error = posixError(ENOMEM)});
  EXPECT_THAT(reportsOf(RepositoryKind::apt),
              Contains("[Crawler] Not enough memory for package index: " + kShown + "Packages"));
}

TEST_F(Passwords, OfADetectedRepositoryAreNotShown) {
  session_.answer(kSent + "info/index.plist", {.body = "no list"});
  session_.answer(kSent + "info/Info.plist", {.body = "{ a = b; }"});
  session_.answer(kSent + "info/index-2.0.plist", {.body = packagesList("")});
  session_.answer(kSent + "info/index-2.1.plist", {.body = packagesList("{ name = a; }")});
  const std::vector<std::string> reports = reportsOf(RepositoryKind::automatic);
  for (const std::string& line :
       {"[Crawler] Auto-detect fetch called with: " + kShown,
        "info: Auto-detecting repository type: " + kShown,
        "info: Fetching Installer 4 repository: " + kShown,
        "info: Trying Installer 4 index: " + kShown + "info/index.plist",
        "[Installer4] Trying index: " + kShown + "info/index.plist",
        "warning: Installer 4 index could not be parsed: " + kShown + "info/index.plist",
        "warning: Installer 4 index contains no packages array: " + kShown + "info/Info.plist",
        "warning: Installer 4 index contained zero usable packages: " + kShown +
            "info/index-2.0.plist",
        "[Installer4] Using index: " + kShown + "info/index-2.1.plist",
        "success: Using Installer 4 index: " + kShown + "info/index-2.1.plist"}) {
    EXPECT_THAT(reports, Contains(line));
  }
}

TEST_F(Passwords, OfAnInstaller4RepositoryAreNotShown) {
  EXPECT_THAT(reportsOf(RepositoryKind::installer4),
              Contains("[Crawler] Installer 4-only fetch called with: " + kShown));
}

TEST_F(Passwords, OfAnInstaller3RepositoryAreNotShown) {
  const std::vector<std::string> reports = reportsOf(RepositoryKind::installer3);
  for (const std::string line :
       {"[Crawler] Installer 3-only fetch called with: ", "info: Fetching Installer 3 repository: ",
        "[Installer3] Fetching repository: ", "info: Fetching Installer 3 repository XML: "}) {
    EXPECT_THAT(reports, Contains(line + kShown));
  }
}

TEST_F(Passwords, AreSentWithEachRequest) {
  for (const RepositoryKind kind : {RepositoryKind::automatic, RepositoryKind::installer3})
    reportsOf(kind);
  EXPECT_THAT(session_.requestedURLs(), Each(testing::StartsWith(kSent)));
}

TEST_F(Passwords, StayInTheFieldsOfRecords) {
  const std::string location = "http://user:secret@packages.example/a.zip";
  session_.answer(kSent, {.body = packagesList("{ name = a; location = \"" + location + "\"; }")});
  const FetchOutcome outcome = outcomeOf([&](auto completion) {
    Installer3RepositoryFetcher(session_.factory())
        .fetchPackagesFromRepositoryURL(URL::parse(kSent), std::move(completion));
  });
  ASSERT_TRUE(outcome.packages);
  EXPECT_EQ(outcome.packages->at(0).filename(), location);
  EXPECT_EQ(outcome.packages->at(0).downloadURL(), location);
}

}  // namespace
}  // namespace tolvane
