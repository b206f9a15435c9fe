/*
 * Checks the message catalogue through its public ways out: kz_error_inq_text for an entry's text
 * as stored, kz_fprintf for the text filled with its arguments, and the matching of argument kinds
 * against an entry. Two helpers turn the first two into strings, one watching the buffer's end and
 * one catching the stream in memory. kAllCodes is the list the catalogue is compared with, so a
 * new entry needs its code added there. The fixture resets the library's state around each test
 * and sets the program name with which every stream line begins.
 */
#include "kz_catalogue.h"

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kz_svc_testing.h"

namespace {

// Every code of tav_messages.h.
const uint32_t kAllCodes[] = {
    TAV_MSG_NOT_FOUND,          TAV_MSG_NO_MEMORY,
    TAV_MSG_ENTRY_UNREADABLE,   TAV_MSG_USAGE,
    TAV_MSG_DIR_NOT_FOUND,      TAV_MSG_NOT_A_DIR,
    TAV_MSG_OBJFILE_OPEN,       TAV_MSG_NO_VHOST,
    TAV_MSG_DIR_OPEN,           TAV_MSG_CONFIG_OPEN,
    TAV_MSG_NO_STANZA,          TAV_MSG_NO_KEY,
    TAV_MSG_STZ_NO_STATUS,      TAV_MSG_NO_VSERVER,
    TAV_MSG_XML_MALFORMED,      TAV_MSG_STZ_NO_FILE,
    TAV_MSG_STZ_ACCESS,         TAV_MSG_STZ_OPEN,
    TAV_MSG_STZ_READ,           TAV_MSG_STZ_MEMORY,
    TAV_MSG_STZ_STANZA_MISSING, TAV_MSG_STZ_ENTRY_MISSING,
    TAV_MSG_DIR_ACCESS,         TAV_MSG_DIR_LOOP,
    TAV_MSG_DIR_NAME_TOO_LONG,  TAV_MSG_DIR_FAILED,
    TAV_MSG_DIR_MEMORY,         TAV_MSG_RESOLVE_FAILED,
    TAV_MSG_RESOLVE_TIMEOUT,    TAV_MSG_ROUTING_SYNTAX,
    TAV_MSG_OUTPUT_FAILED,      TAV_MSG_INCLUDE_MISSING,
    TAV_MSG_INCLUDE_OPEN,       TAV_MSG_INCLUDE_DEPTH,
    TAV_MSG_INCLUDE_LOOP,       TAV_MSG_NO_APACHE_CONFIG,
    TAV_MSG_LINE_IGNORED,       TAV_MSG_NO_DOCUMENT_ROOT,
    TAV_MSG_PATH_OUTSIDE,       TAV_MSG_PATH_CLIMBS,
    TAV_MSG_PATH_MISSING,       TAV_MSG_RUN_FAILED,
    TAV_MSG_VS_UNUSABLE,        TAV_MSG_INSTALL_UNKNOWN,
    TAV_MSG_INSTALL_RELATIVE,   TAV_MSG_NO_INSTANCE,
    TAV_MSG_LEFT_OUT_COUNT,
    TAV_MSG_OBJ_VARIABLE,       TAV_MSG_VS_IN_DOUBT,
    TAV_MSG_VARIABLE_UNDEFINED, TAV_MSG_CONFIG_WARNING,
};

// What kz_error_inq_text writes, with the bytes after its 160 watched.
std::string inquire(uint32_t code, bool* overran) {
  // kz_error_inq_text is not told the buffer's size, so the 64 extra bytes give an overrun room to
  // show up here instead of damaging the stack.
  char buffer[KZ_ERROR_TEXT_MAX + 64];
  // The fill also ensures that a NUL found later was written by the call and is not left over from
  // the stack.
  memset(buffer, '#', sizeof buffer);
  char* result = kz_error_inq_text(code, buffer, nullptr);
  *overran = false;
  for (size_t i = KZ_ERROR_TEXT_MAX; i < sizeof buffer; ++i) {
    if (buffer[i] != '#') *overran = true;
  }
  // The call returns the caller's own buffer, so it can be used inside an expression.
  EXPECT_EQ(result, buffer);
  EXPECT_NE(memchr(buffer, '\0', KZ_ERROR_TEXT_MAX), nullptr);
  // strnlen keeps the copy inside the 160 bytes even when the terminator is missing; the string is
  // then 160 long, which the length check in the catalogue test rejects too.
  return std::string(buffer, strnlen(buffer, KZ_ERROR_TEXT_MAX));
}

// What kz_fprintf writes for a code and its arguments.
template <typename... Args>
std::string fprintfText(uint32_t code, Args... args) {
  // Arguments come by value, so a string literal decays to const char*, the type whose kind is %s.
  // Numbers keep the caller's type: 13 is an int (%d), 0x35f02047u an unsigned (%x).
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&data, &size);
  kz_fprintf(stream, code, args...);
  // The stream must be closed before data and size are read: open_memstream brings them up to date
  // only at a flush or close. The memory then belongs to the caller, hence the free below.
  fclose(stream);
  std::string text(data, size);
  free(data);
  return text;
}

// Program name and other library state last as long as the process, so each test starts from a
// reset and leaves one behind.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kz_svc_reset_for_tests();
    // Set after the reset, so that the reset cannot undo it. A whole path is given because the
    // lines expected below begin with its last component only.
    kz_svc_set_program_name("/opt/q/bin/tav_iplanet_ls");
  }
  void TearDown() override { kz_svc_reset_for_tests(); }
};

TEST_F(CatalogueTest, EveryCodeHasATextThatFitsTheSmallestBuffer) {
  int count = 0;
  kz_catalogue_entries(&count);
  // The catalogue's static_assert rules out duplicate codes and each listed code is looked up
  // below, so with no code listed twice, equal counts mean that list and catalogue hold the same
  // codes.
  EXPECT_EQ(count, static_cast<int>(sizeof kAllCodes / sizeof kAllCodes[0]));
  for (uint32_t code : kAllCodes) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    // ASSERT, not EXPECT: the entry is dereferenced a few lines down, so a missing one must end
    // the test here.
    ASSERT_NE(kz_catalogue_entry(code), nullptr);
    bool overran = false;
    std::string text = inquire(code, &overran);
    EXPECT_FALSE(overran);
    // At most 159 characters, which leaves the last of the 160 bytes for the NUL.
    EXPECT_LT(text.size(), static_cast<size_t>(KZ_ERROR_TEXT_MAX));
    // The text comes back unfilled, with %1, %2 and so on still in it, since kz_error_inq_text
    // receives no arguments.
    EXPECT_EQ(text, kz_catalogue_entry(code)->text);
    EXPECT_EQ(text.find("Unknown"), std::string::npos);
  }
}

TEST_F(CatalogueTest, UnknownCodeNamesTheCodeInHex) {
  // 0 means success but has no entry, and 0x35f02003 lies between two codes in use: a near miss
  // must not find a neighbour.
  for (uint32_t code : {0u, 1u, 0x35f02003u, 0xffffffffu}) {
    SCOPED_TRACE(code);
    bool overran = false;
    std::string text = inquire(code, &overran);
    EXPECT_FALSE(overran);
    char hex[16];
    // Padded to eight digits, so code 1 must appear as 0x00000001.
    snprintf(hex, sizeof hex, "0x%08x", code);
    EXPECT_NE(text.find(hex), std::string::npos) << text;
  }
  // A null buffer gives null even for a known code.
  EXPECT_EQ(kz_error_inq_text(TAV_MSG_USAGE, nullptr, nullptr), nullptr);
}

// The kinds a reporting call passes come from its arguments' C++ types;
// a type no message takes never agrees with an entry.
TEST_F(CatalogueTest, ArgumentKindsComeFromTheArgumentTypes) {
  // The kinds are joined in argument order, and no arguments give an empty text, not null.
  EXPECT_STREQ("", kz_argument_types<>.text);
  EXPECT_STREQ("%s%d%x", (kz_argument_types<const char*, int, unsigned>.text));
  EXPECT_STREQ("%s", kz_argument_types<char*>.text);
  EXPECT_STREQ("%x", kz_argument_types<uint32_t>.text);
  // None of these may pass for a near relative, such as bool for int. The size_t case relies on
  // size_t being another type than unsigned int, as on 64-bit Linux.
  for (const char* other :
       {kz_argument_types<long>.text, kz_argument_types<size_t>.text,
        kz_argument_types<bool>.text, kz_argument_types<double>.text,
        kz_argument_types<const unsigned char*>.text}) {
    // The catalogue's build check admits only %s, %d and %x, so "%?" can match no entry.
    EXPECT_STREQ("%?", other);
  }
  // Evaluated while compiling, so a disagreement stops the build. An unknown code takes nothing,
  // not even an empty list.
  static_assert(kz_catalogue_takes(TAV_MSG_DIR_OPEN, "%s%s%x"));
  static_assert(kz_catalogue_takes(TAV_MSG_NOT_FOUND, ""));
  static_assert(!kz_catalogue_takes(0x12345678u, ""));
  const KzMessage& dirOpen = *kz_catalogue_entry(TAV_MSG_DIR_OPEN);
  // One too few, a wrong kind of number, one too many, none at all, a wrong letter case and an
  // unsupported type.
  for (const char* other :
       {"%s%s", "%s%s%d", "%s%s%x%s", "", "%S%s%x", "%s%s%?"}) {
    EXPECT_FALSE(kz_types_agree(dirOpen, other)) << other;
  }
  EXPECT_FALSE(kz_types_agree(dirOpen, nullptr));
  // The library's own failures take no arguments.
  for (uint32_t code = TAV_MSG_STZ_NO_FILE; code < TAV_MSG_OUTPUT_FAILED;
       ++code) {
    EXPECT_STREQ(kz_catalogue_entry(code)->types, "") << std::hex << code;
  }
}

// Each argument is distinct, so a text that swapped or dropped one fails.
TEST_F(CatalogueTest, TextsShowTheirArgumentsInOrder) {
  const char* prefix = "tav_iplanet_ls: ";
  // Each row holds the line as written and the text between prefix and line feed. An optional
  // sentence, such as the third argument of TAV_MSG_NO_VHOST, brings its own leading space, so an
  // empty one leaves no double space. The last row has an unknown code, which appears both in the
  // fallback text and in the closing brackets.
  struct Case {
    std::string got;
    const char* expected;
    // clang-format off
  } cases[] = {
      {fprintfText(TAV_MSG_ENTRY_UNREADABLE, "/srv/a", "Permission denied", 13),
       "The type and permissions of \"/srv/a\" cannot be read: "
       "Permission denied (error 13). [0x35f02005]"},
      {fprintfText(TAV_MSG_DIR_OPEN, "/srv/b", "Denied.", 0x35f02047u),
       "The directory \"/srv/b\" cannot be opened. Denied. Status: "
       "0x35f02047. [0x35e1e0e7]"},
      {fprintfText(TAV_MSG_NO_KEY, "install-dir", "tavconfig", "/e/q.conf"),
       "The key \"install-dir\" is missing in the stanza [tavconfig] of "
       "\"/e/q.conf\". [0x35e1e0eb]"},
      {fprintfText(TAV_MSG_USAGE, "tav_iplanet_ls"),
       "Usage: tav_iplanet_ls <listing-path> <server-name> [<log-file>] [-d] "
       "[0x35f02124]"},
      {fprintfText(TAV_MSG_OBJFILE_OPEN, "shop", "/ws/obj.conf",
                   "not a regular file"),
       "The object file of the virtual server \"shop\" cannot be opened: "
       "\"/ws/obj.conf\" (not a regular file). [0x35e1e0e4]"},
      {fprintfText(TAV_MSG_NO_VHOST, "/a/httpd.conf", "shop", "", "blog, news",
                   "/a/httpd.conf, /a/shop.conf"),
       "No server of the configuration \"/a/httpd.conf\" with a document "
       "root answers to the name \"shop\". Names it knows: blog, news. Files "
       "read: /a/httpd.conf, /a/shop.conf. [0x35e1e0e5]"},
      {fprintfText(TAV_MSG_NO_VHOST, "/a/httpd.conf", "shop",
                   " 1 file could not be read: \"/a/s.conf\" (Permission "
                   "denied).", "blog", "/a/httpd.conf"),
       "No server of the configuration \"/a/httpd.conf\" with a document "
       "root answers to the name \"shop\". 1 file could not be read: "
       "\"/a/s.conf\" (Permission denied). Names it knows: blog. Files "
       "read: /a/httpd.conf. [0x35e1e0e5]"},
      {fprintfText(TAV_MSG_NO_APACHE_CONFIG, "/a/httpd.conf",
                   "/a/apache2.conf", "/a/conf/httpd.conf", "/e/q.conf", "/a"),
       "No Apache configuration file was found: neither \"/a/httpd.conf\" "
       "nor \"/a/apache2.conf\" nor \"/a/conf/httpd.conf\" exists. In "
       "\"/e/q.conf\", install-dir = \"/a\". [0x35e1e0f4]"},
      {fprintfText(TAV_MSG_INSTALL_RELATIVE, "apache2", "/e/q.conf"),
       "The install-dir \"apache2\" of \"/e/q.conf\" is relative: it must "
       "be an absolute path. [0x35e1e0fd]"},
      {fprintfText(TAV_MSG_NO_DOCUMENT_ROOT, "shop", "/a/httpd.conf"),
       "The server that \"shop\" selects in \"/a/httpd.conf\" has no "
       "DocumentRoot, and the main server has none to lend it. [0x35e1e0f5]"},
      {fprintfText(TAV_MSG_PATH_OUTSIDE, "/srv/blog", "/srv/www"),
       "The listing path \"/srv/blog\" does not lie inside the document root "
       "\"/srv/www\". [0x35f02125]"},
      {fprintfText(TAV_MSG_PATH_CLIMBS, "/srv/www/../etc", "/srv/www"),
       "The listing path \"/srv/www/../etc\" is refused: a \"..\" component "
       "follows the document root \"/srv/www\". [0x35f02126]"},
      {fprintfText(TAV_MSG_PATH_MISSING, "/opt/cgi/x", "Not a directory",
                   "/srv/www/cgi-bin/x"),
       "\"/opt/cgi/x\" cannot be listed: Not a directory (listing path "
       "\"/srv/www/cgi-bin/x\"). [0x35f02127]"},
      {fprintfText(TAV_MSG_RUN_FAILED, "/srv/www shop", 0x35f0200cu,
                   "Memory is exhausted."),
       "The run with the arguments \"/srv/www shop\" failed with 0x35f0200c: "
       "Memory is exhausted. [0x35f02128]"},
      {fprintfText(TAV_MSG_INCLUDE_OPEN, "/a/httpd.conf", 12, "/a/x.conf",
                   "not a regular file"),
       "\"/a/httpd.conf\", line 12: \"/a/x.conf\" cannot be read (not a "
       "regular file); it is skipped. [0x35e1e0f1]"},
      {fprintfText(TAV_MSG_CONFIG_OPEN, "/e/q.conf", "Is a directory"),
       "The configuration file \"/e/q.conf\" cannot be opened: Is a "
       "directory. [0x35e1e0e9]"},
      {fprintfText(TAV_MSG_LINE_IGNORED, "/e/httpd.conf", 12, "a NUL byte"),
       "\"/e/httpd.conf\", line 12, is ignored: a NUL byte. [0x35f02050]"},
      {fprintfText(TAV_MSG_NO_STANZA, "tavconfig", "/e/q.conf"),
       "The stanza [tavconfig] is missing in \"/e/q.conf\". [0x35e1e0ea]"},
      {fprintfText(TAV_MSG_NO_VSERVER, "shop", "/opt/ws", "", "a (6.x)",
                   "blog"),
       "The virtual server \"shop\" is not defined by any server instance "
       "under \"/opt/ws\". Instances read: a (6.x). Virtual servers: blog. "
       "[0x35e1e19e]"},
      {fprintfText(TAV_MSG_NO_INSTANCE, "/opt/ws", ""),
       "No server instance was found under \"/opt/ws\": no entry there holds "
       "a config/server.xml that can be read. [0x35e1e1ad]"},
      {fprintfText(TAV_MSG_VS_UNUSABLE, "shop", "/ws/a/config/server.xml", 9,
                   "its class names no object file"),
       "The virtual server \"shop\" of \"/ws/a/config/server.xml\", line 9, "
       "cannot be used: its class names no object file. [0x35e1e1a0]"},
      {fprintfText(TAV_MSG_XML_MALFORMED, "/ws/a/config/server.xml", 7,
                   "mismatched tag"),
       "The file \"/ws/a/config/server.xml\" is not well-formed XML (line 7: "
       "mismatched tag); its instance is passed over. [0x35e1e19f]"},
      {fprintfText(TAV_MSG_OUTPUT_FAILED, "standard output", "No space left"),
       "The listing cannot be written to standard output: No space left. "
       "[0x35f0204f]"},
      {fprintfText(TAV_MSG_STZ_NO_STATUS),
       "A stanza or key is missing in the configuration file, which reports "
       "no status of its own. [0x35e1e0ec]"},
      {fprintfText(0x12345678u), "Unknown message code 0x12345678. [0x12345678]"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // EXPECT lets the loop go on, so one run reports every text that differs.
    EXPECT_EQ(c.got, prefix + std::string(c.expected) + "\n");
  }
}

TEST_F(CatalogueTest, StreamTextsEscapeControlCharactersAndShowNull) {
  // The line feed must come out as a backslash and an "n", which keeps the message on one line.
  // The cast is needed because a bare nullptr would be deduced as std::nullptr_t, not as a text
  // argument.
  EXPECT_EQ(
      fprintfText(TAV_MSG_NO_STANZA, "a\nb", static_cast<const char*>(nullptr)),
      "tav_iplanet_ls: The stanza [a\\nb] is missing in \"(null)\". "
      "[0x35e1e0ea]\n");
}

}  // namespace
