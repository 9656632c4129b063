#include "ui/actions/device_at.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/model/project.h"

namespace {

model::Plugin device(const std::string& id, double mix) {
  model::Plugin p;
  p.id = id;
  p.type = "reverb";
  p.params = {{"mix", mix}, {"size", 0.5}};
  return p;
}

automation::Lane lane(const std::string& param, bool read) {
  automation::Lane l;
  l.param = param;
  l.read = read;
  l.points = {{0.0, 0.0}, {2.0, 1.0}};
  return l;
}

// The device a target holds (chain first, then instrument, then MIDI effect), its automated
// parameters at their lanes' values at the time: only read-enabled lanes of that very device
// count, and the parameters no lane names keep their stored values.
TEST(FindDevice, ShowsADeviceAsItsReadLanesPlayItAtTheTime) {
  model::Project project = model::Project::new_("Song", 48000);
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  t.chain = {device("fx1", 0.3), device("fx2", 0.3)};
  t.instrument = device("inst", 0.3);
  t.midi_fx = device("arp", 0.3);
  t.automation.lanes = {lane("fx:fx1:mix", true), lane("fx:fx2:mix", false), lane("fx:inst:mix", true),
                        lane("fx:fx1:gone", true), lane("volume", true)};
  const std::string track = t.id;
  project.tracks.push_back(std::move(t));
  project.master.chain = {device("lim", 0.3)};
  project.master.automation.lanes = {lane("fx:lim:mix", true)};

  struct Case {
    const char* target;
    const char* id;
    double time;
    std::optional<double> mix, size;  // none: no such device
  };
  for (const Case& c :
       {Case{nullptr, "fx1", 1.0, 0.5, 0.5},  // read lane halfway
        Case{nullptr, "fx1", 3.0, 1.0, 0.5},  // past the last point
        Case{nullptr, "fx2", 1.0, 0.3, 0.5},  // lane not read: stored value
        Case{nullptr, "inst", 0.5, 0.25, 0.5}, Case{nullptr, "arp", 1.0, 0.3, 0.5},  // no lane of its own
        Case{"master", "lim", 1.5, 0.75, 0.5}, Case{"master", "fx1", 1.0, std::nullopt, std::nullopt},
        Case{nullptr, "lim", 1.0, std::nullopt, std::nullopt},
        Case{"nowhere", "fx1", 1.0, std::nullopt, std::nullopt}}) {
    const std::string target = c.target ? std::string(c.target) : track;
    const std::optional<model::Plugin> d = app::app::find_device(project, target, c.id, c.time);
    ASSERT_EQ(d.has_value(), c.mix.has_value()) << target << " " << c.id;
    if (!d) continue;
    EXPECT_EQ(d->id, c.id);
    EXPECT_DOUBLE_EQ(d->params.at("mix"), *c.mix) << c.id << " at " << c.time;
    EXPECT_DOUBLE_EQ(d->params.at("size"), *c.size) << c.id << " at " << c.time;
    // A read lane of a parameter the stored map lacks adds it, as the device plays it.
    EXPECT_EQ(d->params.contains("gone"), c.id == std::string("fx1")) << c.id;
  }
}

}  // namespace
