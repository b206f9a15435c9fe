// A list of names for a message, "a, b, c and 17 more": the first few in
// full, the rest counted, so that a configuration of thousands of servers
// still gives a message of one readable line, and adding a name past the
// first few costs a count.
#ifndef PROXY_ADMINSVC_COMMON_TAV_NAME_LIST_H
#define PROXY_ADMINSVC_COMMON_TAV_NAME_LIST_H

#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <quorvel/tav_string.h>

class TavNameList {
 public:
  // How many names are shown in full, unless told otherwise.
  static constexpr unsigned kShown = 20;

  // Shows the first `shown` names in full, and stops showing them at the
  // first that would take the text past `characters` characters; the
  // names not shown are counted.
  explicit TavNameList(unsigned shown = kShown, int characters = INT_MAX)
      : shown_(shown), characters_(characters) {}

  // Adds the first `length` characters of `name` (negative: up to its
  // NUL), followed by `note` when given: "https-a (6.x)". A name that
  // cannot be held makes text() null.
  void add(const char* name, int length = -1, const char* note = nullptr) {
    ++count_;
    if (listed_ >= shown_ || full_ || failed_) return;
    if (length < 0) length = static_cast<int>(strlen(name));
    if (length > characters_ - text_.getLen()) {
      full_ = true;
      return;
    }
    failed_ = !(
        (text_.getLen() == 0 || text_.append(", ", 2)) &&
        text_.append(name, length) &&
        (note == nullptr || (text_.append(" (", 2) && text_.append(note, -1) &&
                             text_.append(")", 1))));
    ++listed_;
  }

  // Counts `n` names past the ones shown, without their text.
  void countMore(unsigned n) { count_ += n; }

  unsigned size() const { return count_; }
  // Whether a name added now would only be counted.
  bool onlyCounts() const { return listed_ >= shown_ || full_; }
  // The list as a message shows it: "none" when empty, " and N more" after
  // the names shown. Null when it cannot be held.
  const char* text() {
    if (failed_) return nullptr;
    if (count_ == 0) return "none";
    if (count_ > listed_ && !finished_) {
      char more[48];
      snprintf(more, sizeof more, " and %u more", count_ - listed_);
      if (!text_.append(more, -1)) return nullptr;
      finished_ = true;
    }
    return text_.getData();
  }

 private:
  unsigned shown_;
  int characters_;
  TavLCPString text_;
  unsigned count_ = 0;
  unsigned listed_ = 0;
  bool full_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

#endif  // PROXY_ADMINSVC_COMMON_TAV_NAME_LIST_H
