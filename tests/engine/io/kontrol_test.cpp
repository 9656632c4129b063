// The keyboard controller link: its DAW-port protocol (decoding the keyboard's messages,
// encoding the mirrored view), recognising the keyboard's ports, and the link's life: the
// greeting and its retries, sending only what changed, the action queue and the goodbye. The
// keyboard is a fake peer over virtual MIDI ports where the ALSA sequencer exists, else the
// link's input hook and a recording sender stand in for the ports.
#include "engine/io/kontrol.h"

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/io/io_thread.h"
#include "engine/io/kontrol_link.h"
#include "tests/engine/io/fixture.h"

namespace {

using kontrol::Act;
using kontrol::ActKind;
using kontrol::Message;

std::optional<Act> act_of(Message m) { return kontrol::decode(m.data(), m.size()).act; }

TEST(KontrolProtocol, DecodesTheKeyboardsMessages) {
  struct Case {
    Message in;
    std::optional<Act> act;
  };
  const Case cases[] = {
      {{0xBF, 0x10, 0x00}, std::nullopt},  // play released
      {{0xBF, 0x10, 0x7F}, Act{ActKind::play}},
      {{0xBF, 0x30, 0x7F}, Act{ActKind::navigate_tracks, 0, -1}},
      {{0xBF, 0x30, 0x01}, Act{ActKind::navigate_tracks, 0, 1}},
      {{0xBF, 0x30, 0x00}, std::nullopt},
      {{0xBF, 0x31, 0x05}, Act{ActKind::navigate_banks, 0, 1}},
      {{0xBF, 0x55, 0x7E}, Act{ActKind::slot_volume, 5, -2}},
      {{0xBF, 0x5F, 0x03}, Act{ActKind::slot_pan, 7, 3}},
      {{0xBF, 0x42, 0x0A}, Act{ActKind::select_slot, 7}},
      {{0xBF, 0x43, 0x00}, Act{ActKind::mute_slot, 0}},
      {{0xBF, 0x64, 0x40}, Act{ActKind::selected_volume, 0, -64}},
      {{0xBF, 0x67, 0x01}, Act{ActKind::toggle_selected_solo}},
      {{0xB0, 0x10, 0x7F}, std::nullopt},  // another channel
      {{0xBF, 0x7A, 0x7F}, std::nullopt},  // no such controller
      {{0xBF, 0x10}, std::nullopt},        // too short
  };
  for (const Case& c : cases) EXPECT_EQ(act_of(c.in), c.act) << int(c.in.size() > 1 ? c.in[1] : 0);
  const Message hello{0xBF, 0x01, 0x00};
  EXPECT_EQ(kontrol::decode(hello.data(), 3).hello_reply, 0);
}

TEST(KontrolProtocol, EncodesTheViewWithKeysAndCleanTexts) {
  kontrol::View empty;
  const auto all = kontrol::encode(empty);
  std::size_t ccs = 0, sysexes = 0;
  for (const auto& m : all) (m.bytes[0] == 0xBF ? ccs : sysexes)++;
  EXPECT_EQ(ccs, 12u);
  EXPECT_EQ(sysexes, 8u);
  EXPECT_EQ(all[1].bytes, (Message{0xBF, 0x14, 0x01}));  // the stop lamp is lit when not playing
  empty.playing = true;
  EXPECT_EQ(kontrol::encode(empty)[1].bytes, (Message{0xBF, 0x14, 0x00}));

  kontrol::View one;
  one.slots[2].kind = 3;
  one.slots[2].name = std::string(59, 'a') + "\u00e9";  // 60 characters, the last accented
  one.slots[2].volume_knob = 300;
  const auto msgs = kontrol::encode(one);
  ASSERT_EQ(msgs.size(), 12u + 8u + 9u);
  const auto name = std::find_if(msgs.begin(), msgs.end(),
                                 [](const kontrol::Keyed& k) { return k.key == 0x1400 + 8 * 16 + 2; });
  ASSERT_NE(name, msgs.end());
  const Message& text = name->bytes;
  ASSERT_EQ(text.size(), 13u + 48u + 1u);  // header, 48 characters, F7
  EXPECT_EQ(text[13], 'a');
  EXPECT_EQ(text.back(), 0xF7);
  const Message accented = kontrol::sysex(0x48, 0, 1, "\u00e9t\u00e9");
  EXPECT_EQ(Message(accented.begin() + 13, accented.end() - 1), (Message{'?', 't', '?'}));
  EXPECT_EQ(kontrol::cc_message(0x52, 300), (Message{0xBF, 0x52, 0x7F}));
  // Slot 2's knobs close its nine messages, keyed by their controllers.
  const auto knob = name + 7;
  EXPECT_EQ(knob->key, 0x52u);
  EXPECT_EQ(knob->bytes, (Message{0xBF, 0x52, 0x7F}));
  EXPECT_EQ((knob + 1)->bytes, (Message{0xBF, 0x5A, 0x00}));
}

TEST(KontrolProtocol, RecognisesTheDawPortAndItsOutput) {
  EXPECT_TRUE(kontrol::is_daw_port("Komplete Kontrol DAW - 1"));
  EXPECT_FALSE(kontrol::is_daw_port("Komplete Kontrol M32 MIDI"));
  EXPECT_TRUE(kontrol::is_daw_port("MIDIIN2 (Kontrol S61 MK3)"));
  EXPECT_TRUE(kontrol::is_daw_port("Kontrol S49 MK3 #2"));
  EXPECT_FALSE(kontrol::is_daw_port("Kontrol S49 MK3"));
  EXPECT_EQ(kontrol::out_port_for("MIDIIN2 (Kontrol S61 MK3)", {"Other", "midiout2 (kontrol s61 mk3)"}),
            "midiout2 (kontrol s61 mk3)");
  EXPECT_EQ(kontrol::out_port_for("Komplete Kontrol DAW - 1", {" Komplete Kontrol DAW - 1 "}),
            " Komplete Kontrol DAW - 1 ");
  EXPECT_EQ(kontrol::out_port_for("Komplete Kontrol DAW - 1", {"Keys"}), std::nullopt);
}

// What the link sent, in order, through the recording sender.
class Sent {
 public:
  kontrol::Sender sender() {
    return [this](const Message& m) {
      std::lock_guard lock(mutex_);
      all_.push_back(m);
    };
  }
  std::vector<Message> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(all_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Message> all_;
};

std::size_t hellos(const std::vector<Message>& sent) {
  return std::count(sent.begin(), sent.end(), Message{0xBF, 0x01, 0x04});
}

TEST(KontrolLink, GreetsRetriesMirrorsAndSaysGoodbye) {
  using namespace std::chrono_literals;
  const auto link = std::make_shared<kontrol::Link>();
  const auto from_keyboard = [&](Message m) { link->on_midi(m.data(), m.size()); };
  Sent sent;
  int woken = 0;
  link->set_waker([&] { ++woken; });
  // A keyboard that never answers gets the hello and four retries, and nothing is mirrored.
  link->attach_with("Komplete Kontrol DAW - 1", sent.sender(), 10ms);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(hellos(sent.take()), 5u);
  EXPECT_EQ(link->connected(), std::nullopt);
  kontrol::View view;
  view.slots[0].kind = 2;
  view.slots[0].name = "Keys";
  link->update(view);
  EXPECT_TRUE(sent.take().empty());

  // One that answers stops the retries; the view goes whole once, then only what changed.
  link->attach_with("Komplete Kontrol DAW - 1", sent.sender(), 30ms);
  from_keyboard({0xBF, 0x01, 0x03});
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(hellos(sent.take()), 1u);
  EXPECT_EQ(link->connected(),
            std::make_optional(std::make_pair(std::string("Komplete Kontrol DAW - 1"), std::uint8_t{3})));
  link->update(view);
  EXPECT_EQ(sent.take().size(), kontrol::encode(view).size());
  link->update(view);
  EXPECT_TRUE(sent.take().empty());
  view.slots[0].mute = 1;
  link->update(view);
  EXPECT_EQ(sent.take(), std::vector<Message>{kontrol::sysex(0x43, 1, 0)});
  from_keyboard({0xBF, 0x01, 0x03});  // a new answer: the whole view again
  link->update(view);
  EXPECT_EQ(sent.take().size(), kontrol::encode(view).size());

  // The queue holds 256 actions until they are taken; each message that did something wakes.
  woken = 0;
  for (int i = 0; i < 257; ++i) from_keyboard({0xBF, 0x10, 0x7F});
  from_keyboard({0xBF, 0x10, 0x00});  // a release does nothing
  EXPECT_EQ(woken, 257);
  EXPECT_EQ(link->take_actions().size(), 256u);
  EXPECT_TRUE(link->take_actions().empty());

  link->detach();
  const std::vector<Message> bye = sent.take();
  ASSERT_EQ(bye.size(), 9u);
  EXPECT_EQ(bye[7], kontrol::sysex(0x40, 0, 7));
  EXPECT_EQ(bye[8], (Message{0xBF, 0x02, 0x00}));
  EXPECT_EQ(link->connected(), std::nullopt);
  link->set_waker(nullptr);
}

// The engine's io thread finds a keyboard that appears among the MIDI sources, greets it on its
// own output and hears its actions; its DAW port is no MIDI input of the tracks. Over virtual
// ports of a fake keyboard where the sequencer exists.
TEST(KontrolLink, AKeyboardPluggedInIsLinkedByTheIoThread) {
  using namespace std::chrono_literals;
  if (!std::filesystem::exists("/dev/snd/seq")) {
    std::cout << "keyboard side: the link's input hook (no /dev/snd/seq here)\n";
    RecordProperty("keyboard_side", "input hook");
    GTEST_SKIP() << "no ALSA sequencer: the link's input hook is tested above";
  }
  std::cout << "keyboard side: a fake peer over virtual MIDI ports\n";
  RecordProperty("keyboard_side", "virtual ports");
  RtMidiOut keys_out(RtMidi::LINUX_ALSA, "Komplete Kontrol");
  RtMidiIn keys_in(RtMidi::LINUX_ALSA, "Komplete Kontrol");
  keys_out.openVirtualPort("Komplete Kontrol DAW - 1");
  keys_in.openVirtualPort("Komplete Kontrol DAW - 1");
  keys_in.ignoreTypes(false, true, true);
  auto engine = iotest::make_engine();
  const nlohmann::json midi = io::midi_devices(*engine);  // the io thread syncs its sources
  for (const auto& name : midi["inputs"]) EXPECT_EQ(name.get<std::string>().find("DAW"), std::string::npos);
  std::vector<unsigned char> got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    keys_in.getMessage(&got);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(got, (std::vector<unsigned char>{0xBF, 0x01, 0x04}));
  const std::vector<unsigned char> answer{0xBF, 0x01, 0x02}, mute{0xBF, 0x43, 0x01};
  keys_out.sendMessage(&answer);
  keys_out.sendMessage(&mute);
  std::vector<Act> acts;
  for (int i = 0; i < 200 && acts.empty(); ++i) {
    acts = kontrol::link_of(*engine)->take_actions();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(acts, (std::vector<Act>{Act{ActKind::mute_slot, 1}}));
  EXPECT_TRUE(kontrol::link_of(*engine)->connected());
  keys_out.closePort();
  keys_in.closePort();
  (void)io::midi_devices(*engine);  // gone: the link is dropped
  EXPECT_EQ(kontrol::link_of(*engine)->connected(), std::nullopt);
}

}  // namespace
