// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "base/URL.h"

namespace tolvane {
namespace {

using namespace std::string_view_literals;

URL parsed(std::string_view text) {
  const auto url = URL::parse(text);
  EXPECT_TRUE(url) << text;
  return url.value_or(URL());
}

TEST(URL, ComponentsAreKeptAsTyped) {
  const URL url = parsed("HTTP://user:pw@Repo.Example:8080/a/./b//c%2f;v=1?q=/x#f/y");
  EXPECT_EQ(url.absoluteString(), "HTTP://user:pw@Repo.Example:8080/a/./b//c%2f;v=1?q=/x#f/y");
  EXPECT_EQ(url.scheme(), "HTTP");
  EXPECT_EQ(url.host(), "Repo.Example");
  EXPECT_EQ(url.port(), "8080");
  EXPECT_EQ(url.path(), "/a/./b//c%2f;v=1");
}

TEST(URL, AbsentComponentsAreEmpty) {
  const URL url = parsed("http://repo.example");
  EXPECT_EQ(url.host(), "repo.example");
  EXPECT_EQ(url.port(), "");
  EXPECT_EQ(url.path(), "");
  EXPECT_EQ(parsed("http://repo.example:/x").port(), "");
  EXPECT_EQ(parsed("http://repo.example:/x").path(), "/x");
}

TEST(URL, AQueryOrFragmentEndsThePathAndTheAuthority) {
  EXPECT_EQ(parsed("http://repo.example?a/b").path(), "");
  EXPECT_EQ(parsed("http://repo.example?a/b").host(), "repo.example");
  EXPECT_EQ(parsed("http://repo.example#a/b").path(), "");
  EXPECT_EQ(parsed("http://repo.example/x#a?b").path(), "/x");
  EXPECT_EQ(parsed("http://repo.example/x?b//c").path(), "/x");
}

TEST(URL, RelativeReferencesHaveAPathAlone) {
  for (const auto* text : {"Packages", "./Packages", "/Packages", "../a/b:c", ""}) {
    const URL url = parsed(text);
    EXPECT_EQ(url.path(), text);
    EXPECT_EQ(url.scheme(), "");
    EXPECT_EQ(url.host(), "");
  }
}

TEST(URL, TheOriginIsWhatTheURLsOfOneServerHaveInCommon) {
  const std::string origin = "http://repo.example:80";
  for (const auto* text : {"http://repo.example", "HTTP://Repo.Example:80/x",
                           "http://a:b@repo.example?q", "http://repo.example:/x"}) {
    EXPECT_EQ(parsed(text).origin(), origin) << text;
  }
  EXPECT_EQ(parsed("https://repo.example/").origin(), "https://repo.example:443");
  for (const auto* text : {"https://repo.example:80", "http://repo.example:8080",
                           "http://www.repo.example", "http://repo.example.", "//repo.example"}) {
    EXPECT_NE(parsed(text).origin(), origin) << text;
  }
}

TEST(URL, AReferenceMayBeginWithItsHost) {
  const URL url = parsed("//repo.example/x");
  EXPECT_EQ(url.scheme(), "");
  EXPECT_EQ(url.host(), "repo.example");
  EXPECT_EQ(url.path(), "/x");
}

TEST(URL, AnEmptyHostIsNone) {
  EXPECT_EQ(parsed("http://").host(), "");
  EXPECT_EQ(parsed("http:///x").host(), "");
  EXPECT_EQ(parsed("http:///x").path(), "/x");
  EXPECT_EQ(parsed("http://:80/x").host(), "");
  EXPECT_EQ(parsed("http:/x").host(), "");
  EXPECT_EQ(parsed("mailto:a@repo.example").host(), "");
  EXPECT_EQ(parsed("mailto:a@repo.example").path(), "a@repo.example");
}

TEST(URL, AnIPv6HostIsGivenWithoutItsBrackets) {
  const URL url = parsed("http://[::1]:8080/x");
  EXPECT_EQ(url.host(), "::1");
  EXPECT_EQ(url.port(), "8080");
  EXPECT_EQ(url.path(), "/x");
  EXPECT_FALSE(URL::parse("http://[::1/x"));
  EXPECT_FALSE(URL::parse("http://[nonsense]/x"));
}

TEST(URL, StringsOutsideTheGrammarAreNoURL) {
  for (const auto text :
       {"http://repo.example/a b"sv, " http://repo.example"sv, "http://repo.example "sv,
        "http://repo.example/a|b"sv, "http://repo.example/\u00E4"sv, "http://r\u00E4po.example/"sv,
        "http://repo.example/\xFF"sv, "http://repo.example/a\nb"sv, "http://repo.example/a\0b"sv,
        "http://repo.example/\0"sv, "http://repo.example/a\\b"sv, "http://repo.example/{a}"sv,
        "http://repo.example/[a]"sv, "http://repo.example:x/"sv, ":a"sv}) {
    EXPECT_FALSE(URL::parse(text)) << testing::PrintToString(text);
  }
}

TEST(URL, APercentSignWithoutTwoHexadecimalDigitsIsNoURL) {
  EXPECT_FALSE(URL::parse("http://repo.example/%"));
  EXPECT_FALSE(URL::parse("http://repo.example/%2"));
  EXPECT_FALSE(URL::parse("http://repo.example/%2g"));
  EXPECT_TRUE(URL::parse("http://repo.example/%2F%2f"));
}

TEST(URL, AVeryLongURLIsParsed) {
  const std::string text = "http://repo.example/" + std::string(4 << 20, 'a');
  EXPECT_EQ(parsed(text).absoluteString(), text);
}

TEST(URL, ACopyHasTheSameComponents) {
  URL copy;
  {
    const URL url = parsed("http://a.example/x");  // short enough to stand inside the object
    copy = url;
  }
  EXPECT_EQ(copy.host(), "a.example");
  EXPECT_EQ(copy.path(), "/x");
}

TEST(URL, HTTPAndHTTPSCountInAnyCase) {
  EXPECT_TRUE(parsed("http://repo.example").isHTTP());
  EXPECT_TRUE(parsed("HttpS://repo.example").isHTTP());
  EXPECT_FALSE(parsed("ftp://repo.example").isHTTP());
  EXPECT_FALSE(parsed("httpx://repo.example").isHTTP());
  EXPECT_FALSE(parsed("//repo.example").isHTTP());
}

TEST(URL, ItsLastPathComponentIsDecodedAndOfThePathAlone) {
  EXPECT_EQ(parsed("http://repo.example/p/a%20b.deb?x=y/z#f/g").lastPathComponent(), "a b.deb");
  EXPECT_EQ(parsed("http://repo.example/a+b%C3%A4").lastPathComponent(), "a+b\u00E4");
  EXPECT_EQ(parsed("http://repo.example/p/q//").lastPathComponent(), "q");
  EXPECT_EQ(parsed("http://repo.example//").lastPathComponent(), "");
  EXPECT_EQ(parsed("http://repo.example").lastPathComponent(), "");
}

TEST(URL, ItsDecodedLastPathComponentMayHoldAnything) {
  EXPECT_EQ(parsed("http://repo.example/a%2Fb").lastPathComponent(), "a/b");
  EXPECT_EQ(parsed("http://repo.example/a%00b").lastPathComponent(), "a\0b"sv);
  EXPECT_EQ(parsed("http://repo.example/%2e%2E").lastPathComponent(), "..");
  EXPECT_EQ(parsed("http://repo.example/a%0D%0Ab").lastPathComponent(), "a\r\nb");
}

TEST(URL, EqualURLsHaveTheSameString) {
  EXPECT_EQ(parsed("http://repo.example/a"), parsed("http://repo.example/a"));
  EXPECT_FALSE(parsed("http://repo.example/a") == parsed("http://repo.example/%61"));
}

TEST(URL, TheAbsoluteTextOfNoURLIsEmpty) {
  EXPECT_EQ(absoluteText(parsed("http://repo.example")), "http://repo.example");
  EXPECT_EQ(absoluteText(std::nullopt), "");
}

TEST(URL, ItsBaseTextEndsInOneAddedSlash) {
  EXPECT_EQ(baseText(parsed("http://repo.example")), "http://repo.example/");
  EXPECT_EQ(baseText(parsed("http://repo.example/x/")), "http://repo.example/x/");
  EXPECT_EQ(baseText(parsed("http://repo.example/x//")), "http://repo.example/x//");
  EXPECT_EQ(baseText(std::nullopt), "/");
}

TEST(CandidateURL, ThePathIsAppendedToTheRepository) {
  const URL repository = parsed("http://repo.example/x");
  EXPECT_EQ(absoluteText(urlForCandidatePath("Packages", repository)),
            "http://repo.example/x/Packages");
  EXPECT_EQ(absoluteText(urlForCandidatePath("", repository)), "http://repo.example/x/");
  EXPECT_EQ(absoluteText(urlForCandidatePath("Packages", std::nullopt)), "/Packages");
}

TEST(CandidateURL, EveryLeadingDotSlashIsDropped) {
  const URL repository = parsed("http://repo.example/");
  EXPECT_EQ(absoluteText(urlForCandidatePath("./Packages", repository)),
            "http://repo.example/Packages");
  EXPECT_EQ(absoluteText(urlForCandidatePath("././a/./b", repository)),
            "http://repo.example/a/./b");
  EXPECT_EQ(absoluteText(urlForCandidatePath("../a", repository)), "http://repo.example/../a");
  EXPECT_EQ(absoluteText(urlForCandidatePath("/./a", repository)), "http://repo.example//./a");
}

TEST(CandidateURL, AQueryOfTheRepositoryComesBeforeThePath) {
  EXPECT_EQ(absoluteText(urlForCandidatePath("Packages", parsed("http://repo.example/x?k=v"))),
            "http://repo.example/x?k=v/Packages");
}

TEST(CandidateURL, ThePathIsPercentEncodedWhole) {
  EXPECT_EQ(absoluteText(urlForCandidatePath("a b%20?#;.deb", parsed("http://repo.example"))),
            "http://repo.example/a%20b%2520%3F%23%3B.deb");
}

TEST(CandidateURL, AJoinThatTheGrammarDoesNotAllowIsNoURL) {
  // Without a repository the path's own slash makes a host of it, here one with a bad port.
  EXPECT_FALSE(urlForCandidatePath("/repo.example:x", std::nullopt));
}

TEST(PercentEncoding, PathCharactersAreNotEncoded) {
  constexpr std::string_view kStand =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,=:@/";
  EXPECT_EQ(percentEncodePath(kStand), kStand);
}

TEST(PercentEncoding, EveryOtherByteIsEncodedInUpperCase) {
  EXPECT_EQ(percentEncodePath(" \"#%;<>?[\\]^`{|}\x7F\n"),
            "%20%22%23%25%3B%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D%7F%0A");
  EXPECT_EQ(percentEncodePath("\u00E4\xFF"), "%C3%A4%FF");
  EXPECT_EQ(percentEncodePath("\0"sv), "%00");
}

TEST(URL, APasswordIsShownAsThreeAsterisks) {
  const auto shown = [](std::string_view text) { return displayText(URL::parse(text)); };
  EXPECT_EQ(shown("http://user:secret@repo.example:8080/a?b#c"),
            "http://user:***@repo.example:8080/a?b#c");
  EXPECT_EQ(shown("HTTPS://user:a:b:c@repo.example"), "HTTPS://user:***@repo.example");
  EXPECT_EQ(shown("http://user:@repo.example/"), "http://user:***@repo.example/");
  EXPECT_EQ(shown("http://:secret@[::1]:80/"), "http://:***@[::1]:80/");
  EXPECT_EQ(shown("//user:secret@repo.example/"), "//user:***@repo.example/");
  EXPECT_EQ(describe(URL::parse("http://user:secret@repo.example/")),
            "http://user:***@repo.example/");
}

TEST(URL, AnAddressWithoutAPasswordIsShownAsItIs) {
  for (const std::string text :
       {"http://repo.example/", "http://user@repo.example/", "http://repo.example:80/a:b@c",
        "http://repo.example:/a:b@c", "http://[::1]:80/a:b@c", "http://[::1]/a:b@c",
        "http://repo.example//a:b@c", "http://repo.example?a:b@c", "http://repo.example#a:b@c",
        "http:a:b@c", "a:b@c", "a/b", "http://", ""}) {
    EXPECT_EQ(displayText(URL::parse(text)), text);
  }
  EXPECT_EQ(displayText(std::nullopt), "");
  EXPECT_EQ(describe(std::optional<URL>()), "(null)");
}

TEST(URL, PasswordsInAStringThatIsNoURLAreReplacedToo) {
  EXPECT_EQ(withoutPasswords("http://user:a b@repo.example/x y"),
            "http://user:***@repo.example/x y");
  EXPECT_EQ(withoutPasswords("http://user:p@ss@repo.example/"), "http://user:***@repo.example/");
  EXPECT_EQ(withoutPasswords("http://user:p/a#s?s@repo.example/"), "http://user:***@repo.example/");
  EXPECT_EQ(withoutPasswords("http://proxy.example/?url=http://user:secret@repo.example/"),
            "http://proxy.example/?url=http://user:***@repo.example/");
  EXPECT_EQ(withoutPasswords("http://a:b@c.example/http://d:e@f.example/"),
            "http://a:***@c.example/http://d:***@f.example/");
}

TEST(URL, ThePasswordStaysInTheURLItself) {
  const auto url = URL::parse("http://user:secret@repo.example/");
  EXPECT_EQ(absoluteText(url), "http://user:secret@repo.example/");
  EXPECT_EQ(absoluteText(urlForCandidatePath("Packages", url)),
            "http://user:secret@repo.example/Packages");
}

}  // namespace
}  // namespace tolvane
