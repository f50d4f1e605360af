#pragma once
// How much of an answer -status keeps, whatever the answer: counts are exact, but the lists of
// the report (down targets, firing alerts, jobs, failing rules) stop at a length, texts at a
// size and label sets at a count, so that a hostile service cannot blow the report up (each
// item of a list costs about a kilobyte in the report). A list holds what one server carries,
// 10,000 hosts, and room for its other jobs.
#include <cstddef>

namespace status {

// Items of one list of the JSON form.
inline constexpr size_t kListedAtMost = 12000;
// Entries (fields and labels) of one list in all: about ten per item.
inline constexpr size_t kEntriesAtMost = 10 * kListedAtMost;
// Bytes of one text (an error, a label's value).
inline constexpr size_t kTextAtMost = 1024;
// Labels of one alert.
inline constexpr size_t kLabelsAtMost = 64;

// What one list keeps: items while both bounds hold, the rest counted.
class TKept {
 public:
  // Whether one more item of entries entries is kept; else it is counted as omitted.
  bool Take(size_t entries) {
    if (items_ < kListedAtMost && entries_ + entries <= kEntriesAtMost) {
      ++items_;
      entries_ += entries;
      return true;
    }
    ++omitted_;
    return false;
  }
  size_t Omitted() const { return omitted_; }

 private:
  size_t items_ = 0, entries_ = 0, omitted_ = 0;
};

}  // namespace status
