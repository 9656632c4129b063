// The description reader on its own: the shapes a module may write and the errors it names.

#include "sandbox/desc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Desc, ReadsAndRefuses) {
  struct Case {
    std::string text;
    const char* error;  // empty: read
  };
  // 200,000 characters of balanced brackets, so depth is the only thing wrong with the value.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // The cases sit on either side of a limit where there is one: 4294967295 is the largest 32-bit
  // unsigned value and is read, one more is refused. 1e2 equals 100 but is refused as a latency
  // because of how it is written. A list may stand for an object, its items taken in field order,
  // so three items leave `params` missing.
  const Case cases[] = {
      {R"({"abi":1,"name":"A","kind":"effect","params":[],"other":{"x":1}})", ""},
      {"{\"abi\":1,\"name\":\"A\",\"kind\":\"effect\",\"params\":[]}\n\t \r", ""},
      {R"({"abi":4294967295,"name":"A","kind":"effect","latency":0,"params":[]})", ""},
      {R"({"abi":4294967296,"name":"A","kind":"effect","params":[]})", "invalid value for `abi`"},
      {R"({"abi":-1,"name":"A","kind":"effect","params":[]})", "invalid value for `abi`"},
      {R"({"abi":1,"name":"A","kind":"effect","latency":1e2,"params":[]})", "invalid value for `latency`"},
      {R"({"abi":1,"name":"A","params":[]})", "missing field `kind`"},
      {R"({"abi":1,"name":"A","kind":"effect"})", "missing field `params`"},
      {R"({"abi":1,"name":"A","kind":"effect","params":[{"name":"p","min":0,"max":1}]})",
       "missing field `default`"},
      {R"({"abi":1,"name":"A","kind":"effect","params":[{"name":"p","min":0,"max":1,"default":0,"min":1}]})",
       "duplicate field `min`"},
      {R"({"abi":1,"name":"A","kind":"effect","params":[]} x)", "syntax error"},
      {R"([1,"A","effect"])", "missing field `params`"},
      {R"("text")", "invalid type: string"},
      // Refused before it is read: copying such a value recursed once per level.
      {R"({"abi":1,"name":"A","kind":"effect","params":[],"other":)" + deep + "}",
       "nested deeper than 127 levels"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, or a failure in the nested case would print all its brackets.
    SCOPED_TRACE(c.text.substr(0, 80));
    auto desc = sandbox::parse_desc(c.text);
    if (*c.error == 0) {
      EXPECT_TRUE(desc) << desc.error();
    } else {
      ASSERT_FALSE(desc);
      // The expected text may stand anywhere in the error, so wording around it, such as a
      // position, does not matter.
      EXPECT_NE(desc.error().find(c.error), std::string::npos) << desc.error();
    }
  }
}

}  // namespace
