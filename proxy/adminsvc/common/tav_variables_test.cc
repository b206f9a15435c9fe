#include "tav_variables.h"

#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const TavVarSyntax k6 = TavVarSyntax::kIplanet6;
const TavVarSyntax k7 = TavVarSyntax::kIplanet7;
const TavVarSyntax kApache = TavVarSyntax::kApache;

// "text" or "text [problem name]": one string that shows all an expansion
// gave.
std::string expand(const TavVariableScope& scope, TavVarSyntax syntax,
                   const std::string& text) {
  TavLCPString out;
  TavVarFinding finding;
  EXPECT_EQ(0u, scope.expand(syntax, text.data(), text.size(), &out, &finding));
  std::string shown(out.getData(), static_cast<size_t>(out.getLen()));
  if (finding.problem != TavVarProblem::kNone) {
    shown += std::string(" [") + tav_var_problem_text(finding.problem) + " " +
             finding.name.getData() + "]";
  }
  return shown;
}

void define(TavVariableScope* scope, const std::string& name,
            const std::string& value) {
  ASSERT_EQ(
      0u, scope->define(name.data(), name.size(), value.data(), value.size()));
}

struct Case {
  TavVarSyntax syntax;
  const char* text;
  const char* expected;  // as expand() shows it
};

void expectAll(const TavVariableScope& scope, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, expand(scope, c.syntax, c.text));
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

TEST(TavVariables, EachSyntaxReadsItsOwnReferences) {
  TavVariableScope scope;
  define(&scope, "base", "/srv");
  define(&scope, "web_1", "/web");
  define(&scope, "_x", "under");
  define(&scope, "nested", "$base/n");
  define(&scope, "dollars", "a$$b");
  define(&scope, "uri", "/configured");
  define(&scope, "BASE", "${base}");
  expectAll(
      scope,
      {
          // 6.x: "$" and a name that begins with a letter.
          {k6, "$base/cgi", "/srv/cgi"},
          {k6, "$web_1-x", "/web-x"},  // "-" ends a name
          {k6, "$nested", "/srv/n"},   // values are expanded in turn
          {k6, "cost $$5", "cost $5"},
          {k6, "$dollars", "a$b"},
          {k6, "${base}", "${base}"},  // no braces in 6.x
          {k6, "$1 $_x $", "$1 $_x $"},
          {k6, "$uri", "/configured"},
          // 7: braces, names that begin with "_", and the server's own
          // request variables first.
          {k7, "${base}x", "/srvx"},
          {k7, "${ base }", "/srv"},
          {k7, "$_x", "under"},
          {k7, "$nested", "/srv/n"},
          {k7, "cost $$5", "cost $5"},
          {k7, "$dollars", "a$$b"},  // a value is not unescaped again
          {k7, "trailing $", "trailing $"},
          {k7, "$uri/$base", "$uri//srv [resolved per request uri]"},
          {k7, "$(lookup('a', $uri))$base",
           "$(lookup('a', $uri))/srv [resolved per request (lookup('a', "
           "$uri))]"},
          {k7, "$1$&", "$1$& [resolved per request 1]"},
          {k7, "$cookie{'a'}", "$cookie{'a'} [resolved per request cookie]"},
          {k7, "a$/b", "a$/b [not a variable reference /]"},
          {k7, "${base", "${base [not a variable reference base]"},
          {k7, "$((a)", "$((a) [not a variable reference (]"},
          {k7, "$map{'a'", "$map{'a' [not a variable reference map]"},
          // Apache: ${NAME} only, values put in as they are.
          {kApache, "${base}/x", "/srv/x"},
          {kApache, "${BASE}", "${base}"},
          {kApache, "$base ${nested}", "$base $base/n"},
          {kApache, "${missing}/${base}",
           "${missing}//srv [undefined variable missing]"},
          {kApache, "${unclosed", "${unclosed"},
      });
}

TEST(TavVariables, NamesAreLookedForUpTheChain) {
  TavVariableScope server;
  define(&server, "root", "/export");
  define(&server, "docroot", "$root/all");
  TavVariableScope vsClass(&server);
  define(&vsClass, "docroot", "$root/class/$id");
  TavVariableScope virtualServer(&vsClass);
  TavVariableScope predefined(&virtualServer);
  define(&predefined, "id", "shop");

  EXPECT_EQ("/export/class/shop", expand(predefined, k6, "$docroot"));
  // A value found in an outer scope still reads its names from the start
  // of the chain.
  define(&virtualServer, "root", "/vs");
  EXPECT_EQ("/vs/class/shop", expand(predefined, k6, "$docroot"));
  define(&virtualServer, "docroot", "/own");
  EXPECT_EQ("/own", expand(predefined, k6, "$docroot"));
  // Nothing below the predefined scope overrides it.
  define(&virtualServer, "id", "other");
  EXPECT_EQ("shop", expand(predefined, k6, "$id"));

  size_t length = 0;
  EXPECT_STREQ("/own", virtualServer.find("docroot", 7, &length));
  EXPECT_EQ(4u, length);
  EXPECT_EQ(nullptr, server.find("id", 2, &length));

  // A definition replaces the one before it in its scope; ending it shows
  // the parent's again.
  define(&vsClass, "root", "/c1");
  define(&vsClass, "root", "/c2");
  EXPECT_EQ(2, vsClass.size());
  EXPECT_STREQ("/c2", vsClass.find("root", 4, &length));
  EXPECT_TRUE(vsClass.undefine("root", 4));
  EXPECT_FALSE(vsClass.undefine("root", 4));
  EXPECT_EQ(1, vsClass.size());
  EXPECT_STREQ("/export", vsClass.find("root", 4, &length));
  define(&vsClass, "root", "/c3");
  EXPECT_STREQ("/c3", vsClass.find("root", 4, &length));
}

// A chain kept in one scope answers as the chain did, after its scopes
// are gone; an undefined name in the chain stays undefined.
TEST(TavVariables, AChainAbsorbedIntoOneScopeAnswersAsTheChain) {
  TavVariableScope kept;
  define(&kept, "stale", "old");
  {
    TavVariableScope server;
    define(&server, "root", "/export");
    define(&server, "docroot", "$root/all");
    define(&server, "gone", "x");
    EXPECT_TRUE(server.undefine("gone", 4));
    TavVariableScope vsClass(&server);
    define(&vsClass, "docroot", "$root/class/$id");
    TavVariableScope virtualServer(&vsClass);
    define(&virtualServer, "id", "shop");
    define(&virtualServer, "root", "/vs");
    ASSERT_EQ(0u, kept.absorb(virtualServer));
  }
  EXPECT_EQ("/vs/class/shop old", expand(kept, k6, "$docroot $stale"));
  EXPECT_EQ("$gone [undefined variable gone]", expand(kept, k6, "$gone"));
  EXPECT_EQ(4, kept.size());
}

TEST(TavVariables, TheNamesATextRefersToAreToldInOrder) {
  const struct {
    TavVarSyntax syntax;
    const char* text;
    const char* names;  // each followed by ","
  } cases[] = {
      {k6, "$a/$b_1$$c/${d}", "a,b_1,"},
      {k7, "$a/${ b }/$uri/$(x)/$$c/$1/$_e", "a,b,_e,"},
      {kApache, "$a/${b}/${c d}", "b,c d,"},
      {k6, "no references", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string names;
    tav_var_references(
        c.syntax, c.text, strlen(c.text),
        [](void* context, const char* name, size_t length) {
          *static_cast<std::string*>(context) +=
              std::string(name, length) + ",";
        },
        &names);
    EXPECT_EQ(c.names, names);
  }
}

TEST(TavVariables, ProblemsLeaveTheTextAsWritten) {
  TavVariableScope scope;
  define(&scope, "a", "$b");
  define(&scope, "b", "x$a");
  define(&scope, "self", "$self");
  define(&scope, "dangling", "$nowhere");
  define(&scope, "bad", "$(1 + 1)");
  // A chain of 32 values expands (c31 down to c0); 33 is one too many.
  define(&scope, "c0", "end");
  for (int i = 1; i <= 32; ++i)
    define(&scope, "c" + std::to_string(i), "$c" + std::to_string(i - 1));
  define(&scope, "one", "$c31");
  expectAll(
      scope,
      {
          {k6, "/x/$undefined/y",
           "/x/$undefined/y [undefined variable undefined]"},
          {k7, "${undefined}", "${undefined} [undefined variable undefined]"},
          {k6, "/x/$dangling", "/x/$dangling [undefined variable nowhere]"},
          {k6, "$a", "$a [variable refers to itself a]"},
          {k7, "$self", "$self [variable refers to itself self]"},
          // Inside a value, only names: the server refuses an expression.
          {k7, "$bad", "$bad [not a variable reference (1 + 1)]"},
          {k6, "$c32", "$c32 [variables nested too deep c0]"},
          {k6, "$c31", "end"},
          // Apache never expands a value again, so neither loops nor depth.
          {kApache, "${a}", "$b"},
      });
  // A value met again is answered from what its first expansion left: the
  // same answers in any order, and one level more is too deep from there.
  EXPECT_EQ("$c32 [variables nested too deep c32]", expand(scope, k6, "$c32"));
  EXPECT_EQ("end", expand(scope, k6, "$c31"));
  EXPECT_EQ("$one [variables nested too deep c31]", expand(scope, k6, "$one"));
  EXPECT_EQ("$a [variable refers to itself a]", expand(scope, k6, "$a"));
}

TEST(TavVariables, ExpandedTextIsBounded) {
  TavVariableScope scope;
  const std::string big(1 << 20, 'x');
  define(&scope, "big", big);
  define(&scope, "half", std::string(kTavVarMaxExpanded / 2, 'h'));
  define(&scope, "twice", "$half$half");
  define(&scope, "thrice", "$half$half$half");
  // Each level ten times the one below: a billion laughs.
  define(&scope, "l0", "lol");
  for (int i = 1; i <= 9; ++i) {
    std::string value;
    for (int k = 0; k < 10; ++k) value += "$l" + std::to_string(i - 1);
    define(&scope, "l" + std::to_string(i), value);
  }
  // Each level twice the one below, all of it empty: no text to bound,
  // only work.
  define(&scope, "e0", "");
  for (int i = 1; i <= 31; ++i) {
    define(&scope, "e" + std::to_string(i),
           "$e" + std::to_string(i - 1) + "$e" + std::to_string(i - 1));
  }
  EXPECT_EQ("$big [expanded text too long big]", expand(scope, k7, "$big"));
  EXPECT_TRUE(std::string(kTavVarMaxExpanded, 'h') ==
              expand(scope, k6, "$twice"));
  EXPECT_EQ("$thrice [expanded text too long half]",
            expand(scope, k6, "$thrice"));
  // The name is the variable where the bound was found to be passed.
  EXPECT_EQ("a$twice [expanded text too long twice]",
            expand(scope, k6, "a$twice"));
  EXPECT_EQ(0u, expand(scope, k6, "$l9").find("$l9 [expanded text too long l"));
  EXPECT_EQ("<>", expand(scope, k7, "<$e31>"));
  // A text longer than the bound without any reference is refused too.
  const std::string longText(kTavVarMaxExpanded + 1, 't');
  EXPECT_TRUE(longText + " [expanded text too long ]" ==
              expand(scope, kApache, longText));
}

// A megabyte used two hundred thousand times, one text at a time and in
// one text: each use reaches the bound at once, and no more than the bound
// is ever held.
TEST(TavVariables, ALargeValueUsedOftenCostsNoMoreThanTheBound) {
  TavVariableScope scope;
  define(&scope, "big", std::string(1 << 20, 'x'));
  define(&scope, "refs", "$big");
  const auto start = std::chrono::steady_clock::now();
  TavLCPString out;
  TavVarFinding finding;
  for (int i = 0; i < 200000; ++i) {
    const char* text = i % 2 == 0 ? "/a/$big" : "/a/$refs";
    ASSERT_EQ(0u, scope.expand(k6, text, strlen(text), &out, &finding));
    ASSERT_EQ(TavVarProblem::kTooLong, finding.problem);
  }
  std::string uses;
  for (int i = 0; i < 200000; ++i) uses += "$big";
  ASSERT_EQ(0u, scope.expand(k7, uses.data(), uses.size(), &out, &finding));
  EXPECT_EQ(TavVarProblem::kTooLong, finding.problem);
  EXPECT_EQ(uses.size(), static_cast<size_t>(out.getLen()));
  EXPECT_LT(secondsSince(start), 20.0);  // 2.1 GB before the bound
}

// The case that took 97 seconds when every lookup read every definition.
TEST(TavVariables, ManyVariablesAndManyUsesTakeLinearTime) {
  const auto start = std::chrono::steady_clock::now();
  TavVariableScope server;
  for (int i = 0; i < 100000; ++i)
    define(&server, "v" + std::to_string(i), std::to_string(i % 10));
  TavVariableScope vs(&server);
  define(&vs, "v7", "seven");
  EXPECT_EQ(100000, server.size());
  std::string text;
  std::string expected;
  for (int i = 0; i < 32000; ++i) {
    const int n = (i * 7919) % 100000;
    text += "$v" + std::to_string(n) + "/";
    expected += (n == 7 ? std::string("seven") : std::to_string(n % 10)) + "/";
  }
  EXPECT_TRUE(expected == expand(vs, k6, text));
  for (int i = 0; i < 32000; ++i) {
    const std::string one = "$v" + std::to_string(i * 3);
    ASSERT_EQ(std::to_string((i * 3) % 10), expand(server, k7, one));
  }
  EXPECT_LT(secondsSince(start), 20.0);  // 97 s before the hash table
}

}  // namespace

namespace {

// An empty value held in an empty buffer comes as a null pointer: no byte
// function may be handed it (the sanitizers tell).
TEST(TavVariables, AnEmptyValueMayComeAsANullPointer) {
  TavVariableScope scope;
  ASSERT_EQ(0u, scope.define("A", 1, nullptr, 0));
  size_t length = 9;
  EXPECT_STREQ("", scope.find("A", 1, &length));
  EXPECT_EQ(0u, length);
  EXPECT_EQ("x-", expand(scope, kApache, "x${A}-"));
}

}  // namespace
