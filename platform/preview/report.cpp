#include "platform/preview/report.h"

#include <optional>

#include "utils/catalog.h"
#include "utils/escape.h"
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
    // The scratch texts are in a temporary directory of the run's; one left behind is inert.
    if (!scratch_.empty()) std::ignore = in_.Scratch.RemoveAll(scratch_);
  }

  TResult<std::string> Write() {
    for (const auto& section : in_.Journal.Sections()) {
      out_ += "== " + section.Header + " ==\n";
      const size_t start = out_.size();
      for (const std::string& note : section.Notes) Line(note);
      for (const std::string& path : section.Paths) TRY(Path(path));
      for (const std::string& action : section.Actions) Line(T("would run") + ": " + action);
      if (out_.size() == start) Line(T("no changes"));
    }
    return out_;
  }

 private:
  // Paths and labels come from directories that others may own: shown with their control
  // characters escaped.
  void Line(const std::string& text) { out_ += utils::EscapeControls(text) + "\n"; }

  TResult<TSide> Side(TDisk& disk, const std::string& path) {
    TSide side;
    TRY_VALUE(const TStat st, disk.Stat(path));
    if (st.Type != Kind::File) return side;
    TRY_VALUE(side.Data, disk.Read(path));
    side.Mode = st.Mode;
    return side;
  }

  TResult<> Path(const std::string& path) {
    TRY_VALUE(const TStat before, in_.Before.Stat(path));
    TRY_VALUE(const TStat after, in_.After.Stat(path));
    if (before.Type == Kind::Directory && after.Type == Kind::Directory) return {};
    if (after.Type == Kind::Directory) {
      Line(T("would create directory") + " " + path);
      return {};
    }
    if (before.Type == Kind::Directory) return RemovedTree(path);
    TRY_VALUE(const TSide old, Side(in_.Before, path));
    TRY_VALUE(const TSide now, Side(in_.After, path));
    return File(path, old, now);
  }

  // Every file of a tree that would go, then the tree itself.
  TResult<> RemovedTree(const std::string& dir) {
    TRY_VALUE(const std::vector<std::string> names, in_.Before.List(dir));
    for (const std::string& name : names) {
      const std::string path = dir + "/" + name;
      TRY_VALUE(const TStat st, in_.Before.Stat(path));
      if (st.Type == Kind::Directory) {
        TRY(RemovedTree(path));
        continue;
      }
      TRY_VALUE(const TSide old, Side(in_.Before, path));
      if (!old.Data) {
        Line(T("would remove") + " " + path);
        continue;
      }
      TRY(File(path, old, TSide{}));
    }
    Line(T("would remove directory") + " " + dir);
    return {};
  }

  TResult<> File(const std::string& path, const TSide& old, const TSide& now) {
    if (old.Data == now.Data) return {};
    // diff prints nothing for an empty file against /dev/null, so its coming or going needs a line.
    const bool emptyAlone = !(old.Data && now.Data) && (old.Data ? old.Data->empty() : now.Data->empty());
    // A change that concealing would hide (two secrets shown alike) is a line of its own.
    const bool hidden = old.Data && now.Data && in_.Journal.Concealed(*old.Data) == in_.Journal.Concealed(*now.Data);
    const bool summary = emptyAlone || hidden || (old.Data && ShownWithoutDiff(*old.Data)) ||
                         (now.Data && ShownWithoutDiff(*now.Data));
    if (summary) {
      SummaryLine(path, old, now);
    } else {
      TRY(UnifiedDiff(path, old, now));
    }
    if (now.Data && (now.Mode & 0111) && !(old.Data && (old.Mode & 0111))) {
      Line(path + " " + T("would be executable"));
    }
    return {};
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
  TResult<> UnifiedDiff(const std::string& path, const TSide& old, const TSide& now) {
    if (scratch_.empty()) {
      TRY_VALUE(scratch_, in_.Scratch.MakeTempDir("/tmp/tavi-diff"));
    }
    const std::string oldFile = scratch_ + "/old", newFile = scratch_ + "/new", output = scratch_ + "/diff";
    // A secret never reaches the scratch files, nor the report.
    if (old.Data) TRY(in_.Scratch.Write(oldFile, in_.Journal.Concealed(*old.Data)));
    if (now.Data) TRY(in_.Scratch.Write(newFile, in_.Journal.Concealed(*now.Data)));
    // diff's own output, untrimmed, goes to a file of the scratch directory.
    const TCommand diff{{"diff", "-u", "--label", old.Data ? DiffLabel("a" + path) : "/dev/null", "--label",
                         now.Data ? DiffLabel("b" + path) : "/dev/null", old.Data ? oldFile : "/dev/null",
                         now.Data ? newFile : "/dev/null"},
                        false, output};
    // diff exits with 1 when the files differ, which they do here.
    if (const auto ran = in_.Diff.Query(diff); !ran && ran.error().Why != "exit status 1") {
      return Fail(TError{ErrorKind::Command, "diff", path, ran.error().Text(), {}, 0, true});
    }
    TRY_VALUE(const std::string text, in_.Scratch.Read(output));
    out_ += text;
    return {};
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

TResult<std::string> PreviewReport(const TReportInputs& in) { return TReportWriter(in).Write(); }

}  // namespace platform
