// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// A URI reference of RFC 3986, absolute or relative. The text is kept as typed: nothing is
// normalised, decoded or encoded.
class URL {
 public:
  // No value for a text that the grammar of RFC 3986 does not allow: a blank, "|", a character
  // outside ASCII, a "%" without two hexadecimal digits.
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }

  // The parts as they stand in the text, "" where there is none.
  std::string_view scheme() const { return part(scheme_); }
  std::string_view host() const { return part(host_); }  // an IPv6 address without its brackets
  std::string_view port() const { return part(port_); }
  std::string_view path() const { return part(path_); }

  // http or https, in any case of letters.
  bool isHTTP() const;
  bool isTLS() const;  // https

  // Scheme, host and port in lower case, the scheme's usual port where none is named: equal for two
  // URLs of http or https exactly when they lead to one server.
  std::string origin() const;

  // The last component of the path, percent-decoded, trailing "/" ignored; "" for a path of
  // nothing but "/". The decoded bytes may hold "/" or NUL.
  std::string lastPathComponent() const;

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
  };

  std::string_view part(Range range) const {
    return std::string_view(text_).substr(range.begin, range.length);
  }

  std::string text_;
  Range scheme_, host_, port_, path_;
};

// The URL's text, "" where there is no URL.
std::string absoluteText(const std::optional<URL>& url);

// For texts that people see, and for logs: the URL's text with "***" in place of a password; ""
// where there is no URL.
std::string displayText(const std::optional<URL>& url);

// The same of any text, which need be no URL: "***" stands for each password in it, as in
// "http://user:***@host/".
std::string withoutPasswords(std::string_view text);

// As a URL stands in a system-log line: its displayText(), or "(null)" where there is none.
std::string describe(const std::optional<URL>& url);

// The URL's text with one "/" appended unless it ends in one; "/" where there is no URL.
std::string baseText(const std::optional<URL>& url);

// The candidate URL join: `path` without any leading "./", percent-encoded (see below), appended to
// baseText(repositoryURL), and parsed. A query in the repository URL therefore stands before
// the path.
std::optional<URL> urlForCandidatePath(std::string_view path,
                                       const std::optional<URL>& repositoryURL);

// Percent-encodes every byte that is not a pchar of RFC 3986 or "/"; ";" is encoded too.
std::string percentEncodePath(std::string_view path);

}  // namespace tolvane
