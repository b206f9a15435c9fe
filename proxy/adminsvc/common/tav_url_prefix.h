// The URL-prefix rules of both programs: where the URL path starts after
// the document root, when a prefix (an alias, a pfx2dir prefix, the
// document root itself) takes a path, which name a prefix adds below a URL
// directory, and which of several prefixes that take a path decides. Where
// the servers differ, the caller names the rule.
//
// Everything is compared byte for byte, letter case included; prefixes and
// paths are taken as written (no "." or ".." folding, no doubled "/"
// collapsed).
#ifndef PROXY_ADMINSVC_COMMON_TAV_URL_PREFIX_H
#define PROXY_ADMINSVC_COMMON_TAV_URL_PREFIX_H

#include <stddef.h>

// What a document root that ends with "/" does to the URL path.
enum class TavRootSlash {
  // The "/" goes with the root: root "/srv/www/" leaves "x" of
  // "/srv/www/x", which no prefix (they begin with "/") takes. Apache. A
  // root that is "/" alone is the file system's root, and its "/" begins
  // every URL path as well: "/icons" is the URL path of "/icons".
  kPartOfRoot,
  // The "/" also starts the URL path: "/x". iPlanet.
  kStartsUrlPath,
};

// The URL path: `listingPath` after as many characters as the document
// root has (they are not compared here; see tav_judge_listing_path), one
// fewer under kStartsUrlPath when the root ends with "/". Never runs past
// the end of `listingPath`.
const char* tav_url_path(const char* documentRoot, const char* listingPath,
                         TavRootSlash rule);

// What a prefix that ends with "/" takes.
enum class TavPrefixSlash {
  // Every path that begins with it: "/icons/" takes "/icons/a". Apache's
  // aliases, and the document root of a listing path.
  kOpensBelow,
  // Only a path that ends there or goes on at another "/": "/cgi/" takes
  // "/cgi/" itself, not "/cgi/x" (nor does "/" take "/x"). The iPlanet
  // server's pfx2dir.
  kNoExtraSlash,
};

// True when `prefix` (its first `length` characters) takes `path`: `path`
// begins with it and ends there or goes on at a "/", or (kOpensBelow) the
// prefix itself ends with "/". So /icons takes /icons and /icons/a, not
// /iconsextra. An empty prefix takes nothing.
bool tav_prefix_takes(const char* path, const char* prefix, size_t length,
                      TavPrefixSlash rule);
inline bool tav_prefix_takes(const char* path, const char* prefix,
                             size_t length) {
  return tav_prefix_takes(path, prefix, length, TavPrefixSlash::kOpensBelow);
}

// The name of the directory that `prefix` (its first `length` characters,
// NUL-terminated after them) adds directly below the URL directory
// `urlPath` (its first `urlLength` characters, the caller's to count once
// for many prefixes): with one final "/" of each left aside, the prefix's
// last "/" stands where the URL directory ends, and the text before it is
// the URL directory's. "/a/b/" adds b below "/a" and "/a/". Returns the
// name, inside `prefix`, and its length; null when the prefix adds nothing
// there, also for an empty name ("/a//" below "/a"), which no listing can
// show.
const char* tav_prefix_child_name(const char* urlPath, size_t urlLength,
                                  const char* prefix, size_t length,
                                  size_t* nameLength);

// Which of the prefixes that take a URL path decides.
enum class TavPrefixMatch {
  // The longest; among equal ones the first offered. Apache's aliases.
  kLongest,
  // The first offered, and later ones need not be looked at. The pfx2dir
  // lines of an iPlanet object file, in file order.
  kFirst,
};

// The choice among prefixes that take a path, offered one at a time in the
// server's order.
class TavPrefixChoice {
 public:
  explicit TavPrefixChoice(TavPrefixMatch rule) : rule_(rule) {}

  // Offers a prefix of `length` characters that takes the path; true when
  // it becomes the choice.
  bool offer(size_t length) {
    if (made_ && (rule_ == TavPrefixMatch::kFirst || length <= length_))
      return false;
    made_ = true;
    length_ = length;
    return true;
  }
  // True once no later prefix can change the choice.
  bool settled() const { return made_ && rule_ == TavPrefixMatch::kFirst; }
  bool made() const { return made_; }

 private:
  TavPrefixMatch rule_;
  bool made_ = false;
  size_t length_ = 0;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_URL_PREFIX_H
