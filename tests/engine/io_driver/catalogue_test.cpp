/*
 * Checks what the catalogue of audio drivers and devices answers: driver lookup by id, the JSON
 * records of drivers and devices, the buffer sizes on offer, and the input and output lists.
 * Device tests describe a made-up device in a NullDeviceSpec, add it to NullHardware and read it
 * back through a host opened with the id "null", so they need no sound card. The driver tests also
 * walk whatever drivers the machine has, so they assert only what must hold anywhere. NullHardware
 * is one instance for the whole process, which is why the fixture resets it around the tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/io_driver/driver.h"
#include "engine/io_driver/null_host.h"

namespace {

using io_driver::BufferRange;
using io_driver::NullDeviceSpec;
using io_driver::NullHardware;
using io_driver::SampleFormat;
using nlohmann::json;

class Catalogue : public ::testing::Test {
 protected:
  // Resetting on both sides means a test starts from the default devices even if something else
  // changed them, and leaves none of its own devices behind.
  void SetUp() override { NullHardware::instance().reset(); }
  void TearDown() override { NullHardware::instance().reset(); }

  // Looks the device up by name in a freshly opened null host and returns its record for one
  // direction. The result is a null JSON value both when no device has the name and when the
  // device gives no record for that direction.
  static json record(const std::string& name, bool input) {
    auto host = io_driver::open_host("null");
    EXPECT_TRUE(host.ok());
    auto devices = (*host)->devices();
    for (const auto& d : *devices)
      if (*d->name() == name) return io_driver::device_json(*d, input).value_or(json());
    return json();
  }
};

TEST_F(Catalogue, NullDriverIsAlwaysListedLastAndEveryDriverLists) {
  const auto drivers = io_driver::drivers();
  ASSERT_FALSE(drivers.empty());
  EXPECT_EQ(drivers.back().id, "null");
  for (const auto& d : drivers) {
    // Whatever this machine has, every listed driver opens and lists without failing.
    auto host = io_driver::open_host(d.id);
    ASSERT_TRUE(host.ok()) << d.id << ": " << host.error();
    auto [inputs, outputs] = io_driver::list(**host, d.id, "");
    EXPECT_TRUE(inputs.is_array());
    EXPECT_TRUE(outputs.is_array());
    // A default device, when there is one, is one the catalogue lists.
    if (auto out = (*host)->default_output()) {
      auto name = out->name();
      ASSERT_TRUE(name.ok());
      bool listed = false;
      // The default output must match a listed record by its name, since that is what the two have
      // in common here.
      for (const auto& r : outputs) listed = listed || r["name"] == *name;
      EXPECT_TRUE(listed) << d.id << ": " << *name;
    }
    // The default input is held to less than the output: its name must be readable, but it is not
    // looked up in the inputs.
    if (auto in = (*host)->default_input()) {
      EXPECT_TRUE(in->name().ok()) << d.id;
    }
  }
}

TEST_F(Catalogue, DefaultDriverHasAnOutputDevice) {
  // The null device is there unless a test took it away; then nothing on this machine may
  // have an output, but the answer is still a driver of the catalogue.
  auto host = io_driver::open_host(io_driver::default_driver_id());
  ASSERT_TRUE(host.ok());
  EXPECT_TRUE((*host)->default_output());
  // With its device gone the null driver must still be found, because find is asked about the id
  // and not about devices.
  NullHardware::instance().remove_device("Null device");
  EXPECT_TRUE(io_driver::find(io_driver::default_driver_id()));
}

TEST_F(Catalogue, FindIgnoresAsciiCaseOfIdsOnly) {
  EXPECT_EQ(io_driver::find("NULL")->id, "null");
  EXPECT_EQ(io_driver::find("Null")->id, "null");
  // The display name is not accepted in place of the id.
  EXPECT_FALSE(io_driver::find(io_driver::find("null")->name));
  EXPECT_FALSE(io_driver::find("asio"));
  EXPECT_FALSE(io_driver::find("coreaudio"));
  EXPECT_FALSE(io_driver::find(""));
}

TEST_F(Catalogue, UnknownDriverNamesTheDriversOfThisBuild) {
  auto host = io_driver::open_host("coreaudio");
  ASSERT_FALSE(host.ok());
  std::string ids;
  // The expected list is built from drivers() in catalogue order, so the test holds whichever
  // drivers were built in; with alsa and null it would read "alsa, null".
  for (const auto& d : io_driver::drivers()) ids += (ids.empty() ? "" : ", ") + std::string(d.id);
  EXPECT_EQ(host.error(), "unknown audio driver type 'coreaudio' (this build has: " + ids + ")");
}

TEST_F(Catalogue, DriverRecords) {
  // The whole text can be compared because nlohmann's json keeps object keys in alphabetical order
  // when dumped.
  EXPECT_EQ(
      io_driver::driver_json({"null", "Null (no sound card)"}).dump(),
      R"x({"control_panel":false,"id":"null","name":"Null (no sound card)","note":"","one_device":false})x");
  // The record depends on the id handed in, not on the driver being in this build. Only the length
  // of the note is pinned, so rewording it to another length fails here.
  const json asio = io_driver::driver_json({"asio", "ASIO"});
  EXPECT_TRUE(asio["control_panel"].get<bool>());
  EXPECT_TRUE(asio["one_device"].get<bool>());
  EXPECT_EQ(asio["note"].get<std::string>().size(), 122u);
  const json wasapi = io_driver::driver_json({"wasapi", "WASAPI"});
  EXPECT_FALSE(wasapi["control_panel"].get<bool>());
  EXPECT_FALSE(wasapi["one_device"].get<bool>());
  EXPECT_EQ(wasapi["note"].get<std::string>().size(), 168u);
  // The id is matched exactly here, unlike in find: upper case gets no note.
  EXPECT_EQ(io_driver::driver_json({"ASIO", "x"})["note"], "");
}

TEST_F(Catalogue, BufferSizesOffered) {
  using V = std::vector<std::uint32_t>;
  const V all{32, 64, 128, 256, 512, 1024, 2048, 4096};
  struct Case {
    std::optional<BufferRange> range;
    V expected;
  };
  // A usable range filters the standard sizes, so 100..300 leaves 128 and 256. When none fits, the
  // minimum is offered alone: 5..20 gives 5. A minimum of 0, a maximum below the minimum, or a
  // maximum of 1048576 counts as no range and gives the full list, while 1048575 still filters.
  const Case cases[] = {
      {std::nullopt, all},
      {BufferRange{100, 300}, {128, 256}},
      {BufferRange{5, 20}, {5}},
      {BufferRange{48, 48}, {48}},
      {BufferRange{64, 64}, {64}},
      {BufferRange{0, 512}, all},
      {BufferRange{64, 1048576}, all},
      {BufferRange{512, 256}, all},
      {BufferRange{64, 1048575}, {64, 128, 256, 512, 1024, 2048, 4096}},
  };
  for (const auto& c : cases) {
    const std::string what =
        c.range ? std::to_string(c.range->min) + ".." + std::to_string(c.range->max) : "none";
    EXPECT_EQ(io_driver::buffer_sizes(c.range), c.expected) << what;
  }
}

TEST_F(Catalogue, DeviceRecordOfEachDirection) {
  NullDeviceSpec spec;
  spec.name = "Studio";
  spec.output_channels = 8;
  spec.input_channels = 2;
  // The two ranges both contain 44100, yet the record must list it once.
  spec.rates = {{44100, 44100}, {44100, 48000}};
  spec.buffer_range = BufferRange{100, 300};
  spec.format = SampleFormat::f32;
  NullHardware::instance().add_device(spec);

  EXPECT_EQ(
      record("Studio", true).dump(),
      R"({"buffer_sizes":[128,256],"channels":2,"name":"Studio","sample_format":"f32","sample_rates":[44100,48000]})");
  EXPECT_EQ(record("Studio", false)["channels"], 8);

  // Adding a second spec under the same name makes the lookup return the new one. Its rates stop
  // at 32000, below the 44100 and 48000 seen above, so the rate list comes out empty; without a
  // buffer range all eight sizes are offered.
  spec.rates = {{8000, 32000}};
  spec.format = SampleFormat::i16;
  spec.buffer_range = std::nullopt;
  NullHardware::instance().add_device(spec);
  const json narrow = record("Studio", false);
  EXPECT_EQ(narrow["sample_rates"], json::array());
  EXPECT_EQ(narrow["sample_format"], "i16");
  EXPECT_EQ(narrow["buffer_sizes"].size(), 8u);
}

TEST_F(Catalogue, ListsEachDirectionAndSkipsWhatCannotBeRead) {
  NullDeviceSpec mic;
  mic.name = "Mic";
  mic.output_channels = 0;
  NullHardware::instance().add_device(mic);
  // An unreadable device sits between two good ones, to show that it is skipped and does not end
  // the listing.
  NullDeviceSpec broken;
  broken.name = "Broken";
  broken.readable = false;
  NullHardware::instance().add_device(broken);
  NullDeviceSpec speakers;
  speakers.name = "Speakers";
  speakers.input_channels = 0;
  NullHardware::instance().add_device(speakers);

  auto host = io_driver::open_host("null");
  // For a driver other than "asio" the device name passed last has no effect, even when nothing
  // matches it.
  auto [inputs, outputs] = io_driver::list(**host, "null", "ignored");
  auto names = [](const json& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["name"]);
    return out;
  };
  EXPECT_EQ(names(inputs), (std::vector<std::string>{"Null device", "Mic"}));
  EXPECT_EQ(names(outputs), (std::vector<std::string>{"Null device", "Speakers"}));

  // The one-device rule of "asio" narrows the inputs only, and only for that exact spelling.
  auto [asio_in, asio_out] = io_driver::list(**host, "asio", "Mic");
  EXPECT_EQ(names(asio_in), (std::vector<std::string>{"Mic"}));
  EXPECT_EQ(names(asio_out), names(outputs));
  auto [upper_in, upper_out] = io_driver::list(**host, "ASIO", "Mic");
  EXPECT_EQ(names(upper_in), names(inputs));
}

}  // namespace
