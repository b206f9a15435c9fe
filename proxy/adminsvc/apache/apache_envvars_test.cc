/*
 * Feeds shell lines to the environment and compares what it holds afterwards with what a shell
 * would have set. The table test goes through two helpers: take runs a list of lines through one
 * environment and marks which were taken, and dump writes the variables out as a single string.
 * The other tests call takeLine or the file reader directly, to check the size bounds, the
 * reported line number and a file laid out as Debian's is.
 */
#include "apache_envvars.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "test_files.h"

namespace {

// "NAME=value" of every variable set, in the order first set, ";"-joined.
std::string dump(const TavEnvironment& environment) {
  std::string out;
  const TavVariableScope& scope = environment.scope();
  for (size_t i = 0; i < scope.definedCount(); ++i) {
    size_t nameLength = 0, valueLength = 0;
    const char* name = scope.definedName(i, &nameLength);
    // An index can come back without a name; it is left out, so variables taken out by unset do
    // not show in the result.
    if (name == nullptr) continue;
    const char* value = scope.definedValue(i, &valueLength);
    out += (out.empty() ? "" : ";") + std::string(name, nameLength) + "=" +
           std::string(value, valueLength);
  }
  return out;
}

// The environment the lines make, each line's "taken" as "+" or "-".
std::string take(const std::vector<std::string>& lines) {
  // One environment serves all the lines of a case, so later lines can use or remove what earlier
  // ones set.
  TavEnvironment environment;
  std::string marks;
  for (const std::string& line : lines) {
    bool taken = false;
    EXPECT_EQ(0u, environment.takeLine(line.data(), line.size(), &taken))
        << line;
    marks += taken ? "+" : "-";
  }
  // The blank is written even when nothing is set, which is why the expected text of the skipped
  // lines ends in one.
  return marks + " " + dump(environment);
}

TEST(Envvars, PlainAssignmentsAsTheShellMakesThem) {
  // Each expected text has one mark per line, then the variables. "A=1 B=$A C=${B}2" is one line,
  // hence one "+", and C is 12 because B already counts within the line. In "D=a#b "# c" #
  // comment" the quoted word is no assignment, so D is not set either and the mark is "-".
  struct Case {
    std::vector<std::string> lines;
    const char* expected;
  } cases[] = {
      {{"export APACHE_RUN_USER=www-data", "APACHE_LOCK_DIR=/var/lock/x"},
       "++ APACHE_RUN_USER=www-data;APACHE_LOCK_DIR=/var/lock/x"},
      // Values built from what was set before, or from nothing.
      {{"SUFFIX=-two", "export PID=/run/apache2$SUFFIX/a.pid",
        "B=${SUFFIX}x$NOPE.y"},
       "+++ SUFFIX=-two;PID=/run/apache2-two/a.pid;B=-twox.y"},
      {{"A=1 B=$A C=${B}2"}, "+ A=1;B=1;C=12"},
      {{"export A B=2", "export C"}, "+- B=2"},
      // Quoting.
      {{"A=\"a b\"", "B='$A \\'", "C=\"$A\\$A\\\\\\\"\"", "D=a\\ b\\$A"},
       "++++ A=a b;B=$A \\;C=a b$A\\\";D=a b$A"},
      {{"A=\"x\"'y'z", "B=\"a\\nb\"", "C=$", "D=a#b \"# c\" # comment",
        "E=\"$\""},
       "+++-+ A=xyz;B=a\\nb;C=$;E=$"},
      {{"A=a #comment", "B= # empty", "C="}, "+++ A=a;B=;C="},
      {{"A=b\r"}, "+ A=b"},
      {{"A=1", "A=22", "A=3", "B=$A"}, "++++ A=3;B=3"},
      {{"A=", "A="}, "++ A="},  // nothing held yet, an empty value in place
      {{"A=1", "B=2", "unset A B", "C=${A}x"}, "++++ C=x"},
      {{"A=1", "unset A -v", "unset", "unset 1A"}, "+--- A=1"},
      // Anything else: the whole line is skipped.
      {{"\tSUFFIX=-x",
        "  A=1",
        "A=$(hostname)",
        "B=`date`",
        "C=${A:-d}",
        "D=$1",
        "E=$?",
        "F=~/x",
        "G=a:~/x",
        "H=b c",
        "I=b; J=c",
        "if [ -n \"$A\" ] ; then",
        ". /etc/default/locale",
        "K='unclosed",
        "L=\"unclosed",
        "M=x\\",
        "N=${#A}",
        "O=${A[1]}",
        "P=a|b",
        "Q=a>b",
        "R=\"`x`\"",
        "S=\"$(x)\"",
        "readonly T=1",
        "1U=x",
        "V =1",
        "export -n W=1",
        "#X=1",
        ""},
       "---------------------------- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    EXPECT_EQ(c.expected, take(c.lines));
  }
}

TEST(Envvars, LongValuesAndLargeEnvironmentsAreRefused) {
  TavEnvironment environment;
  bool taken = false;
  const std::string big(TavEnvironment::kMaxValue, 'v');
  std::string line = "A=" + big;
  ASSERT_EQ(0u, environment.takeLine(line.data(), line.size(), &taken));
  // A holds exactly 65536 bytes, which is still allowed; the "x" before it makes 65537.
  line = "B=x$A";  // one byte past the bound
  EXPECT_EQ(TAV_MSG_LINE_IGNORED,
            environment.takeLine(line.data(), line.size(), &taken));
  // Taken is true although nothing was set: the line was a plain assignment, just too long, unlike
  // a skipped command.
  EXPECT_TRUE(taken);
  EXPECT_NE(nullptr, environment.problem());
  EXPECT_EQ(nullptr, environment.find("B", 1));
  // The first $A fills the buffer to the bound, the second trips it, and the last two are dropped
  // without being copied.
  line = "C=$A$A$A$A";  // far past it: not held whole on the way
  EXPECT_EQ(TAV_MSG_LINE_IGNORED,
            environment.takeLine(line.data(), line.size(), &taken));

  // Values that keep growing and shrinking stay within the bound of the
  // whole; new names past it are refused.
  for (int i = 0; i < 200; ++i) {
    // If replaced values were not taken off the total, these 200 rounds would add up to about 6 MB
    // and pass the 1 MiB bound long before the end.
    line = "G=" + std::string(i % 2 == 0 ? 1000 : 60000, 'g');
    ASSERT_EQ(0u, environment.takeLine(line.data(), line.size(), &taken)) << i;
  }
  size_t length = 0;
  ASSERT_NE(nullptr, environment.find("G", 1, &length));
  // The last round, 199, is odd, so the long form is the one left.
  EXPECT_EQ(60000u, length);
  uint32_t rc = 0;
  int names = 0;
  while (rc == 0 && names < 100) {
    // A and G already take 65537 + 60001 bytes, names included. N0 to N13 bring the total to
    // 1043074, still under 1048576; N14 would pass it, so the loop ends with names at 15.
    line = "N" + std::to_string(names++) + "=$A";
    rc = environment.takeLine(line.data(), line.size(), &taken);
  }
  EXPECT_EQ(TAV_MSG_LINE_IGNORED, rc);
  EXPECT_LT(names, 20);  // 1 MiB holds fifteen values of 64 KiB
  // The refusal of a new name leaves the variables already held untouched.
  EXPECT_NE(nullptr, environment.find("A", 1));
}

TEST(Envvars, ReadsAFileAsApache2ctlDoes) {
  TempTree tree;
  // Laid out as Debian's file is: comments, an `if` around the suffix of a
  // second instance, exports that use it, unset, commented-out lines.
  const std::string path = tree.file(
      "envvars",
      "# envvars - default environment variables for apache2ctl\n"
      "\n"
      "unset HOME\n"
      "if [ \"${APACHE_CONFDIR##/etc/apache2-}\" != \"${APACHE_CONFDIR}\" ] ; "
      "then\n"
      "\tSUFFIX=\"-${APACHE_CONFDIR##/etc/apache2-}\"\n"
      "else\n"
      "\tSUFFIX=\n"
      "fi\n"
      "export APACHE_RUN_USER=www-data\n"
      "export APACHE_PID_FILE=/var/run/apache2$SUFFIX/apache2.pid\n"
      "export APACHE_LOG_DIR=/var/log/apache2$SUFFIX\n"
      "export LANG=C\n"
      "#export APACHE_LYNX='www-browser -dump'\n"
      "export LANG\n"
      "export WEBROOT=\"/srv/web sites\"\n"
      "export BIG=" +
          std::string(TavEnvironment::kMaxValue + 1, 'b') +
          "\n"
          "export SHOP=${WEBROOT}/shop\n");
  TavEnvironment environment;
  std::vector<long> ignored;
  TavLineReader lines;
  ASSERT_TRUE(lines.open(path.c_str()));
  // The lambda captures nothing, so that it converts to the plain function pointer the reader
  // takes; the vector reaches it through the context argument.
  ASSERT_EQ(0u, tav_read_envvars(
                    &lines, &environment,
                    [](void* context, long line, const char*) {
                      static_cast<std::vector<long>*>(context)->push_back(line);
                    },
                    &ignored));
  // Both SUFFIX lines are indented and not taken, so $SUFFIX stands for nothing in the two paths.
  // The later "export LANG" leaves C in place, and the blank in WEBROOT survives its unquoted use
  // in SHOP.
  EXPECT_EQ(
      "APACHE_RUN_USER=www-data;APACHE_PID_FILE=/var/run/apache2/apache2.pid;"
      "APACHE_LOG_DIR=/var/log/apache2;LANG=C;WEBROOT=/srv/web sites;"
      "SHOP=/srv/web sites/shop",
      dump(environment));
  EXPECT_EQ(std::vector<long>{16}, ignored);
}

}  // namespace
