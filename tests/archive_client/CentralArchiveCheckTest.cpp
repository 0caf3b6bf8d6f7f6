// SPDX-License-Identifier: MIT
#include <nlohmann/json.hpp>
#include <type_traits>

#include "tests/archive_client/ArchiveFixture.h"

namespace tolvane {

namespace {

using nlohmann::json;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// What the check request holds of packages, and that it is sent at all.
class CentralArchiveCheck : public ArchiveFixture {
 protected:
  using Fields = std::vector<std::pair<std::string, std::string>>;

  static PackageEntry package(const PackageEntry::Dictionary& fields) {
    return PackageEntry(fields);
  }

  // The request's body.
  json sent(const std::vector<PackageEntry>& packages,
            std::optional<std::string_view> type = "APT") {
    session_.answerNext({200, R"({"ok":true})"});
    check(client_, packages, type);
    return json::parse(session_.requests().back().body.value());
  }

  json sentOf(const PackageEntry& package) { return sent({package})["packages"].at(0); }
};

TEST(CentralArchiveEndpoint, HasOneSlashBeforeThePage) {
  const std::string endpoint = "https://archive.example/api/check_repo.php";
  CentralArchiveClient client("https://archive.example/api", "");
  EXPECT_EQ(client.endpointURLStringForPath("check_repo.php"), endpoint);
  client.setApiBaseURL("https://archive.example/api/");
  EXPECT_EQ(client.endpointURLStringForPath("check_repo.php"), endpoint);
  EXPECT_EQ(client.endpointURLStringForPath(""), "https://archive.example/api/");
}

TEST(CentralArchiveEndpoint, IsNeitherEncodedNorNormalised) {
  const CentralArchiveClient client("HTTP://a b/../x?q", "");
  EXPECT_EQ(client.endpointURLStringForPath("c d/"), "HTTP://a b/../x?q/c d/");
  EXPECT_EQ(CentralArchiveClient("", "").endpointURLStringForPath("page"), "/page");
}

TEST(CentralArchiveProperties, AreWhatTheyWereGiven) {
  CentralArchiveClient client("base", "sesame");
  EXPECT_EQ(client.apiBaseURL(), "base");
  EXPECT_EQ(client.apiSecret(), "sesame");
  EXPECT_EQ(client.uploadToken(), "");
  client.setApiSecret("another sesame");
  client.setUploadToken("sesame token");
  EXPECT_EQ(client.apiSecret(), "another sesame");
  EXPECT_EQ(client.uploadToken(), "sesame token");
}

TEST(CentralArchiveProperties, AreOneClientsForGood) {
  EXPECT_FALSE(std::is_move_constructible_v<CentralArchiveClient>);
  EXPECT_FALSE(std::is_move_assignable_v<CentralArchiveClient>);
}

TEST(ArchiveTypes, FollowWhatWasChosenAndNotWhatWasDetected) {
  EXPECT_EQ(archiveTypeOf(RepositoryKind::apt), "APT");
  EXPECT_EQ(archiveTypeOf(RepositoryKind::automatic), "APT");
  EXPECT_EQ(archiveTypeOf(RepositoryKind::installer4), "Installer4");
  EXPECT_EQ(archiveTypeOf(RepositoryKind::installer3), "Installer3");
}

TEST_F(CentralArchiveCheck, IsAPostOfJSONUnderTheSecret) {
  sent({});
  const ScriptedRequest request = session_.requests().at(0);
  EXPECT_EQ(request.kind, ScriptedRequest::Kind::data);
  EXPECT_EQ(request.url, "https://archive.example/api/check_repo.php");
  EXPECT_EQ(request.headers,
            (Fields{{"Content-Type", "application/json"}, {"X-Archive-Secret", kSecret}}));
}

TEST_F(CentralArchiveCheck, SendsAnEmptySecretAsAnEmptyField) {
  client_.setApiSecret("");
  sent({});
  EXPECT_EQ(session_.requests().at(0).headers.at(1),
            (std::pair<std::string, std::string>("X-Archive-Secret", "")));
}

TEST_F(CentralArchiveCheck, SendsASecretThatNoHeaderFieldCanCarryAsAnEmptyOne) {
  for (const std::string& secret : unsendable()) {
    client_.setApiSecret(secret);
    sent({});
    EXPECT_EQ(session_.requests().back().headers.at(1).second, "");
  }
}

TEST_F(CentralArchiveCheck, WaitsAMinuteForBytesAndTwoForTheAnswer) {
  sent({});
  sent({});
  ASSERT_EQ(session_.configurations().size(), 2u) << "a session for each request";
  EXPECT_EQ(session_.configurations()[0].timeoutIntervalForRequest, std::chrono::seconds(60));
  EXPECT_EQ(session_.configurations()[0].timeoutIntervalForResource, std::chrono::seconds(120));
}

TEST_F(CentralArchiveCheck, SendsExactlyThreeMembers) {
  EXPECT_EQ(sent({}), json::parse(R"({"repository_url": "https://repo.example/",
                                      "repository_type": "APT", "packages": []})"));
}

TEST_F(CentralArchiveCheck, SendsJSONWithoutBlanks) {
  sent({package({{"Package", "a"}})});
  EXPECT_EQ(session_.requests().at(0).body->find_first_of(" \n\t"), std::string::npos);
}

TEST_F(CentralArchiveCheck, SendsTheTypeOrAPTForNone) {
  EXPECT_EQ(sent({}, "Installer3")["repository_type"], "Installer3");
  EXPECT_EQ(sent({}, "")["repository_type"], "");
  EXPECT_EQ(sent({}, std::nullopt)["repository_type"], "APT");
}

TEST_F(CentralArchiveCheck, SendsPackagesInTheirOrder) {
  const json packages =
      sent({package({{"Package", "b"}}), package({{"Package", "a"}})})["packages"];
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_EQ(packages[0]["identifier"], "b");
  EXPECT_EQ(packages[1]["identifier"], "a");
}

TEST_F(CentralArchiveCheck, SendsSixStringsOfAPackage) {
  EXPECT_EQ(sentOf(package({{"Package", "com.example.tool"},
                            {"Name", "Größe \"1\""},
                            {"Version", "1.2"},
                            {"Size", "12 kB"},
                            {"Filename", "debs/tool.deb"},
                            {"Section", "Tools"}})),
            json::parse(R"({"identifier": "com.example.tool", "version": "1.2",
                            "name": "Größe \"1\"", "filename": "tool.deb", "size": "12 kB",
                            "original_url": "debs/tool.deb"})"));
}

TEST_F(CentralArchiveCheck, SendsEveryCharacterAsWhatItIs) {
  for (char c = 1; c > 0; ++c) {
    const std::string text = std::string("a") + c + "b";
    EXPECT_EQ(sentOf(package({{"Version", text}}))["version"], text) << static_cast<int>(c);
  }
  const std::string text = "\\u0041 \"quoted\" \U0001F600 \u2028" + std::string(1, '\0');
  EXPECT_EQ(sentOf(package({{"Version", text}}))["version"], text);
}

TEST_F(CentralArchiveCheck, SendsEmptyStringsOfAnEmptyRecord) {
  EXPECT_EQ(sentOf(PackageEntry()), json::parse(R"({"identifier": "", "version": "", "name": "",
                            "filename": "package_unknown", "size": "", "original_url": ""})"));
}

TEST_F(CentralArchiveCheck, SendsTheIdentifierForANameThatIsAbsent) {
  EXPECT_EQ(sentOf(package({{"Package", "tool"}}))["name"], "tool");
  EXPECT_EQ(sentOf(package({{"Package", "tool"}, {"Name", ""}}))["name"], "");
}

TEST_F(CentralArchiveCheck, PrefersTheDownloadURL) {
  const json sent =
      sentOf(package({{"DownloadURL", "https://repo.example/debs/a_1.0_iphoneos-arm.deb"},
                      {"Filename", "elsewhere/b.deb"}}));
  EXPECT_EQ(sent["filename"], "a_1.0_iphoneos-arm.deb");
  EXPECT_EQ(sent["original_url"], "https://repo.example/debs/a_1.0_iphoneos-arm.deb");
}

TEST_F(CentralArchiveCheck, TakesThePathInTheRepositoryWhereThereIsNoDownloadURL) {
  const json sent = sentOf(package({{"Filename", "debs/a.deb"}}));
  EXPECT_EQ(sent["filename"], "a.deb");
  EXPECT_EQ(sent["original_url"], "debs/a.deb");
}

TEST_F(CentralArchiveCheck, TakesTheNameFromThePathWhereTheDownloadURLHasNone) {
  const json sent = sentOf(package({{"DownloadURL", "//"}, {"Filename", "debs/a.deb/"}}));
  EXPECT_EQ(sent["filename"], "a.deb");
  EXPECT_EQ(sent["original_url"], "//");
}

TEST_F(CentralArchiveCheck, MakesAFileNameOfNameAndVersionWhereNoAddressHasOne) {
  EXPECT_EQ(sentOf(package({{"Package", "tool"}, {"Version", "1.2"}}))["filename"], "tool_1.2");
  EXPECT_EQ(sentOf(package({{"Package", "tool"}}))["filename"], "tool_unknown");
  EXPECT_EQ(sentOf(package({{"Package", "tool"}}))["original_url"], "");
  EXPECT_EQ(sentOf(package({{"Version", "1.2"}, {"Filename", "/"}}))["filename"], "package_1.2");
}

TEST_F(CentralArchiveCheck, ShowsNoPasswordAndSendsItAsItIs) {
  session_.answerNext({200, R"({"ok":true})"});
  client_.setApiBaseURL("https://user:secret@archive.example/api");
  replyTo<MissingPackages>([&](auto completion) {
    client_.checkRepositoryURL("https://user:secret@repo.example/", "APT", {}, completion);
  });
  EXPECT_THAT(log_.allLines(), testing::Each(testing::Not(testing::HasSubstr("secret"))));
  EXPECT_THAT(
      log_.lines(),
      testing::IsSupersetOf({"[CentralArchive] Check endpoint: "
                             "https://user:***@archive.example/api/check_repo.php",
                             "[CentralArchive] Repository URL: https://user:***@repo.example/"}));
  const ScriptedRequest request = session_.requests().at(0);
  EXPECT_EQ(request.url, "https://user:secret@archive.example/api/check_repo.php");
  EXPECT_THAT(*request.body, testing::HasSubstr("user:secret@repo.example"));
}

TEST_F(CentralArchiveCheck, LogsEachStepOfASuccess) {
  session_.answerNext({200, R"({"ok":true,"missing_packages":[{},{}]})"});
  check(client_, {package_}, "Installer4");
  const std::string size = std::to_string(session_.requests().at(0).body->size());
  EXPECT_THAT(log_.messages(),
              ElementsAre("info: Checking central archive: 1 package(s)",
                          "info: Central archive check request prepared (" + size + " bytes)",
                          "info: Central archive check HTTP status: 200",
                          "success: Central archive check complete. Missing package(s): 2"));
  EXPECT_THAT(
      log_.lines(),
      ElementsAre("[CentralArchive] Check endpoint: https://archive.example/api/check_repo.php",
                  "[CentralArchive] Repository URL: https://repo.example/",
                  "[CentralArchive] Repository type: Installer4",
                  "[CentralArchive] Package count: 1",
                  "[CentralArchive] JSON body size: " + size + " bytes",
                  "[CentralArchive] HTTP status: 200", "[CentralArchive] Response bytes: 38",
                  "[CentralArchive] Missing package count from server: 2"));
}

TEST_F(CentralArchiveCheck, WritesToBothLogsInThisOrder) {
  session_.answerNext({200, "?"});
  check(client_);
  EXPECT_THAT(
      log_.allLines(),
      ElementsAre(
          StartsWith("[CentralArchive] Check endpoint:"),
          StartsWith("[CentralArchive] Repository URL:"),
          StartsWith("[CentralArchive] Repository type:"),
          StartsWith("[CentralArchive] Package count:"),
          StartsWith("[CrawlerLogger][info] Checking central archive:"),
          StartsWith("[CentralArchive] JSON body size:"),
          StartsWith("[CrawlerLogger][info] Central archive check request prepared"),
          StartsWith("[CentralArchive] HTTP status:"),
          StartsWith("[CrawlerLogger][info] Central archive check HTTP status:"),
          StartsWith("[CentralArchive] Response bytes:"),
          StartsWith("[CentralArchive] JSON parse error:"),
          StartsWith("[CrawlerLogger][error] Central archive JSON parse error:"),
          StartsWith("[CentralArchive] Response preview:"),
          StartsWith(
              "[CrawlerLogger][error] Central archive response was not a JSON dictionary.")));
}

TEST_F(CentralArchiveCheck, LogsAnAbsentTypeAsAnEmptyOne) {
  sent({}, std::nullopt);
  EXPECT_EQ(log_.lines().at(2), "[CentralArchive] Repository type: ");
}

TEST_F(CentralArchiveCheck, WithAnInvalidAddressFailsAtOnce) {
  client_.setApiBaseURL("https://archive example/api");
  const CheckReply reply = check(client_, {package_});
  EXPECT_TRUE(reply.onCallersThread);
  EXPECT_EQ(reply.error, archiveError(1001, "Invalid central archive API URL."));
  EXPECT_THAT(reply.value, IsEmpty());
  EXPECT_THAT(session_.requests(), IsEmpty());
  EXPECT_THAT(log_.messages(), ElementsAre("info: Checking central archive: 1 package(s)",
                                           "error: Invalid central archive API URL."));
  EXPECT_THAT(log_.lines(), ElementsAre("[CentralArchive] Check endpoint: (null)",
                                        "[CentralArchive] Repository URL: https://repo.example/",
                                        "[CentralArchive] Repository type: APT",
                                        "[CentralArchive] Package count: 1"));
}

TEST_F(CentralArchiveCheck, OfAStringThatIsNotUTF8FailsAtOnce) {
  package_.setVersion("1.\xFF");
  const CheckReply reply = check(client_, {package_});
  EXPECT_TRUE(reply.onCallersThread);
  ASSERT_TRUE(reply.error);
  EXPECT_EQ(reply.error->domain, "NSCocoaErrorDomain");
  EXPECT_EQ(reply.error->code, 3852);
  EXPECT_THAT(reply.value, IsEmpty());
  EXPECT_THAT(session_.requests(), IsEmpty());
  EXPECT_THAT(log_.messages(),
              ElementsAre("info: Checking central archive: 1 package(s)",
                          "error: Could not encode central archive check request."));
  EXPECT_THAT(log_.reports(),
              ElementsAre(StartsWith("[CentralArchive] Check endpoint:"),
                          StartsWith("[CentralArchive] Repository URL:"),
                          StartsWith("[CentralArchive] Repository type:"),
                          StartsWith("[CentralArchive] Package count:"),
                          "info: Checking central archive: 1 package(s)",
                          "error: Could not encode central archive check request."));
}

TEST_F(CentralArchiveCheck, OfARepositoryOrATypeThatIsNotUTF8FailsAtOnce) {
  for (const auto& [repository, type] : {std::pair("https://\xFF.example/", "APT"),
                                         std::pair("https://repo.example/", "\xED\xA0\x80")}) {
    std::optional<Error> failure;
    client_.checkRepositoryURL(repository, type, {}, [&failure](const auto& missing, auto error) {
      EXPECT_THAT(missing, IsEmpty());
      failure = std::move(error);
    });
    ASSERT_TRUE(failure) << "at once";
    EXPECT_EQ(failure->domain, "NSCocoaErrorDomain");
    EXPECT_EQ(failure->code, 3852);
    EXPECT_EQ(failure->description, "Could not encode central archive check request.");
    EXPECT_EQ(log_.reports().back(), "error: Could not encode central archive check request.");
  }
  EXPECT_THAT(session_.requests(), IsEmpty());
}

TEST_F(CentralArchiveCheck, MayOverlapAnotherAndOutliveItsClient) {
  session_.answer("https://archive.example/api/check_repo.php", {200, R"({"ok":true})"});
  session_.hold();
  std::atomic<int> calls = 0;
  {
    const CentralArchiveClient client(kBase, kSecret, session_.factory());
    for (int i = 0; i < 2; ++i) {
      client.checkRepositoryURL(kRepository, "APT", {}, [&calls](auto, const auto& error) {
        EXPECT_EQ(error, std::nullopt);
        ++calls;
      });
    }
    EXPECT_TRUE(session_.waitForRequests(2));
  }
  session_.releaseAll();
  while (calls < 2) std::this_thread::yield();
}

}  // namespace

}  // namespace tolvane
