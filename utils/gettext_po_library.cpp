#include "utils/gettext_po_library.h"

#include "utils/shared_library.h"

namespace utils {

TGettextPoLibrary LoadGettextPo(const char* soname) {
  TGettextPoLibrary lib;
  const std::string why = LoadFunctions(soname, [&](auto bind) {
    bind(lib.FileRead, "po_file_read_v3");
    bind(lib.FileFree, "po_file_free");
    bind(lib.MessageIterator, "po_message_iterator");
    bind(lib.MessageIteratorFree, "po_message_iterator_free");
    bind(lib.NextMessage, "po_next_message");
    bind(lib.MessageMsgctxt, "po_message_msgctxt");
    bind(lib.MessageMsgid, "po_message_msgid");
    bind(lib.MessageMsgidPlural, "po_message_msgid_plural");
    bind(lib.MessageMsgstr, "po_message_msgstr");
    bind(lib.MessageMsgstrPlural, "po_message_msgstr_plural");
    bind(lib.MessageIsObsolete, "po_message_is_obsolete");
    bind(lib.MessageIsFuzzy, "po_message_is_fuzzy");
  });
  if (!why.empty()) lib.Missing = "libgettextpo could not be loaded: " + why + " (the package libgettextpo0 has it)";
  return lib;
}

const TGettextPoLibrary& GettextPo() {
  static const TGettextPoLibrary lib = LoadGettextPo("libgettextpo.so.0");
  return lib;
}

}  // namespace utils
