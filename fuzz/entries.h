#pragma once
// Entry points that take arbitrary bytes and drive one input path of the program the way an
// outside file or caller would. The fuzzers call them with generated inputs; the normal test
// run replays every saved finding through the same functions. Each returns normally for any
// input: a crash, a sanitizer report or a hang is the fault being looked for.

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The bytes as a project.json text: read, and when it reads, written and read back equal.
void project_reader(const std::uint8_t* data, std::size_t size);

// "<command name>\n<JSON arguments>" through Engine::command on one engine that lives for the
// whole run (as commands from outside meet one long-lived project).
void commands(const std::uint8_t* data, std::size_t size);

// The bytes sent as one request to a control port on a free loopback port, backed by a real
// engine; every "TOKEN" in them is replaced by the port's token, so inputs can get past it.
void control_request(const std::uint8_t* data, std::size_t size);

// The bytes as an audio file handed to import: probed, decoded and resampled.
void audio_import(const std::uint8_t* data, std::size_t size);

// The bytes as a POST /cmd body of a port whose hook copies the arguments and whose backend
// prints them back; the nesting check agrees with the JSON reader on every text it reads.
void request_nesting(const std::uint8_t* data, std::size_t size);

// The bytes through every preset file reader (.vstpreset, .fxp/.fxb, .nksf, .aupreset) and as
// the preset store's index, which then reads back what it writes.
void preset_readers(const std::uint8_t* data, std::size_t size);

// The bytes as a .nam capture: read or refused, and when read, its network built or refused
// and a block played through it.
void nam_reader(const std::uint8_t* data, std::size_t size);

// The bytes as a community plugin's plugin.json and as its module's description.
void wasm_manifest(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
