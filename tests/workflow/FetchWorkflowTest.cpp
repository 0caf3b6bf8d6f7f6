// SPDX-License-Identifier: MIT
#include <mutex>

#include "tests/workflow/WorkflowFixture.h"
#include "workflow/FetchWorkflow.h"

namespace tolvane {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::mutex logMutex;
std::vector<std::string> logLines;

void recordLog(std::string_view line) {
  const std::lock_guard lock(logMutex);
  logLines.emplace_back(line);
}

class FetchWorkflowTest : public WorkflowTest {
 protected:
  FetchWorkflowTest() { logLines.clear(); }

  void fetch(const std::string& url, bool allowHTTPFallback = true,
             RepositoryKind kind = RepositoryKind::apt) {
    workflow->fetchRepositoryURL(*URL::parse(url), kind, allowHTTPFallback,
                                 [this](FetchEnd end) { ends.push_back(std::move(end)); });
  }

  RepositoryFetcher fetcher{client.factory()};
  std::unique_ptr<FetchWorkflow> workflow =
      std::make_unique<FetchWorkflow>(mainQueue, fetcher, observer, recordLog);
  std::vector<FetchEnd> ends;
};

TEST_F(FetchWorkflowTest, ReportsAFetchFromItsStartToItsList) {
  client.answer(std::string(kRepository) + "Packages",
                {200, "Package: a\nFilename: a.deb\n\nPackage: b\nFilename: b.deb\n"});
  fetch(kRepository);
  EXPECT_THAT(observer.taken(),
              ElementsAre("fetch: on", "status: Fetching Packages file...",
                          "progress: indeterminate", "info: Fetching Packages file..."));
  runUntil([this] { return !ends.empty(); });
  EXPECT_THAT(observer.taken(), ElementsAre("fetch: off", "success: Fetched 2 package(s)."));
  ASSERT_TRUE(ends[0].packages);
  EXPECT_EQ(ends[0].packages->size(), 2u);
  EXPECT_EQ(ends[0].url.absoluteString(), kRepository);
  EXPECT_FALSE(ends[0].retryURL);
  EXPECT_EQ(ends[0].failure, "");
  EXPECT_THAT(logLines, ElementsAre("Fetch completed. packages=2 error=(null)"));
}

TEST_F(FetchWorkflowTest, NamesInstaller4AndAutoDetectionAndNoOtherKind) {
  fetch(kRepository, true, RepositoryKind::installer4);
  EXPECT_EQ(observer.taken()[1], "status: Fetching Installer 4 repository...");
  fetch(kRepository, true, RepositoryKind::automatic);
  EXPECT_EQ(observer.taken()[1], "status: Auto-detecting repository type...");
  fetch(kRepository, true, RepositoryKind::installer3);
  EXPECT_EQ(observer.taken()[1], "status: Fetching Packages file...");
  runUntil([this] { return ends.size() == 3; });
}

TEST_F(FetchWorkflowTest, AFailureOverHTTPEndsTheFetch) {
  fetch(kRepository);
  runUntil([this] { return !ends.empty(); });
  EXPECT_FALSE(ends[0].packages);
  EXPECT_FALSE(ends[0].retryURL);
  EXPECT_NE(ends[0].failure, "");
  observer.events.erase(observer.events.begin(), observer.events.begin() + 4);
  EXPECT_THAT(observer.events,
              ElementsAre("fetch: off", "error: " + ends[0].failure, "progress: hidden"));
}

TEST_F(FetchWorkflowTest, AFailureOverHTTPSAsksWhetherToTryTheSameAddressOverHTTP) {
  fetch("HTTPS://user:secret@repo.test:443/a?b#c");
  runUntil([this] { return !observer.questions.empty(); });
  EXPECT_EQ(observer.questions[0].messageText, "HTTPS fetch failed");
  EXPECT_EQ(observer.questions[0].informativeText,
            "This repository could not be loaded over HTTPS. Some older Cydia repositories only "
            "support plain HTTP.\n\nWould you like to try this URL instead?\n"
            "http://user:***@repo.test:443/a?b#c");
  EXPECT_THAT(observer.questions[0].answers, ElementsAre("Try HTTP", "Cancel"));
  EXPECT_THAT(ends, IsEmpty());
  observer.taken();
  observer.answer(0);
  EXPECT_THAT(observer.events, ElementsAre("warning: User accepted HTTP fallback."));
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_TRUE(ends[0].retryURL);
  EXPECT_EQ(ends[0].retryURL->absoluteString(), "http://user:secret@repo.test:443/a?b#c");
}

TEST_F(FetchWorkflowTest, ADeclinedQuestionEndsWithTheErrorOfHTTPS) {
  fetch("https://repo.test/");
  runUntil([this] { return !observer.questions.empty(); });
  observer.taken();
  observer.answer(1);
  EXPECT_THAT(observer.events, ElementsAre("warning: User cancelled HTTP fallback."));
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].retryURL);
  EXPECT_FALSE(ends[0].packages);
  EXPECT_NE(ends[0].failure, "");
}

TEST_F(FetchWorkflowTest, WithoutTheFallbackItDoesNotAsk) {
  fetch("https://repo.test/", false);
  runUntil([this] { return !ends.empty(); });
  EXPECT_THAT(observer.questions, IsEmpty());
}

TEST_F(FetchWorkflowTest, DestroyedWhileItFetchesItHasNoCompletion) {
  client.hold();
  fetch(kRepository);
  ASSERT_TRUE(client.waitForRequests(1));
  workflow.reset();
  observer.taken();
  client.releaseAll();
  runUntil([] {
    const std::lock_guard lock(logMutex);
    return !logLines.empty();
  });
  mainQueue.drain();
  EXPECT_THAT(ends, IsEmpty());
  EXPECT_THAT(observer.events, IsEmpty());
}

TEST_F(FetchWorkflowTest, AnEnteredURLIsReportedAndTrimmed) {
  const auto url = workflow->enteredURL(" \n http://repo.test/ ", "Installer 3");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->absoluteString(), kRepository);
  EXPECT_THAT(observer.events,
              ElementsAre("info: Repository Fetch Started", "info: Fetching http://repo.test/",
                          "info: Repository type: Installer 3"));
  EXPECT_THAT(logLines, ElementsAre("Repository Fetch Started", "URL entered: http://repo.test/",
                                    "Repository type selected: Installer 3"));
}

TEST_F(FetchWorkflowTest, AnEnteredTextThatIsNoURLIsReportedAfterIt) {
  EXPECT_FALSE(workflow->enteredURL(" ", "Unknown"));
  EXPECT_EQ(observer.taken().back(), "error: Please enter a repository URL.");
  for (const char* text : {"example", "http://", "//host/", "a b"}) {
    EXPECT_FALSE(workflow->enteredURL(text, "Unknown")) << text;
    EXPECT_EQ(observer.taken().back(), "error: Invalid repository URL.") << text;
  }
  EXPECT_TRUE(workflow->enteredURL("ftp://host/", "Unknown")) << "any scheme with a host";
}

TEST_F(FetchWorkflowTest, AnEnteredPasswordIsNotReported) {
  for (const char* text : {"http://me:secret@host/", "me:secret@host/"}) {
    workflow->enteredURL(text, "Unknown");
  }
  for (const auto& lines : {observer.events, logLines}) {
    for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), line.npos) << line;
  }
}

}  // namespace
}  // namespace tolvane
