/*
 * Checks that the parameter map behaves like an ordered map keyed by text: iteration order, insert
 * against assign, lookup, equality and erasing. The tests build small maps, change them step by
 * step and compare the whole result, so a stray entry fails as surely as a wrong value. The last
 * test counts allocations while names already present are read and written.
 */
#include "engine/model/param_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"
#include "tests/support/alloc_counter.h"

namespace {

using dsp::ParamMap;

std::vector<std::string> names(const ParamMap& m) {
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

TEST(ParamMap, IteratesInByteOrderOfNamesWhateverTheInsertionOrder) {
  ParamMap m;
  // The two bytes c3 a9 come last only if bytes compare as unsigned. "a10" precedes "a2" because
  // '1' is below '2'; digits are not read as numbers.
  for (const char* name : {"b", "\xc3\xa9", "B", "a10", "a", "a2", "", "_"})
    m.insert_or_assign(std::string(name), 1);
  EXPECT_EQ(names(m), (std::vector<std::string>{"", "B", "_", "a", "a10", "a2", "b", "\xc3\xa9"}));
  EXPECT_EQ(m.size(), 8u);
}

TEST(ParamMap, InsertKeepsAndAssignWritesLikeAnOrderedMap) {
  // A name given twice in a list keeps its first value.
  ParamMap m{{"x", 1}, {"y", 2}, {"x", 3}};
  EXPECT_EQ(m, (ParamMap{{"x", 1}, {"y", 2}}));

  EXPECT_FALSE(m.insert({"x", 9}).second);
  EXPECT_FALSE(m.emplace("y", 9).second);
  EXPECT_FALSE(m.try_emplace(std::string_view("x"), 9).second);
  EXPECT_EQ(m, (ParamMap{{"x", 1}, {"y", 2}}));

  EXPECT_FALSE(m.insert_or_assign(std::string("x"), 5).second);
  EXPECT_TRUE(m.insert_or_assign(std::string_view("w"), 4).second);
  m["z"] = 6;
  m[std::string("y")] += 1;
  EXPECT_EQ(m["new"], 0.0);
  EXPECT_EQ(m, (ParamMap{{"new", 0}, {"w", 4}, {"x", 5}, {"y", 3}, {"z", 6}}));

  EXPECT_EQ(m.erase("new"), 1u);
  EXPECT_EQ(m.erase("absent"), 0u);
  // Erasing through an iterator gives the entry that follows in name order, here y after x.
  auto after = m.erase(m.find("x"));
  ASSERT_NE(after, m.end());
  EXPECT_EQ(after->first, "y");
  EXPECT_EQ(m, (ParamMap{{"w", 4}, {"y", 3}, {"z", 6}}));
}

TEST(ParamMap, LooksUpByAnyText) {
  const ParamMap m{{"gain", 2}, {"mix", 0.5}};
  const std::string key = "mix";
  EXPECT_EQ(m.find(std::string_view("gain"))->second, 2);
  EXPECT_EQ(m.find(key)->second, 0.5);
  EXPECT_EQ(m.find("gai"), m.end());
  EXPECT_EQ(m.find("mixx"), m.end());
  EXPECT_TRUE(m.contains("gain"));
  EXPECT_EQ(m.count("none"), 0u);
  EXPECT_EQ(m.at("mix"), 0.5);
  EXPECT_THROW((void)m.at("none"), std::out_of_range);
  EXPECT_EQ(ParamMap{}.find("a"), ParamMap{}.end());
}

TEST(ParamMap, EqualityIsByNameAndNumericValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ((ParamMap{{"a", 0.0}}), (ParamMap{{"a", -0.0}}));
  // NaN differs from itself, so a map holding one is unequal even to an identical map.
  EXPECT_NE((ParamMap{{"a", nan}}), (ParamMap{{"a", nan}}));
  EXPECT_NE((ParamMap{{"a", 1}}), (ParamMap{{"b", 1}}));
  EXPECT_NE((ParamMap{{"a", 1}}), (ParamMap{{"a", 1}, {"b", 1}}));
}

TEST(ParamMap, ReadingAndWritingPresentNamesAllocatesNothing) {
  ParamMap m;
  for (int i = 0; i < 300; ++i) m.insert_or_assign("band" + std::to_string(i) + "_frequency_hz", i);
  const ParamMap& view = m;
  test::AllocScope scope;
  double sum = 0;
  for (int i = 0; i < 300; i += 7) {
    // Both names exceed the 15 characters libstdc++ keeps inside a string, so building a temporary
    // key would show in the count there.
    const std::string_view name = i % 2 ? "band7_frequency_hz" : "band299_frequency_hz";
    sum += dsp::param_or(view, name, 0.0) + view.find(name)->second;
    m.find(name)->second = sum;
    m.insert_or_assign(name, sum);
  }
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_GT(sum, 0);
}

}  // namespace
