/*
 * Runs the plugin side of the C interface on JUCE: start-up, loading, block processing,
 * parameters, state, programs and file scans. ah_init has to succeed first, because it creates the
 * format manager that loading and scanning use. Audio and control calls meet at the busy flag in
 * AhPlugin: calls that reconfigure the instance take it, while ah_plugin_process only tries it and
 * gives up the block when it is held. Query results are built as juce::var trees and leave as JSON
 * text that the caller frees with ah_free.
 */
#include "native/ah.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "native/ah_plugin.h"
#include "native/juce/juce_includes.h"

using ah_detail::copy_text;
using ah_detail::on_main;
using ah_detail::to_json;

namespace {

// Set last in ah_init, so a thread that reads true also finds g_formats ready.
std::atomic<bool> g_initialised{false};
juce::AudioPluginFormatManager* g_formats = nullptr;  // lives for the process

// Bounds the name loop in ah_plugin_programs_json when a plugin reports an absurd program count.
constexpr int k_max_programs = 100000;

// The returned var owns the new object by reference count; ah_plugin_bus_info adds its own keys to
// that same object.
juce::var describe(const juce::PluginDescription& d) {
  auto* o = new juce::DynamicObject();
  o->setProperty("name", d.name);
  o->setProperty("descriptive_name", d.descriptiveName);
  o->setProperty("format", d.pluginFormatName);
  o->setProperty("category", d.category);
  o->setProperty("vendor", d.manufacturerName);
  o->setProperty("version", d.version);
  o->setProperty("file", d.fileOrIdentifier);
  // Both ids as unsigned 32-bit numbers.
  o->setProperty("unique_id", static_cast<juce::int64>(static_cast<std::uint32_t>(d.uniqueId)));
  // Without the step through uint32_t a negative id would be sign-extended; -1 is written as
  // 4294967295.
  o->setProperty("deprecated_uid", static_cast<juce::int64>(static_cast<std::uint32_t>(d.deprecatedUid)));
  o->setProperty("is_instrument", d.isInstrument);
  o->setProperty("num_inputs", d.numInputChannels);
  o->setProperty("num_outputs", d.numOutputChannels);
  return juce::var(o);
}

}  // namespace

extern "C" {

int ah_init(int accessory) {
  (void)accessory;  // no Dock or menu bar to leave out on Linux
  if (!ah_detail::process_main_thread()) return -1;
  if (g_initialised.load()) return 0;
  auto* mm = juce::MessageManager::getInstanceWithoutCreating();
  // If another thread already is JUCE's message thread, the call fails rather than taking the role
  // from it.
  if (mm != nullptr && !mm->isThisTheMessageThread()) return -1;
  juce::initialiseJuce_GUI();
  juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
  g_formats = new juce::AudioPluginFormatManager();
  g_formats->addFormat(new juce::VST3PluginFormat());
  g_initialised.store(true);
  return 0;
}

int ah_is_initialized(void) { return g_initialised.load() ? 1 : 0; }

int ah_is_main_thread(void) { return ah_detail::process_main_thread() ? 1 : 0; }

void ah_run_message_loop(int ms) {
  if (!g_initialised.load() || !on_main()) return;
  // JUCE's loop takes a negative time as no time limit, so such a value is raised to 0.
  juce::MessageManager::getInstance()->runDispatchLoopUntil(std::max(0, ms));
}

int ah_call_on_main(void (*fn)(void*), void* ctx) {
  if (!g_initialised.load()) return -1;
  // 0 means queued, not done: only the two pointers are captured, so ctx must stay valid until fn
  // has run.
  return juce::MessageManager::callAsync([fn, ctx] { fn(ctx); }) ? 0 : -1;
}

void ah_free(void* p) { std::free(p); }

AhPlugin* ah_plugin_load(const char* format, const char* file_or_id, const char* name, std::int32_t uid,
                         std::int32_t deprecated_uid, int max_block, char** error, double sample_rate) {
  auto fail = [error](const juce::String& text) -> AhPlugin* {
    // *error is written on failure only, so a caller must not read it after a successful load
    // unless it set it beforehand.
    if (error != nullptr) *error = copy_text(text);
    return nullptr;
  };
  if (!g_initialised.load()) return fail("tembrix-host: init() has not been called");
  if (!on_main()) return fail("tembrix-host: plugins must be loaded on the main thread");
  juce::PluginDescription desc;
  desc.pluginFormatName = juce::String::fromUTF8(format);
  desc.fileOrIdentifier = juce::String::fromUTF8(file_or_id);
  desc.name = juce::String::fromUTF8(name);
  desc.uniqueId = uid;
  desc.deprecatedUid = deprecated_uid;
  juce::String message;
  // A rate of 0 or less falls back to 44100 here, and a block size below 1 becomes 1.
  auto instance = g_formats->createPluginInstance(desc, sample_rate > 0 ? sample_rate : 44100,
                                                  std::max(1, max_block), message);
  if (!instance)
    return fail(message.isNotEmpty() ? message : juce::String("Unable to create plugin instance"));
  auto* p = new AhPlugin();
  p->instance = std::move(instance);
  // The instance asks p itself for the transport, so it holds a pointer back to its owner from
  // here on.
  p->instance->setPlayHead(p);
  p->instance->setProcessingPrecision(juce::AudioProcessor::singlePrecision);
  p->prepare(max_block, sample_rate);
  return p;
}

void ah_plugin_destroy(AhPlugin* p) {
  if (p == nullptr) return;
  if (on_main()) {
    delete p;
    return;
  }
  // Off the main thread the delete is only queued; the caller must treat p as gone as soon as this
  // returns.
  juce::MessageManager::callAsync([p] { delete p; });
}

char* ah_plugin_bus_info(AhPlugin* p) {
  juce::var v = describe(p->instance->getPluginDescription());
  auto* o = v.getDynamicObject();
  o->setProperty("main_inputs", p->main_inputs);
  o->setProperty("main_outputs", p->main_outputs);
  o->setProperty("total_channels", p->total_channels);
  o->setProperty("has_editor", p->instance->hasEditor());
  o->setProperty("accepts_midi", p->instance->acceptsMidi());
  o->setProperty("produces_midi", p->instance->producesMidi());
  return to_json(v);
}

int ah_plugin_prepare(AhPlugin* p, int max_block, double sample_rate) {
  if (!on_main()) return -1;
  // While the flag is held the audio thread skips its blocks, so it never runs an instance that is
  // halfway through being prepared.
  p->take_busy();
  p->prepare(max_block, sample_rate);
  p->release_busy();
  return 0;
}

void ah_plugin_reset(AhPlugin* p) {
  p->take_busy();
  p->instance->reset();
  p->release_busy();
}

void ah_plugin_set_non_realtime(AhPlugin* p, int non_realtime) {
  p->take_busy();
  p->instance->setNonRealtime(non_realtime != 0);
  p->release_busy();
}

int ah_plugin_latency(AhPlugin* p) { return p->instance->getLatencySamples(); }

// Works in place, in chunks of at most p->block frames: input is read from channels and output is
// written over the same frames. With a block of 512, 1000 frames run as 512 and then 488.
int ah_plugin_process(AhPlugin* p, float* const* channels, int num_channels, int frames,
                      const AhMidiEvent* events, int num_events, const AhTransport* transport) {
  if (frames <= 0) return 1;
  // exchange returns the earlier value: true means someone else holds the plugin, so this call
  // leaves without waiting and without clearing a flag it does not own.
  if (p->busy.exchange(true, std::memory_order_acquire)) {
    // A plugin without main inputs gets silence for the skipped block; with inputs, the channels
    // keep the incoming sound, so the effect is bypassed.
    if (p->main_inputs == 0) {
      for (int c = 0; c < num_channels; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
    }
    return 0;
  }
  juce::ScopedNoDenormals no_denormals;
  // A null transport leaves the one from the last call in force.
  if (transport != nullptr) p->transport = *transport;
  const AhTransport& t = p->transport;
  // Quarter notes per sample: tempo 120 at 48000 Hz gives 120 / 2880000, so a chunk starting at
  // frame 24000 lies one quarter note later.
  const double beats_per_sample = t.tempo > 0 ? t.tempo / (p->sample_rate * 60.0) : 0.0;
  const auto last = static_cast<std::uint32_t>(frames - 1);
  for (int x = 0; x < frames;) {
    const int u = std::min(frames - x, p->block);
    // While playing, each chunk reports its own start; when stopped, all chunks report the same
    // position.
    p->chunk_sample = t.playing != 0 ? t.sample_pos + x : t.sample_pos;
    p->chunk_ppq = t.playing != 0 ? t.ppq_pos + x * beats_per_sample : t.ppq_pos;
    // The last argument keeps the memory already held when it is large enough, so a shorter final
    // chunk does not reallocate.
    p->scratch.setSize(p->total_channels, u, false, false, true);
    // Inputs that receive nothing below must be silent, and the mono mix adds onto these zeros.
    p->scratch.clear();
    if (num_channels > 0) {
      if (p->main_inputs == 1) {
        // A mono input gets the average of the channels: 0.5 and 0.3 become 0.4.
        const float scale = 1.0f / static_cast<float>(num_channels);
        for (int c = 0; c < num_channels; ++c) p->scratch.addFrom(0, 0, channels[c] + x, u, scale);
      } else if (p->main_inputs >= 2) {
        p->scratch.copyFrom(0, 0, channels[0] + x, u);
        // A single host channel feeds both of the first two inputs.
        p->scratch.copyFrom(1, 0, channels[num_channels > 1 ? 1 : 0] + x, u);
        for (int j = 2; j < p->main_inputs && j < num_channels; ++j)
          p->scratch.copyFrom(j, 0, channels[j] + x, u);
      }
    }
    p->midi.clear();
    const bool last_chunk = x + u >= frames;
    for (int e = 0; e < num_events; ++e) {
      const AhMidiEvent& ev = events[e];
      if (ev.size < 1 || ev.size > 3) continue;
      // The unsigned cast turns a negative offset into a huge one, so both negative and too large
      // offsets land on the last frame: in a block of 512, -1 and 700 become 511.
      const std::uint32_t a = std::min(static_cast<std::uint32_t>(ev.offset), last);
      if (a < static_cast<std::uint32_t>(x)) continue;
      if (!last_chunk && a >= static_cast<std::uint32_t>(x + u)) continue;
      // Offsets are relative to the chunk: an event at 600 is passed over in the chunk 0 to 511
      // and enters the next one at 88.
      p->midi.addEvent(ev.bytes, ev.size, static_cast<int>(a) - x);
    }
    p->instance->processBlock(p->scratch, p->midi);
    if (p->main_outputs == 1) {
      for (int c = 0; c < num_channels; ++c) std::copy_n(p->scratch.getReadPointer(0), u, channels[c] + x);
    } else if (p->main_outputs >= 2) {
      for (int c = 0; c < num_channels; ++c) {
        // Host channels beyond the plugin's outputs are silenced, otherwise they would still carry
        // the input.
        if (c < p->main_outputs) {
          std::copy_n(p->scratch.getReadPointer(c), u, channels[c] + x);
        } else {
          std::fill(channels[c] + x, channels[c] + x + u, 0.0f);
        }
      }
    }
    x += u;
  }
  // Released only after the output is copied, since scratch belongs to p and is shared by later
  // calls.
  p->release_busy();
  return 1;
}

char* ah_plugin_params_json(AhPlugin* p) {
  juce::Array<juce::var> list;
  const auto& params = p->instance->getParameters();
  for (int i = 0; i < params.size(); ++i) {
    auto* param = params[i];
    auto* o = new juce::DynamicObject();
    o->setProperty("index", i);
    o->setProperty("name", param->getName(256));
    o->setProperty("value", param->getValue());
    o->setProperty("default", param->getDefaultValue());
    o->setProperty("text", param->getCurrentValueAsText());
    o->setProperty("label", param->getLabel());
    o->setProperty("automatable", param->isAutomatable());
    o->setProperty("discrete", param->isDiscrete());
    o->setProperty("steps", param->getNumSteps());
    list.add(juce::var(o));
  }
  return to_json(juce::var(list));
}

void ah_plugin_set_param(AhPlugin* p, int index, float value) {
  const auto& params = p->instance->getParameters();
  // As unsigned, a negative index becomes huge, so one comparison rejects both ends; the call then
  // does nothing.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(params.size())) return;
  // setValue does not notify the parameter's listeners, unlike setValueNotifyingHost.
  params[index]->setValue(juce::jlimit(0.0f, 1.0f, value));
}

namespace {

// The number a text starts with after blanks ("−" read as "-"), and the count of its decimals.
struct Leading {
  double value = 0;
  int decimals = 0;
};
std::optional<Leading> leading_number(const juce::String& text) {
  // strtod knows only the ASCII minus, so the typographic one is replaced first.
  const std::string t = text.trim().replace(juce::String::fromUTF8("\u2212"), "-").toStdString();
  const char* begin = t.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // Refuses text that has no number at its start, and also "inf" and "nan", which strtod accepts.
  if (end == begin || !std::isfinite(v)) return std::nullopt;
  const std::string number(begin, static_cast<std::size_t>(end - begin));
  const auto point = number.find('.');
  // Only the characters strtod consumed are counted, so "-18.50 dB" gives -18.5 with 2 decimals.
  return Leading{v, point == std::string::npos ? 0 : static_cast<int>(number.size() - point - 1)};
}

// Whether the plugin read the typed text itself at `value` (the toolkit's stand-in for a
// plugin that reads no texts takes the text's digits as the 0..1 value, and 0 where it has
// none): the text shown there is the typed one (ignoring case, with or without the unit) or the
// same number to the decimals it is shown with; or the text holds no number and the reading is
// not 0.
bool agrees(juce::AudioProcessorParameter& param, float value, const juce::String& typed) {
  const juce::String shown = param.getText(value, 256).trim();
  const juce::String label = param.getLabel().trim();
  if (shown.equalsIgnoreCase(typed) || (shown + " " + label).equalsIgnoreCase(typed) ||
      (shown + label).equalsIgnoreCase(typed))
    return true;
  const std::optional<Leading> a = leading_number(shown), b = leading_number(typed);
  if (!b) return value != 0.0f;
  // The tolerance is half a unit of the last decimal shown: a shown "-18.0" agrees with a typed
  // -18.04 but not with -18.1. The tiny extra term absorbs rounding.
  return a && std::abs(a->value - b->value) <= 0.5 * std::pow(10.0, -a->decimals) + 1e-9;
}

}  // namespace

float ah_plugin_value_for_text(AhPlugin* p, int index, const char* text) {
  const auto& params = p->instance->getParameters();
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(params.size())) return -2;
  juce::AudioProcessorParameter& param = *params[index];
  const juce::String typed = juce::String::fromUTF8(text).trim();
  if (typed.isEmpty()) return -1;
  // The plugin's own reading, where the text it shows for it says the same.
  const float own = juce::jlimit(0.0f, 1.0f, param.getValueForText(typed));
  if (std::isfinite(own) && agrees(param, own, typed)) return own;
  // A step whose text is the typed one.
  const int steps = param.getNumSteps();
  // Two steps are the least that keep steps - 1 above zero; the upper limit bounds the calls into
  // the plugin, as JUCE's default step count is enormous.
  if (steps >= 2 && steps <= 1024)
    for (int i = 0; i < steps; ++i) {
      const float v = static_cast<float>(i) / static_cast<float>(steps - 1);
      if (param.getText(v, 256).trim().equalsIgnoreCase(typed)) return v;
    }
  // A parameter that shows numbers: the typed number found along its travel (its texts are
  // taken to rise or fall with the value).
  const std::optional<Leading> want = leading_number(typed);
  const std::optional<Leading> lo_text = leading_number(param.getText(0.0f, 256)),
                               hi_text = leading_number(param.getText(1.0f, 256));
  // Equal numbers at both ends give the search no direction.
  if (!want || !lo_text || !hi_text || lo_text->value == hi_text->value) return -1;
  // Multiplying by the direction lets the same comparisons serve texts that fall as the value
  // rises.
  const double direction = hi_text->value > lo_text->value ? 1 : -1;
  if ((want->value - lo_text->value) * direction <= 0) return 0.0f;
  if ((want->value - hi_text->value) * direction >= 0) return 1.0f;
  float lo = 0, hi = 1;
  // Bisection: for texts running evenly from -60 to 0 and a wanted -18, 0.5 reads -30 and raises
  // lo, 0.75 reads -15 and lowers hi, and the range closes on 0.7.
  for (int i = 0; i < 40; ++i) {
    const float mid = (lo + hi) / 2;
    const std::optional<Leading> at = leading_number(param.getText(mid, 256));
    // A text without a number on the way, such as "Off", cannot tell which half to keep, so the
    // search gives up.
    if (!at) return -1;
    ((at->value - want->value) * direction < 0 ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

int ah_plugin_get_state(AhPlugin* p, std::uint8_t** bytes, std::int64_t* length) {
  if (!on_main()) return -1;
  juce::MemoryBlock block;
  p->instance->getStateInformation(block);
  const std::size_t n = block.getSize();
  // malloc(0) may return null, which would look like a failure; with at least one byte, an empty
  // state still yields a pointer to free and a length of 0.
  auto* out = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(n, 1)));
  if (out == nullptr) return -1;
  if (n > 0) std::memcpy(out, block.getData(), n);
  *bytes = out;
  *length = static_cast<std::int64_t>(n);
  return 0;
}

int ah_plugin_set_state(AhPlugin* p, const std::uint8_t* bytes, std::int64_t length) {
  if (!on_main()) return -1;
  // Audio blocks are skipped while the state is being restored.
  p->take_busy();
  p->instance->setStateInformation(bytes, static_cast<int>(length));
  p->release_busy();
  return 0;
}

char* ah_plugin_programs_json(AhPlugin* p) {
  auto* o = new juce::DynamicObject();
  juce::Array<juce::var> names;
  // Off the main thread the plugin is not asked: the reply has empty names and no "current" key.
  if (on_main()) {
    const int reported = p->instance->getNumPrograms();
    const int n = juce::jlimit(0, k_max_programs, reported);
    for (int i = 0; i < n; ++i) names.add(p->instance->getProgramName(i));
    // -1 stands for a plugin that reports no programs.
    o->setProperty("current", reported <= 0 ? -1 : p->instance->getCurrentProgram());
  }
  o->setProperty("names", names);
  return to_json(juce::var(o));
}

int ah_plugin_set_program(AhPlugin* p, int index) {
  if (!on_main()) return -1;
  // The count is raised to 0 before the cast; a negative one would turn huge and let any index
  // through.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(std::max(0, p->instance->getNumPrograms())))
    return -2;
  p->take_busy();
  p->instance->setCurrentProgram(index);
  p->release_busy();
  return 0;
}

char* ah_scan_file(const char* format, const char* file_or_id) {
  juce::Array<juce::var> list;
  // Before ah_init there is no format manager to ask, so the reply is an empty list.
  if (!g_initialised.load()) return to_json(juce::var(list));
  const juce::String wanted = juce::String::fromUTF8(format);
  for (int i = 0; i < g_formats->getNumFormats(); ++i) {
    auto* f = g_formats->getFormat(i);
    if (f->getName() != wanted) continue;
    // Owns the descriptions found and deletes them at the end of this pass, after describe has
    // copied their values into the list.
    juce::OwnedArray<juce::PluginDescription> found;
    f->findAllTypesForFile(found, juce::String::fromUTF8(file_or_id));
    for (auto* d : found) list.add(describe(*d));
    break;
  }
  return to_json(juce::var(list));
}

}  // extern "C"
