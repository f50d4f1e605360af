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
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fd.h"

namespace platform {

// The names in the directory dir/name, without "." and ".."; a link is not followed. A failure
// carries the system's error number.
TResult<std::vector<std::string>> NamesAt(int dir, const std::string& name);

// A name is trusted in a directory that root owns (or the user the program runs as, which for
// the tool is root) and that neither its group nor others may write.
bool Trusted(const struct stat& st);

std::string Join(const std::string& dir, const std::string& name);

// The components of path made absolute, without "" and "."; ".." stays, for the walk to go up
// the directories it really went through.
std::vector<std::string> Components(const std::string& path);
std::string Absolute(const std::string& path);

// What stops a walk: a system call that failed at a path (its error number in Errno), or a link
// that is not followed (Errno 0, the link's path as Subject).
TError Fault(int err, const std::string& where);
TError LinkRefusal(const std::string& link);
inline bool IsLinkRefusal(const TError& fault) { return fault.Errno == 0; }

// The failure of operation op on path, stopped by fault.
TError Failed(ErrorKind kind, std::string_view op, const std::string& path, const TError& fault);

// One directory on the way, opened only as a place to look names up in.
struct TDir {
  Fd Handle;
  bool Trusted = false;
  std::string Path;
};

// What a walk found at a name: the name where it ended (a followed link's target), what is
// there (lstat), or nothing.
struct TFound {
  std::string Name;
  struct stat St {};
  bool Exists = false;
  bool Magic = false;  // a link of /proc, followed by the system: St is what it names
};

// A walk from "/" through directories, following links only where their directory is trusted.
// It holds the directories gone through, so that ".." leads back the way the walk came.
class TWalk {
 public:
  // make: mode with which missing directories are made on the way; nothing: they are a fault.
  explicit TWalk(std::optional<mode_t> make = std::nullopt) : make_(make) {}

  TResult<> Start();
  // Enters each directory of comps in turn, from the one the walk is in.
  TResult<> Enter(const std::vector<std::string>& comps);
  // Looks name up in the directory the walk is in; a link there is followed when the directory
  // is trusted and follow is set, until something else is found. Afterwards the walk is in the
  // directory that holds what was found.
  TResult<TFound> Settle(std::string name, bool follow);

  // The directories gone through, the one the walk is in last.
  const std::vector<TDir>& Stack() const { return stack_; }
  std::vector<TDir> TakeStack() { return std::move(stack_); }

 private:
  // The components of the link at name; for an absolute target the walk goes back to "/".
  TResult<std::vector<std::string>> ReadLink(const std::string& name);
  TResult<> EnterOne(const std::string& c);

  std::vector<TDir> stack_;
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
  TError Refusal() const { return LinkRefusal(Join(Stack.back().Path, Name)); }
};

// Walks to path; follow: a link at the last component is followed where it is trusted.
TResult<TPlace> Locate(const std::string& path, bool follow);

// Opens what a walk found for reading: no link is followed, and nothing of someone else's (a pipe)
// can keep the run waiting.
int OpenFound(const TPlace& place);

}  // namespace platform
