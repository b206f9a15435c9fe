// The shell expressions of the iPlanet server, as its version 7 writes the
// host names a virtual server answers to ("*.example.org",
// "www[0-9].example.(com|org)"), matched without letter case.
//
//   *        any run of characters, the empty one included
//   ?        any one character
//   [abc]    one of the characters listed; [^abc] one character not listed
//   [a-z]    one character in the range; only in exactly this form (one
//            letter or digit, "-", one letter or digit), else "-" is listed
//            like any character
//   (a|b)    one of the alternatives, each itself an expression; groups nest
//   $        the end of the name: matches nothing but the end
//   \c       the character c itself
//   x~y      names that match x but not y (the last "~" that is not the
//            first character and not escaped splits the expression)
//   ^, |     themselves outside a set or a group
//
// A text without any of "*?[($^~" is no expression: the server compares
// it as it is (a "\" in it is a character like any other). Every name is
// also compared as it is before any expression is tried, so the caller
// tries all exact hosts before the patterns.
//
// Differences from the server, kept on purpose: a group may hold groups
// (the server's matcher takes the first ")" for the end of any group), and
// a set whose closing "]" is escaped is refused as invalid (the server's
// check and its matcher read it differently). Matching simulates all the
// ways through the expression at once: time proportional to the length of
// the name times the length of the expression, whatever they hold, where
// the server's backtracking can take exponential time.
#ifndef PROXY_ADMINSVC_COMMON_TAV_SHELL_PATTERN_H
#define PROXY_ADMINSVC_COMMON_TAV_SHELL_PATTERN_H

#include <stddef.h>

enum class TavShellPatternKind {
  kExact,    // no special character: compared as it is
  kPattern,  // a valid expression
  kInvalid,  // special characters the server refuses to read: compared as
             // it is only
};

// What the first `length` characters of `pattern` are.
TavShellPatternKind tav_shell_pattern_kind(const char* pattern, size_t length);

// How a name answers one of a virtual server's hosts, as the server
// compares them.
enum class TavHostAnswer {
  kNone,
  kExact,    // the same text, letter case aside (every host, expression or
             // not, is compared so first)
  kPattern,  // matched by the host read as a valid expression
};

// How `name` (its first `nameLength` characters) answers `host` (its first
// `length`). A caller that finds an exact answer anywhere among its hosts
// takes it before any pattern answer.
TavHostAnswer tav_host_answers(const char* host, size_t length,
                               const char* name, size_t nameLength);

// True when `name` (its first `nameLength` characters) matches `pattern`
// (its first `length`), ASCII letters compared without case. False for an
// invalid pattern. An exact text matches only itself.
bool tav_shell_pattern_matches(const char* pattern, size_t length,
                               const char* name, size_t nameLength);

#endif  // PROXY_ADMINSVC_COMMON_TAV_SHELL_PATTERN_H
