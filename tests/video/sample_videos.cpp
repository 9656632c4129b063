#include "tests/video/sample_videos.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "tests/support/temp_dir.h"

namespace video_test {

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
  static test_support::TempDir folder{"tembrix-video"};
  return folder.path();
}

// 64 x 36 pictures of one colour for `seconds` at 25 frames a second.
std::string colour(const std::string& name, double seconds) {
  return "-f lavfi -i color=c=" + name + ":s=64x36:r=25:d=" + std::to_string(seconds) + " ";
}

const char* const k_h264 = " -c:v libx264 -pix_fmt yuv420p ";

// The ffmpeg arguments (inputs and options, without the output) of each sample.
std::string arguments_of(const std::string& name) {
  // Hard cuts at 2 s (red to blue), 3 s (blue to dark grey), 5 s (to mid grey, a change of
  // 0.25) and 6 s (to light grey, a change of 0.16); 8 s, 200 frames.
  if (name == "cuts.mp4") {
    return colour("red", 2) + colour("blue", 1) + colour("0x606060", 2) + colour("0xA0A0A0", 1) +
           colour("0xC8C8C8", 2) + "-filter_complex [0][1][2][3][4]concat=n=5:v=1:a=0" + k_h264;
  }
  if (name == "still.mp4") return colour("red", 1) + "-frames:v 1" + k_h264;
  if (name == "sound.m4a") return "-f lavfi -i sine=frequency=440:duration=1 -c:a aac";
  if (name == "with_sound.mp4") {
    return colour("green", 1) + "-f lavfi -i sine=frequency=440:duration=1 -shortest -c:a aac" + k_h264;
  }
  if (name == "ntsc.mp4") return "-f lavfi -i color=c=red:s=64x36:r=30000/1001:d=1" + std::string(k_h264);
  if (name == "twelve_and_a_half.mp4")
    return "-f lavfi -i color=c=red:s=64x36:r=12.5:d=2" + std::string(k_h264);
  // Test pictures with a 44.1 kHz tone that starts exactly 0.5 s in, so the imported sound's
  // alignment can be measured; 2 s.
  if (name == "tone25.mp4") {
    return "-f lavfi -i testsrc=s=64x36:r=25:d=2 -f lavfi -i "
           "\"aevalsrc='if(gte(t,0.5),0.5*sin(2*PI*440*t),0)':s=44100:d=2\" -c:a aac" +
           std::string(k_h264);
  }
  // Test pictures without sound at 29.97 fps, and at 25 fps in other lengths.
  if (name == "testsrc2997.mp4") return "-f lavfi -i testsrc=s=64x36:r=30000/1001:d=2" + std::string(k_h264);
  // The film and high-frame-rate NTSC rates, which probing must snap to their exact ratios.
  if (name == "testsrc23976.mp4") return "-f lavfi -i testsrc=s=64x36:r=24000/1001:d=1" + std::string(k_h264);
  if (name == "smptebars5994.mp4")
    return "-f lavfi -i smptebars=s=64x36:r=60000/1001:d=1" + std::string(k_h264);
  if (name == "testsrc25_2.8s.mp4") return "-f lavfi -i testsrc=s=64x36:r=25:d=2.8" + std::string(k_h264);
  if (name == "testsrc25_4s.mp4") return "-f lavfi -i testsrc=s=64x36:r=25:d=4" + std::string(k_h264);
  // Frame N painted with the grey level 16 + 2N, coded losslessly so the level reads back; 4 s.
  if (name == "numbered25.mp4") {
    return "-f lavfi -i testsrc=s=64x36:r=25:d=4,format=yuv420p,geq=lum=16+2*N:cb=128:cr=128 -c:v libx264 "
           "-qp 0 -pix_fmt yuv420p";
  }
  // Large pictures with one key frame, so that each seek decodes a long run.
  if (name == "testsrc720_4s.mp4") {
    return "-f lavfi -i testsrc=s=1280x720:r=25:d=4 -g 250" + std::string(k_h264);
  }
  // An MPEG program stream: time stamps that start above 0 and only rough seeking.
  if (name == "program_stream.mpg") return "-f lavfi -i testsrc2=s=160x90:r=25:d=2 -c:v mpeg2video";
  // A strip far narrower than it is high: 4 x 400.
  if (name == "strip.mp4") return "-f lavfi -i color=c=red:s=4x400:r=25:d=0.4" + std::string(k_h264);
  if (name == "wide.mp4") return "-f lavfi -i color=c=red:s=320x180:r=25:d=0.4" + std::string(k_h264);
  // Left half red, right half blue.
  if (name == "left_red.mp4") {
    return "-f lavfi -i color=c=red:s=32x36:r=25:d=0.4 -f lavfi -i color=c=blue:s=32x36:r=25:d=0.4 "
           "-filter_complex [0][1]hstack" +
           std::string(k_h264);
  }
  // The same picture stored with a display rotation; the muxer's "rotate" tag takes degrees.
  for (const char* degrees : {"90", "180", "270"}) {
    if (name == std::string("left_red_") + degrees + ".mp4") {
      return "-i " + sample("left_red.mp4") + " -c copy -metadata:s:v:0 rotate=" + degrees;
    }
  }
  return {};
}

// A copy of a video whose coded pictures are all zero bytes: its header reads, nothing decodes.
std::string undecodable_copy(const std::string& source, const fs::path& path) {
  if (source.empty()) return {};
  std::ifstream in(source, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t box = bytes.find("mdat");
  if (box == std::string::npos || box < 4) {
    ADD_FAILURE() << "no picture data in " << source;
    return {};
  }
  const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
  const size_t size = byte(box - 4) << 24 | byte(box - 3) << 16 | byte(box - 2) << 8 | byte(box - 1);
  for (size_t at = box + 4; at < box - 4 + size && at < bytes.size(); ++at) bytes[at] = 0;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

std::string make(const std::string& name) {
  const fs::path path = folder() / name;
  if (name == "empty.mp4") {
    std::ofstream(path, std::ios::binary).flush();
    return path.string();
  }
  if (name == "garbage.mp4") {
    std::mt19937 random(7);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(random() & 0xff));
    return path.string();
  }
  if (name == "undecodable.mp4") return undecodable_copy(sample("still.mp4"), path);
  // The first half of a file: its index, written last, is cut off.
  if (name == "truncated.mp4") {
    std::ifstream in(sample("tone25.mp4"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    return path.string();
  }
  const std::string arguments = arguments_of(name);
  if (arguments.empty()) {
    ADD_FAILURE() << "no sample video named " << name;
    return {};
  }
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " '" + path.string() + "'";
  if (std::system(command.c_str()) != 0 || !fs::exists(path)) {
    ADD_FAILURE() << "ffmpeg could not make " << name << ": " << command;
    return {};
  }
  return path.string();
}

}  // namespace

bool have_ffmpeg() {
  static const bool found = std::system("ffmpeg -version >/dev/null 2>&1") == 0;
  return found;
}

std::string sample(const std::string& name) {
  static std::map<std::string, std::string> made;
  if (folder().empty()) {
    ADD_FAILURE() << "no temporary folder for sample videos";
    return {};
  }
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  std::string path = make(name);
  if (!path.empty()) made[name] = path;
  return path;
}

std::string missing_path() { return (folder() / "nothing-here.mp4").string(); }

}  // namespace video_test
