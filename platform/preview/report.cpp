#include "platform/preview/report.h"

#include <optional>

#include "utils/catalog.h"
#include "utils/escape.h"
#include "utils/quote.h"
#include "utils/text.h"

namespace platform {

namespace {

constexpr size_t kLongLine = 4000;

// A name for a diff header as GNU diff writes one: in C quotes when it holds a blank, a quote, a
// backslash or a control character, so that patch takes the whole name and not only its first
// word, and a name that another user chose never sends a control character to the terminal.
std::string DiffLabel(const std::string& name) {
  const std::string shown = utils::EscapeControls(name);
  if (shown == name && name.find_first_of(" \"\\") == std::string::npos) return name;
  std::string out = "\"";
  for (const char c : name) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return utils::EscapeControls(out) + "\"";
}

struct TSide {
  std::optional<std::string> Data;  // nothing: no file there
  mode_t Mode = 0;
};

class TReportWriter {
 public:
  explicit TReportWriter(const TReportInputs& in) : in_(in) {}
  ~TReportWriter() {
    if (!scratch_.empty()) in_.Scratch.RemoveAll(scratch_);
  }

  std::pair<std::string, Error> Write() {
    for (const auto& section : in_.Journal.Sections()) {
      out_ += "== " + section.Header + " ==\n";
      const size_t start = out_.size();
      for (const std::string& note : section.Notes) Line(note);
      for (const std::string& path : section.Paths) {
        if (Error err = Path(path)) return {"", err};
      }
      for (const std::string& action : section.Actions) Line(T("would run") + ": " + action);
      if (out_.size() == start) Line(T("no changes"));
    }
    return {out_, std::nullopt};
  }

 private:
  // Paths and labels come from directories that others may own: shown with their control
  // characters escaped.
  void Line(const std::string& text) { out_ += utils::EscapeControls(text) + "\n"; }

  std::pair<TSide, Error> Side(TDisk& disk, const std::string& path) {
    TSide side;
    auto [st, err] = disk.Stat(path);
    if (err || st.Type != Kind::File) return {side, err};
    std::string data;
    if (Error readErr = disk.Read(path, data)) return {side, readErr};
    side.Data = std::move(data);
    side.Mode = st.Mode;
    return {side, std::nullopt};
  }

  Error Path(const std::string& path) {
    auto [before, beforeErr] = in_.Before.Stat(path);
    if (beforeErr) return beforeErr;
    auto [after, afterErr] = in_.After.Stat(path);
    if (afterErr) return afterErr;
    if (before.Type == Kind::Directory && after.Type == Kind::Directory) return std::nullopt;
    if (after.Type == Kind::Directory) {
      Line(T("would create directory") + " " + path);
      return std::nullopt;
    }
    if (before.Type == Kind::Directory) return RemovedTree(path);
    auto [old, oldErr] = Side(in_.Before, path);
    if (oldErr) return oldErr;
    auto [now, nowErr] = Side(in_.After, path);
    if (nowErr) return nowErr;
    return File(path, old, now);
  }

  // Every file of a tree that would go, then the tree itself.
  Error RemovedTree(const std::string& dir) {
    auto [names, err] = in_.Before.List(dir);
    if (err) return err;
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      auto [st, statErr] = in_.Before.Stat(path);
      if (statErr) return statErr;
      if (st.Type == Kind::Directory) {
        if (Error treeErr = RemovedTree(path)) return treeErr;
        continue;
      }
      auto [old, oldErr] = Side(in_.Before, path);
      if (oldErr) return oldErr;
      if (!old.Data) {
        Line(T("would remove") + " " + path);
        continue;
      }
      if (Error fileErr = File(path, old, TSide{})) return fileErr;
    }
    Line(T("would remove directory") + " " + dir);
    return std::nullopt;
  }

  Error File(const std::string& path, const TSide& old, const TSide& now) {
    if (old.Data == now.Data) return std::nullopt;
    // diff prints nothing for an empty file against /dev/null, so its coming or going needs a line.
    const bool emptyAlone = !(old.Data && now.Data) && (old.Data ? old.Data->empty() : now.Data->empty());
    const bool summary = emptyAlone || (old.Data && ShownWithoutDiff(*old.Data)) ||
                         (now.Data && ShownWithoutDiff(*now.Data));
    if (summary) {
      SummaryLine(path, old, now);
    } else if (Error err = UnifiedDiff(path, old, now)) {
      return err;
    }
    if (now.Data && (now.Mode & 0111) && !(old.Data && (old.Mode & 0111))) {
      Line(path + " " + T("would be executable"));
    }
    return std::nullopt;
  }

  void SummaryLine(const std::string& path, const TSide& old, const TSide& now) {
    std::string line = path + " ";
    if (old.Data && now.Data) {
      line += T("would change") + " (" + std::to_string(old.Data->size()) + " -> " + std::to_string(now.Data->size()) +
              " " + T("bytes") + ")";
    } else if (now.Data) {
      line += T("would be created") + " (" + std::to_string(now.Data->size()) + " " + T("bytes") + ")";
    } else {
      line += T("would be removed") + " (" + std::to_string(old.Data->size()) + " " + T("bytes") + ")";
    }
    const std::string edits = in_.Journal.EditsOf(path);
    if (!edits.empty()) line += ": " + edits;
    Line(line);
  }

  // diff -u of the two sides, written out to scratch files; labels a/PATH and b/PATH, or
  // /dev/null for a side with no file, as patch -p1 takes them.
  Error UnifiedDiff(const std::string& path, const TSide& old, const TSide& now) {
    if (scratch_.empty()) {
      auto [dir, err] = in_.Scratch.MakeTempDir("/tmp/tavi-diff");
      if (err) return err;
      scratch_ = dir;
    }
    const std::string oldFile = scratch_ + "/old", newFile = scratch_ + "/new", output = scratch_ + "/diff";
    if (old.Data) {
      if (Error err = in_.Scratch.Write(oldFile, *old.Data)) return err;
    }
    if (now.Data) {
      if (Error err = in_.Scratch.Write(newFile, *now.Data)) return err;
    }
    const std::string command = "diff -u --label " + utils::ShellQuote(old.Data ? DiffLabel("a" + path) : "/dev/null") +
                                " --label " + utils::ShellQuote(now.Data ? DiffLabel("b" + path) : "/dev/null") + " " +
                                utils::ShellQuote(old.Data ? oldFile : "/dev/null") + " " +
                                utils::ShellQuote(now.Data ? newFile : "/dev/null") + " >" +
                                utils::ShellQuote(output);
    // diff exits with 1 when the files differ, which they do here.
    auto [ignored, err] = in_.Diff.Query(command);
    if (err && *err != "exit status 1") return "diff " + path + ": " + *err;
    std::string text;
    if (Error readErr = in_.Scratch.Read(output, text)) return readErr;
    out_ += text;
    return std::nullopt;
  }

  const TReportInputs& in_;
  std::string out_;
  std::string scratch_;
};

}  // namespace

bool ShownWithoutDiff(std::string_view data) {
  if (!utils::IsUtf8(data) || utils::HasC1Control(data)) return true;
  // Control characters, escape sequences above all, would reach the administrator's terminal.
  for (char c : data) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7f) return true;
  }
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    if (end - start > kLongLine) return true;
    start = end + 1;
  }
  return false;
}

std::pair<std::string, Error> PreviewReport(const TReportInputs& in) { return TReportWriter(in).Write(); }

}  // namespace platform
