// SPDX-License-Identifier: MIT
// A password in an address is sent, and shown nowhere.
#include "tests/download/Installer4RetrievalTest.h"
#include "tests/download/Outcome.h"
#include "tests/download/QueueRun.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Passwords.h"

namespace tolvane {
namespace {

using testing::Contains;
using testing::Each;
using testing::HasSubstr;

class DownloadPasswords : public Installer4RetrievalTest {
 protected:
  std::vector<std::string> reports() const { return reportsWithoutPassword(log_); }

  void download(const PackageEntry& package) {
    DownloadManager manager(session_.factory());
    const PendingOutcome outcome;
    manager.downloadPackage(package, URL::parse(kSent), folder_.path(), outcome.completion());
    outcome.wait();
  }

  // A run of the queue over one package, whose download gives neither path nor error.
  void runQueue(const PackageEntry& package, bool success) {
    CountingRunLoop loop;
    DownloadQueueManager queue(
        loop, std::make_shared<ScriptedDownloadManager>(
                  [=](const PackageEntry&, const DownloadManager::Completion& completion) {
                    completion(success, std::nullopt, std::nullopt);
                  }));
    const QueueRun run;
    queue.downloadPackages({package}, URL::parse(kSent), folder_.path(), run.progress(),
                           run.completion([&] { loop.quit(); }));
    run.runToEnd(loop);
  }
};

TEST_F(DownloadPasswords, OfThePackagesAddressAreNotShown) {
  download(PackageEntry({{"Package", "a"}, {"Filename", "a.deb"}}));
  const std::vector<std::string> all = reports();
  EXPECT_THAT(all, Contains("[Download] " + kShown + "a.deb"));
  EXPECT_THAT(all, Contains("info: Downloading: " + kShown + "a.deb"));
  EXPECT_EQ(session_.requestedURLs().at(0), kSent + "a.deb");
}

TEST_F(DownloadPasswords, AreNotShownWhenATimeoutIsRetried) {
  ManualClock clock;
  clock.skipDelays();
  session_.answerNext(failingAnswer(kURLErrorTimedOut, "The request timed out."));
  download(PackageEntry({{"Package", "a"}, {"Filename", "a.deb"}}));
  EXPECT_THAT(reports(), Contains("warning: Timeout, retrying once: " + kShown + "a.deb"));
}

TEST_F(DownloadPasswords, OfAFilenameAreNotShownByTheQueue) {
  const PackageEntry package({{"Package", "a"}, {"Filename", kSent + "a.deb"}});
  runQueue(package, true);
  runQueue(package, false);
  const std::vector<std::string> all = reports();
  EXPECT_THAT(all, Contains("success: Downloaded and verified: " + kShown + "a.deb"));
  EXPECT_THAT(all, Contains("error: Download failed: " + kShown + "a.deb"));
}

TEST_F(DownloadPasswords, OfAnInstaller4PackageAreNotShown) {
  serve(kSent + "info/a.plist", infoWithLocation("http://u:secret@zip.example/packages/a.zip"));
  outcomeOfRetrieval([&](auto completion) {
    Installer4Retrieval(session_.factory())
        .downloadInstaller4Package(packageWithInfo("http://u:secret@info.example/info/a.plist"),
                                   URL::parse(kSent), folder_.path(), std::move(completion));
  });
  const std::vector<std::string> all = reports();
  for (const std::string& line :
       {std::string("[Installer4] Fetching package info: http://u:***@info.example/info/a.plist"),
        "[Installer4] Original package info failed, trying mirrored fallback: " + kShown +
            "info/a.plist",
        "[Installer4] Fetching package info: " + kShown + "info/a.plist",
        std::string("[Installer4] Downloading package ZIP: "
                    "http://u:***@zip.example/packages/a.zip"),
        "[Installer4] Original package ZIP failed, trying mirrored fallback: " + kShown +
            "packages/a.zip",
        "[Installer4] Downloading package ZIP: " + kShown + "packages/a.zip"}) {
    EXPECT_THAT(all, Contains(line));
  }
  EXPECT_THAT(session_.requestedURLs(), Each(HasSubstr("secret")));
}

}  // namespace
}  // namespace tolvane
