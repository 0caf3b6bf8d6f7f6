// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// A URI reference of RFC 3986, absolute or relative. Its string is kept as it was parsed: nothing
// is normalised, decoded or encoded.
class URL {
 public:
  // No value for a string that the grammar of RFC 3986 does not allow, such as one with a blank,
  // "|", a character outside ASCII, or a "%" without two hexadecimal digits.
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }

  // The components, still percent-encoded; "" for an absent one.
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

// absoluteString(), "" for no URL.
std::string absoluteText(const std::optional<URL>& url);

// For messages and logs: absoluteString() with "***" in place of the password; "" for no URL.
std::string displayText(const std::optional<URL>& url);

// The same for any string, which need not be a URL: each password in it is replaced, as in
// "http://user:***@host/".
std::string withoutPasswords(std::string_view text);

// The form of a URL in a line of the system log: displayText(), or "(null)" for no URL.
std::string describe(const std::optional<URL>& url);

// absoluteString(), with a "/" appended unless it ends in one; "/" for no URL.
std::string baseText(const std::optional<URL>& url);

// The candidate URL join: `path` without any leading "./", percent-encoded (see below), appended to
// baseText(repositoryURL), and parsed. The path therefore follows a query of the repository URL.
std::optional<URL> urlForCandidatePath(std::string_view path,
                                       const std::optional<URL>& repositoryURL);

// Percent-encodes every byte that is not a pchar of RFC 3986 or "/"; ";" is encoded too.
std::string percentEncodePath(std::string_view path);

}  // namespace tolvane
