// The message catalogue: for every code its severity, the kinds of its
// arguments and its text, in a table the compiler reads. The kinds are
// stated here and nowhere else: a reporting call derives its arguments'
// kinds from their C++ types (kz_argument_types) and holds them against
// the code's entry (kz_catalogue_takes) in a static_assert, so a call that
// passes other arguments than its message shows does not build.
#ifndef KZSVC_KZ_MESSAGE_CATALOGUE_H
#define KZSVC_KZ_MESSAGE_CATALOGUE_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

// One catalogue entry. `types` holds one "%s" (a text, passed as a C
// string), "%d" (an int) or "%x" (an unsigned, shown in hex) per argument;
// `text` shows argument N as %N, the arguments in their order, and "%%" as
// a percent sign.
struct KzMessage {
  uint32_t code;
  KzSvcLevel level;
  const char* types;
  const char* text;
};

inline constexpr KzMessage kKzCatalogue[] = {
    // Listing and program codes.
    {TAV_MSG_NOT_FOUND, KZ_LEVEL_ERROR, "",
     "The configuration or the requested entry was not found or cannot be "
     "read, or the listing path lies outside the document root."},
    {TAV_MSG_NO_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted, or a string cannot grow."},
    {TAV_MSG_ENTRY_UNREADABLE, KZ_LEVEL_ERROR, "%s%s%d",
     "The type and permissions of \"%1\" cannot be read: %2 (error %3)."},
    {TAV_MSG_USAGE, KZ_LEVEL_ERROR, "%s",
     "Usage: %1 <listing-path> <server-name> [<log-file>] [-d]"},
    // Passed over by the listing without a message; should one ever be
    // logged it is a detail, not a failure.
    {TAV_MSG_DIR_NOT_FOUND, KZ_LEVEL_NOTICE_VERBOSE, "",
     "The directory does not exist."},
    {TAV_MSG_NOT_A_DIR, KZ_LEVEL_NOTICE_VERBOSE, "",
     "The path is not a directory."},
    {TAV_MSG_PATH_OUTSIDE, KZ_LEVEL_ERROR, "%s%s",
     "The listing path \"%1\" does not lie inside the document root "
     "\"%2\"."},
    {TAV_MSG_PATH_CLIMBS, KZ_LEVEL_ERROR, "%s%s",
     "The listing path \"%1\" is refused: a \"..\" component follows the "
     "document root \"%2\"."},
    {TAV_MSG_PATH_MISSING, KZ_LEVEL_ERROR, "%s%s%s",
     "\"%1\" cannot be listed: %2 (listing path \"%3\")."},
    // The result's text (%3) is a catalogue text of its own, a sentence.
    {TAV_MSG_RUN_FAILED, KZ_LEVEL_ERROR, "%s%x%s",
     "The run with the arguments \"%1\" failed with 0x%2: %3"},
    // Where quorvel.conf and the default log are is not known: the program's
    // own location exists but cannot be read (a missing one is not this).
    {TAV_MSG_INSTALL_UNKNOWN, KZ_LEVEL_ERROR, "%s%s",
     "The install tree cannot be located: \"%1\" cannot be read (%2)."},
    // The count of a kind of warning that a run stopped writing, at its
    // end.
    {TAV_MSG_LEFT_OUT_COUNT, KZ_LEVEL_WARNING, "%d%x%d",
     "... and %1 more records of 0x%2 like those above: a run writes the "
     "first %3 warnings of each kind."},

    // Configuration codes.
    {TAV_MSG_OBJFILE_OPEN, KZ_LEVEL_ERROR, "%s%s%s",
     "The object file of the virtual server \"%1\" cannot be opened: "
     "\"%2\" (%3)."},
    // %3 is "", or a sentence of its own: the files that could not be
    // read, where the server may be.
    {TAV_MSG_NO_VHOST, KZ_LEVEL_ERROR, "%s%s%s%s%s",
     "No server of the configuration \"%1\" with a document root answers "
     "to the name \"%2\".%3 Names it knows: %4. Files read: %5."},
    // The status text (%2) is a catalogue text of its own, a sentence.
    {TAV_MSG_DIR_OPEN, KZ_LEVEL_ERROR, "%s%s%x",
     "The directory \"%1\" cannot be opened. %2 Status: 0x%3."},
    {TAV_MSG_CONFIG_OPEN, KZ_LEVEL_ERROR, "%s%s",
     "The configuration file \"%1\" cannot be opened: %2."},
    {TAV_MSG_NO_STANZA, KZ_LEVEL_ERROR, "%s%s",
     "The stanza [%1] is missing in \"%2\"."},
    {TAV_MSG_NO_KEY, KZ_LEVEL_ERROR, "%s%s%s",
     "The key \"%1\" is missing in the stanza [%2] of \"%3\"."},
    {TAV_MSG_STZ_NO_STATUS, KZ_LEVEL_ERROR, "",
     "A stanza or key is missing in the configuration file, which reports "
     "no status of its own."},
    // %3 as for TAV_MSG_NO_VHOST: the server.xml files not read.
    {TAV_MSG_NO_VSERVER, KZ_LEVEL_ERROR, "%s%s%s%s%s",
     "The virtual server \"%1\" is not defined by any server instance "
     "under \"%2\".%3 Instances read: %4. Virtual servers: %5."},
    // The walk goes on with the next instance.
    {TAV_MSG_XML_MALFORMED, KZ_LEVEL_WARNING, "%s%d%s",
     "The file \"%1\" is not well-formed XML (line %2: %3); its instance is "
     "passed over."},
    {TAV_MSG_VS_UNUSABLE, KZ_LEVEL_ERROR, "%s%s%d%s",
     "The virtual server \"%1\" of \"%2\", line %3, cannot be used: %4."},
    // %2 as for TAV_MSG_NO_VHOST: the server.xml files not read.
    {TAV_MSG_NO_INSTANCE, KZ_LEVEL_ERROR, "%s%s",
     "No server instance was found under \"%1\": no entry there holds a "
     "config/server.xml that can be read.%2"},
    // The parameter keeps its text; the rest of the object file is read.
    {TAV_MSG_OBJ_VARIABLE, KZ_LEVEL_WARNING, "%s%d%s%s%s%s",
     "\"%1\", line %2: %3=\"%4\" is taken as written: %5 \"%6\"."},
    // A file that cannot be read whole may define the name (by name or by
    // a host) and come first: the server that answers here is not sure.
    {TAV_MSG_VS_IN_DOUBT, KZ_LEVEL_ERROR, "%s%s%s%d%s%s",
     "The name \"%1\" is answered by the virtual server \"%2\" of "
     "\"%3\", line %4, but \"%5\" %6 and may define it too: no server is "
     "chosen."},
    // An Include that cannot be followed is skipped; the reading goes on.
    {TAV_MSG_INCLUDE_MISSING, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2: Include \"%3\" names no file; it is skipped."},
    {TAV_MSG_INCLUDE_OPEN, KZ_LEVEL_WARNING, "%s%d%s%s",
     "\"%1\", line %2: \"%3\" cannot be read (%4); it is skipped."},
    {TAV_MSG_INCLUDE_DEPTH, KZ_LEVEL_WARNING, "%s%d%s%d",
     "\"%1\", line %2: \"%3\" is not read: includes are nested more than "
     "%4 levels deep."},
    {TAV_MSG_INCLUDE_LOOP, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2: \"%3\" includes itself; it is not read again."},
    // %4 is quorvel.conf, %5 its install-dir.
    {TAV_MSG_NO_APACHE_CONFIG, KZ_LEVEL_ERROR, "%s%s%s%s%s",
     "No Apache configuration file was found: neither \"%1\" nor \"%2\" "
     "nor \"%3\" exists. In \"%4\", install-dir = \"%5\"."},
    {TAV_MSG_NO_DOCUMENT_ROOT, KZ_LEVEL_ERROR, "%s%s",
     "The server that \"%1\" selects in \"%2\" has no DocumentRoot, and the "
     "main server has none to lend it."},
    // Taken from the working directory, it would name another directory
    // wherever the program is started.
    {TAV_MSG_INSTALL_RELATIVE, KZ_LEVEL_ERROR, "%s%s",
     "The install-dir \"%1\" of \"%2\" is relative: it must be an "
     "absolute path."},
    // Warnings of a configuration's start-up rules; the reading goes on.
    {TAV_MSG_VARIABLE_UNDEFINED, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2: ${%3} is not defined; it stays as written."},
    {TAV_MSG_CONFIG_WARNING, KZ_LEVEL_WARNING, "%s%s", "\"%1\": %2."},

    // The support library's own failures.
    {TAV_MSG_STZ_NO_FILE, KZ_LEVEL_ERROR, "",
     "The stanza file does not exist."},
    {TAV_MSG_STZ_ACCESS, KZ_LEVEL_ERROR, "",
     "Permission to read the stanza file is denied."},
    {TAV_MSG_STZ_OPEN, KZ_LEVEL_ERROR, "", "The stanza file cannot be opened."},
    {TAV_MSG_STZ_READ, KZ_LEVEL_ERROR, "", "The stanza file cannot be read."},
    {TAV_MSG_STZ_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted while the stanza file is read."},
    {TAV_MSG_STZ_STANZA_MISSING, KZ_LEVEL_ERROR, "",
     "The requested stanza is not in the stanza file."},
    {TAV_MSG_STZ_ENTRY_MISSING, KZ_LEVEL_ERROR, "",
     "The requested entry is not in the stanza."},
    {TAV_MSG_DIR_ACCESS, KZ_LEVEL_ERROR, "",
     "Permission to open the directory is denied."},
    {TAV_MSG_DIR_LOOP, KZ_LEVEL_ERROR, "",
     "The directory path has too many levels of symbolic links."},
    {TAV_MSG_DIR_NAME_TOO_LONG, KZ_LEVEL_ERROR, "",
     "The directory path is too long."},
    {TAV_MSG_DIR_FAILED, KZ_LEVEL_ERROR, "", "The directory cannot be opened."},
    {TAV_MSG_DIR_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted while the directory is opened."},
    {TAV_MSG_RESOLVE_FAILED, KZ_LEVEL_WARNING, "",
     "The host name cannot be resolved."},
    {TAV_MSG_RESOLVE_TIMEOUT, KZ_LEVEL_WARNING, "",
     "Resolving the host name timed out."},
    {TAV_MSG_ROUTING_SYNTAX, KZ_LEVEL_ERROR, "",
     "The log routing text is malformed; expected LEVEL:FILE:path, "
     "LEVEL:GOESTO:LEVEL or LEVEL:DISCARD:-."},
    {TAV_MSG_OUTPUT_FAILED, KZ_LEVEL_ERROR, "%s%s",
     "The listing cannot be written to %1: %2."},
    {TAV_MSG_LINE_IGNORED, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2, is ignored: %3."},
};

// The index of `code` in kKzCatalogue, or -1 for a code the catalogue does
// not know. (An index, not a pointer: GCC's undefined-behaviour sanitizer
// makes a pointer's comparison with null no constant expression.)
constexpr int kz_catalogue_index(uint32_t code) {
  const int count =
      static_cast<int>(sizeof kKzCatalogue / sizeof kKzCatalogue[0]);
  for (int i = 0; i < count; ++i) {
    if (kKzCatalogue[i].code == code) return i;
  }
  return -1;
}

// The entry of `code`, or null for a code the catalogue does not know.
inline const KzMessage* kz_catalogue_entry(uint32_t code) {
  const int index = kz_catalogue_index(code);
  return index >= 0 ? &kKzCatalogue[index] : nullptr;
}

// The kind of an argument of C++ type T, as a types text names it: 's' for
// a C string, 'd' for an int, 'x' for an unsigned; 0 for any other type,
// which no message takes (a long or a size_t is converted by the caller,
// who knows whether it fits).
template <class T>
constexpr char kz_argument_kind() {
  if (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) return 's';
  if (std::is_same_v<T, int>) return 'd';
  if (std::is_same_v<T, unsigned>) return 'x';
  return 0;
}

template <size_t N>
struct KzTypesText {
  char text[N];
};

template <class... Args>
constexpr KzTypesText<2 * sizeof...(Args) + 1> kz_make_types_text() {
  const char kinds[] = {kz_argument_kind<Args>()..., '\0'};
  KzTypesText<2 * sizeof...(Args) + 1> out = {};
  for (size_t i = 0; i < sizeof...(Args); ++i) {
    out.text[2 * i] = '%';
    out.text[2 * i + 1] = kinds[i] != 0 ? kinds[i] : '?';
  }
  return out;
}

// The types text of arguments of the C++ types Args ("%s%d"), as
// kz_svc_printf_withfile takes it; an argument of a type no message takes
// shows as "%?".
template <class... Args>
inline constexpr KzTypesText<2 * sizeof...(Args) + 1> kz_argument_types =
    kz_make_types_text<Args...>();

// True when the types texts `a` and `b` (neither null) are the same.
constexpr bool kz_same_types(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// True when a caller's types text names exactly the arguments that the
// entry expects. A null text counts as no arguments.
inline bool kz_types_agree(const KzMessage& message, const char* types) {
  return kz_same_types(message.types, types != nullptr ? types : "");
}

// True when the catalogue knows `code` and its entry takes the arguments
// the types text `types` (not null) names.
constexpr bool kz_catalogue_takes(uint32_t code, const char* types) {
  const int index = kz_catalogue_index(code);
  return index >= 0 && kz_same_types(kKzCatalogue[index].types, types);
}

#endif  // KZSVC_KZ_MESSAGE_CATALOGUE_H
