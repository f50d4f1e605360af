#pragma once
// The safe path walk: from "/" one directory at a time, each opened without following a link
// and the next name looked up relative to it. A name is trusted only in a directory that root
// owns and no one else can write to: there links are followed, as the administrator made them.
// In a directory that anyone else can write to, a link is never followed: one on the way to a
// path makes the walk fail, one at the last component is what the walk finds.
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace platform {

// The names in the directory dir/name, without "." and "..", or the errno; a link is not followed.
std::pair<std::vector<std::string>, int> NamesAt(int dir, const std::string& name);

// A name is trusted in a directory that root owns (or the user the program runs as, which for
// the tool is root) and that neither its group nor others may write.
bool Trusted(const struct stat& st);

std::string Join(const std::string& dir, const std::string& name);

// The components of path made absolute, without "" and "."; ".." stays, for the walk to go up
// the directories it really went through.
std::vector<std::string> Components(const std::string& path);
std::string Absolute(const std::string& path);

// What stops a walk: an errno at a path, or a link that is not followed.
struct TFault {
  int Errno = 0;
  std::string Where;
  std::string Link;  // set: the link at this path lies in a directory others can write to
};

// The error for a failed operation op on path.
std::string Failed(std::string_view op, const std::string& path, const TFault& fault);

// One directory on the way, opened only as a place to look names up in.
struct TDir {
  Fd Handle;
  bool Trusted = false;
  std::string Path;
};

// A walk from "/" through directories, following links only where their directory is trusted.
// stack holds the directories gone through, so that ".." leads back the way the walk came.
class TWalk {
 public:
  // make: mode with which missing directories are made on the way; nothing: they are a fault.
  explicit TWalk(std::optional<mode_t> make = std::nullopt) : make_(make) {}

  std::optional<TFault> Start(std::vector<TDir>& stack);
  // Enters each directory of comps in turn, from stack.back().
  std::optional<TFault> Enter(std::vector<TDir>& stack, const std::vector<std::string>& comps);
  // Looks name up in stack.back(); a link there is followed when the directory is trusted and
  // follow is set, until something else is found. Afterwards stack.back() and name are where
  // the walk ended; st holds what is there (lstat), or exists is false.
  std::optional<TFault> Settle(std::vector<TDir>& stack, std::string& name, bool follow, struct stat& st,
                               bool& exists, bool& magic);

 private:
  std::optional<TFault> ReadLink(std::vector<TDir>& stack, const std::string& name, std::vector<std::string>& target);
  std::optional<TFault> EnterOne(std::vector<TDir>& stack, const std::string& c);

  std::optional<mode_t> make_;
  int hops_ = 0;
};

// Where a path leads: the directory that holds its last component, and that component.
struct TPlace {
  std::vector<TDir> Stack;
  std::string Name;
  struct stat St {};
  bool Exists = false;
  bool Magic = false;  // a link of /proc, followed by the system: St is what it names

  int Dir() const { return Stack.back().Handle.get(); }
  bool Trusted() const { return Stack.back().Trusted; }
  // A link that the walk did not follow, its directory not being trusted.
  bool IsUntrustedLink() const { return Exists && !Magic && S_ISLNK(St.st_mode); }
  TFault Refusal() const {
    const std::string link = Join(Stack.back().Path, Name);
    return {0, link, link};
  }
};

// Walks to path; follow: a link at the last component is followed where it is trusted.
std::optional<TFault> Locate(const std::string& path, bool follow, TPlace& place);

// Opens what a walk found for reading: no link is followed, and nothing of someone else's (a pipe)
// can keep the run waiting.
int OpenFound(const TPlace& place);

}  // namespace platform
