#pragma once
// libgettextpo, loaded the first time a catalogue is read from a .po file. Only a catalogue kept
// as .po (an administrator's own translation) needs it; linked, it and libunistring cost every
// run a third of a millisecond at start.
#include <gettext-po.h>

#include <string>

namespace utils {

// libgettextpo's functions in use, or, where the library cannot be loaded, none (every one
// null) and Missing saying why.
struct TGettextPoLibrary {
  decltype(&po_file_read_v3) FileRead;  // po_file_read, as the header spells the current one
  decltype(&po_file_free) FileFree;
  decltype(&po_message_iterator) MessageIterator;
  decltype(&po_message_iterator_free) MessageIteratorFree;
  decltype(&po_next_message) NextMessage;
  decltype(&po_message_msgctxt) MessageMsgctxt;
  decltype(&po_message_msgid) MessageMsgid;
  decltype(&po_message_msgid_plural) MessageMsgidPlural;
  decltype(&po_message_msgstr) MessageMsgstr;
  decltype(&po_message_msgstr_plural) MessageMsgstrPlural;
  decltype(&po_message_is_obsolete) MessageIsObsolete;
  decltype(&po_message_is_fuzzy) MessageIsFuzzy;

  // Empty once loaded; otherwise the reason, naming the library and the package that has it.
  std::string Missing;
};

// The table of the library file soname (looked up as the dynamic linker looks up any library);
// it stays loaded for the life of the process.
TGettextPoLibrary LoadGettextPo(const char* soname);

// The process's table of Debian's libgettextpo.so.0, loaded on first use.
const TGettextPoLibrary& GettextPo();

}  // namespace utils
