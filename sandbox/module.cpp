// The sandbox over V8's WebAssembly engine (Debian's libnode). Index:
//   the runtime: platform, flags, isolates, the clock thread and its watch list
//   Module::compile: validation, import check, the memory cap
//   Module::instantiate: the instantiation calls and checks, in their fixed order
//   Instance: the calls of a running plugin under a time limit
//
// Each instance lives in its own isolate, so stopping a runaway call (TerminateExecution from
// the clock thread) touches nothing else. Modules are compiled once in a shared compiling
// isolate and shared with the instances' isolates as compiled code.

#include "sandbox/module.h"

#include <fmt/format.h>
#include <node.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "sandbox/wasm_binary.h"

namespace sandbox {
namespace {

// ---- the runtime ---------------------------------------------------------------------------

// Foreground tasks V8 posts for an isolate (heap and code housekeeping) are dropped: these
// isolates run no event loop, and the heap collects synchronously when it must.
class DroppedTasks final : public v8::TaskRunner {
 public:
  void PostTask(std::unique_ptr<v8::Task>) override {}
  void PostDelayedTask(std::unique_ptr<v8::Task>, double) override {}
  void PostIdleTask(std::unique_ptr<v8::IdleTask>) override {}
  void PostNonNestableTask(std::unique_ptr<v8::Task>) override {}
  void PostNonNestableDelayedTask(std::unique_ptr<v8::Task>, double) override {}
  bool IdleTasksEnabled() override { return false; }
  bool NonNestableTasksEnabled() const override { return true; }
  bool NonNestableDelayedTasksEnabled() const override { return true; }
};

class Delegate final : public node::IsolatePlatformDelegate {
 public:
  std::shared_ptr<v8::TaskRunner> GetForegroundTaskRunner() override { return tasks_; }
  bool IdleTasksEnabled() override { return false; }

 private:
  std::shared_ptr<v8::TaskRunner> tasks_ = std::make_shared<DroppedTasks>();
};

// The time limit of one store: the tick at which a running call is stopped.
struct Watch {
  static constexpr std::uint64_t k_idle = 0;
  static constexpr std::uint64_t k_stopped = ~std::uint64_t{0};
  v8::Isolate* isolate = nullptr;
  std::atomic<std::uint64_t> deadline{k_idle};
};

struct Runtime {
  std::unique_ptr<node::MultiIsolatePlatform> platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> allocator;
  Delegate delegate;
  std::mutex isolates_mutex;  // isolate creation and disposal with the platform's registration
  std::atomic<std::uint64_t> epoch{1};
  std::mutex watch_mutex;  // the watch list; held by the clock while it stops a call
  std::vector<Watch*> watches;
  std::mutex compile_mutex;  // the compiling isolate is used by one thread at a time
  v8::Isolate* compiler = nullptr;
  v8::Global<v8::Context> compile_context;
};

struct Started {
  Runtime* runtime = nullptr;  // never freed: the runtime lives as long as the process
  std::string error;
};

// Enters an isolate on the calling thread. Isolates are handed between threads by their
// owners' own locks (the compiling isolate's mutex, the community plugin's instance mutex),
// never used by two threads at once, so V8's Locker (whose outermost use sets up and frees
// V8's per-thread state at every call, about a microsecond) is not used; what it would carry
// over between threads is the stack limit, which is set here for the entering thread.
class ThreadEntry {
 public:
  explicit ThreadEntry(v8::Isolate* isolate) : scope_(isolate) { isolate->SetStackLimit(stack_limit()); }

 private:
  // The lowest address V8 may use on this thread's stack: 1 MiB below the entry or 128 KiB
  // above the stack's end, whichever is higher. The stack's end is looked up once per thread.
  static std::uintptr_t stack_limit() noexcept {
    thread_local const std::uintptr_t low = [] {
      pthread_attr_t attr;
      std::uintptr_t base = 0;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) base = reinterpret_cast<std::uintptr_t>(addr);
        pthread_attr_destroy(&attr);
      }
      return base;
    }();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t below = here > (std::uintptr_t{1} << 20) ? here - (std::uintptr_t{1} << 20) : 0;
    return std::max(below, low + (std::uintptr_t{128} << 10));
  }
  v8::Isolate::Scope scope_;
};

v8::Isolate* new_isolate(Runtime& rt) {
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = rt.allocator.get();
  // The JavaScript heap holds only the few wrapper objects of a plugin; linear memory lies
  // outside it.
  params.constraints.ConfigureDefaultsFromHeapSize(0, std::size_t{64} << 20);
  std::lock_guard lock(rt.isolates_mutex);
  v8::Isolate* isolate = v8::Isolate::Allocate();
  rt.platform->RegisterIsolate(isolate, &rt.delegate);
  v8::Isolate::Initialize(isolate, params);
  return isolate;
}

void dispose_isolate(Runtime& rt, v8::Isolate* isolate) {
  std::lock_guard lock(rt.isolates_mutex);
  isolate->Dispose();
  rt.platform->UnregisterIsolate(isolate);
}

// The clock thread: one tick every 250 ms; a call whose deadline has come is stopped.
void clock_loop(Runtime* rt) {
  for (;;) {
    timespec left{0, long(k_tick_ms) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    const std::uint64_t now = rt->epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
    std::lock_guard lock(rt->watch_mutex);
    for (Watch* w : rt->watches) {
      std::uint64_t due = w->deadline.load(std::memory_order_acquire);
      if (due == Watch::k_idle || due == Watch::k_stopped || now < due) continue;
      if (w->deadline.compare_exchange_strong(due, Watch::k_stopped, std::memory_order_acq_rel))
        w->isolate->TerminateExecution();
    }
  }
}

Started start_runtime() {
  // Compile with the optimising compiler up front (no baseline tier, no tier-up while audio
  // runs). The code space is not guarded by memory protection keys: a key's access rights are
  // per thread, and threads that were started before the runtime (the audio device's, the
  // command threads) have none for the key V8 allocates, so a plugin's first trap or time-limit
  // stop on such a thread faulted the whole program. Everything else keeps V8's defaults,
  // 128-bit SIMD included.
  static const char k_flags[] =
      "--no-liftoff --no-wasm-tier-up --no-wasm-dynamic-tiering --no-wasm-memory-protection-keys";
  v8::V8::SetFlagsFromString(k_flags, sizeof k_flags - 1);
  auto* rt = new Runtime;
  rt->platform = node::MultiIsolatePlatform::Create(2);
  if (!rt->platform) return {nullptr, "could not create the V8 platform"};
  v8::V8::InitializePlatform(rt->platform.get());
  if (!v8::V8::Initialize()) return {nullptr, "could not initialise V8"};
  rt->allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
  rt->compiler = new_isolate(*rt);
  {
    ThreadEntry entry(rt->compiler);
    v8::HandleScope handles(rt->compiler);
    rt->compile_context.Reset(rt->compiler, v8::Context::New(rt->compiler));
  }
  try {
    std::thread clock(clock_loop, rt);
    pthread_setname_np(clock.native_handle(), "tmb-sandbox-clock");
    clock.detach();
  } catch (const std::system_error& e) {
    return {nullptr, e.what()};
  }
  return {rt, {}};
}

const Started& started() {
  static const Started s = start_runtime();
  return s;
}

util::Result<Runtime*> runtime() {
  const Started& s = started();
  if (s.runtime == nullptr) return util::fail("sandbox engine: " + s.error);
  return s.runtime;
}

// The text of the exception a TryCatch caught, or the stop by the clock.
std::string reason(v8::Isolate* isolate, v8::TryCatch& caught, bool stopped) {
  if (stopped || caught.HasTerminated()) return "the call ran past its time limit and was stopped";
  if (!caught.HasCaught()) return "unknown failure";
  v8::String::Utf8Value text(isolate, caught.Exception());
  return *text != nullptr ? std::string(*text, static_cast<std::size_t>(text.length())) : "unknown failure";
}

v8::Local<v8::String> str(v8::Isolate* isolate, std::string_view s) {
  return v8::String::NewFromUtf8(isolate, s.data(), v8::NewStringType::kNormal, static_cast<int>(s.size()))
      .ToLocalChecked();
}

}  // namespace

util::Status engine() {
  auto rt = runtime();
  if (!rt) return util::fail(rt.error());
  return {};
}

std::uint64_t epoch() noexcept {
  const Started& s = started();
  return s.runtime != nullptr ? s.runtime->epoch.load(std::memory_order_acquire) : 0;
}

// ---- Module::compile -------------------------------------------------------------------------

struct Module::Impl {
  v8::CompiledWasmModule compiled;
  Shape shape;
};

Module::Module(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Module::~Module() = default;

util::Result<std::shared_ptr<const Module>> Module::compile(std::span<const std::uint8_t> bytes) {
  auto rt_result = runtime();
  if (!rt_result) return util::fail(rt_result.error());
  Runtime& rt = **rt_result;

  auto shape = read_shape(bytes);
  // The module's own memory may never grow past the sandbox's bound: its maximum is lowered in
  // the binary before compiling, so memory.grow beyond it returns -1 inside the module.
  const std::vector<std::uint8_t> capped = cap_memory(bytes, k_max_memory_pages);

  std::lock_guard lock(rt.compile_mutex);
  v8::Isolate* isolate = rt.compiler;
  ThreadEntry entry(isolate);
  v8::HandleScope handles(isolate);
  v8::Local<v8::Context> context = rt.compile_context.Get(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch caught(isolate);
  v8::MaybeLocal<v8::WasmModuleObject> module = v8::WasmModuleObject::Compile(
      isolate, v8::MemorySpan<const std::uint8_t>(capped.data(), capped.size()));
  if (module.IsEmpty()) {
    std::string why = reason(isolate, caught, false);
    if (why.starts_with("CompileError: ")) why.erase(0, 14);
    return util::fail("not a valid module: " + why);
  }
  if (!shape) return util::fail("not a valid module: " + shape.error());
  if (shape->first_import)
    return util::fail(fmt::format("plugin imports `{}.{}`: plugins may import nothing",
                                  shape->first_import->first, shape->first_import->second));
  auto impl = std::make_unique<Impl>(Impl{module.ToLocalChecked()->GetCompiledModule(), std::move(*shape)});
  return std::shared_ptr<const Module>(std::make_shared<Module>(std::move(impl)));
}

// ---- Instance ----

namespace {
// Not finite becomes 0, the rest is clamped to -8..8. Written without branches so the loop
// vectorises: x - x is 0 exactly for finite x.
void clean(std::span<float> samples) noexcept {
  for (float& x : samples) {
    const float clamped = std::min(std::max(x, -8.0f), 8.0f);
    x = (x - x == 0.0f) ? clamped : 0.0f;
  }
}
}  // namespace

// The unity build includes this source into another, and GCC takes an included file for a
// header: this file's own internal types as fields of its Impl then draw -Wsubobject-linkage,
// a warning meant for types that headers share between sources.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct Instance::Impl {
  Runtime* rt = nullptr;
  Desc desc;
  std::uint32_t max_block = 1;
  std::uint32_t buf_l = 0, buf_r = 0;
  bool failed = false;
  Watch watch;
  v8::Global<v8::Context> context;
  v8::Global<v8::Function> process, set_param, midi, reset;
  v8::Global<v8::Object> memory;
  // The memory's current buffer and its base and size; a grown memory detaches the buffer, and
  // the next check takes the new one.
  v8::Global<v8::ArrayBuffer> buffer;
  std::uint8_t* base = nullptr;
  std::size_t size = 0;
  // The context while with_entry runs its body: calls inside it share that one entry.
  v8::Local<v8::Context> entered;

  ~Impl() {
    if (watch.isolate == nullptr) return;
    {
      std::lock_guard lock(rt->watch_mutex);
      std::erase(rt->watches, &watch);
    }
    {
      ThreadEntry entry(watch.isolate);
      process.Reset(), set_param.Reset(), midi.Reset(), reset.Reset();
      memory.Reset(), buffer.Reset(), context.Reset();
    }
    dispose_isolate(*rt, watch.isolate);
  }

  // Starts the time limit of the next call (or, during instantiation, of all its calls).
  void arm() noexcept {
    watch.deadline.store(rt->epoch.load(std::memory_order_acquire) + k_deadline_ticks,
                         std::memory_order_release);
  }
  // Ends it; true when the clock stopped the call.
  bool disarm() noexcept {
    const bool stopped =
        watch.deadline.exchange(Watch::k_idle, std::memory_order_acq_rel) == Watch::k_stopped;
    if (stopped) watch.isolate->CancelTerminateExecution();
    return stopped;
  }

  // Caller holds the isolate's scopes. Takes the memory's current buffer when the one kept has
  // been detached by a grow. False when the memory cannot be read.
  bool refresh_memory(v8::Local<v8::Context> ctx) noexcept {
    v8::Isolate* isolate = watch.isolate;
    if (!buffer.IsEmpty() && !buffer.Get(isolate)->WasDetached()) return true;
    v8::Local<v8::Value> value;
    if (!memory.Get(isolate)->Get(ctx, str(isolate, "buffer")).ToLocal(&value) || !value->IsArrayBuffer())
      return false;
    v8::Local<v8::ArrayBuffer> ab = value.As<v8::ArrayBuffer>();
    buffer.Reset(isolate, ab);
    base = static_cast<std::uint8_t*>(ab->Data());
    size = ab->ByteLength();
    return true;
  }

  // One call under a fresh time limit; marks the instance failed when it traps or is stopped.
  void timed_call(v8::Local<v8::Context> ctx, const v8::Global<v8::Function>& fn, int argc,
                  v8::Local<v8::Value>* argv) noexcept {
    v8::TryCatch caught(watch.isolate);
    v8::HandleScope handles(watch.isolate);
    arm();
    const bool ok = !fn.Get(watch.isolate)->Call(ctx, v8::Undefined(watch.isolate), argc, argv).IsEmpty();
    if (disarm() || !ok) failed = true;
  }
};
#pragma GCC diagnostic pop

namespace {
// The isolate's scopes for a series of calls on the calling thread; a block's calls share one
// entry through with_entry.
struct Scopes {
  explicit Scopes(Instance::Impl& impl)
      : entry(impl.watch.isolate),
        handles(impl.watch.isolate),
        context(impl.context.Get(impl.watch.isolate)),
        context_scope(context) {}
  ThreadEntry entry;
  v8::HandleScope handles;
  v8::Local<v8::Context> context;
  v8::Context::Scope context_scope;
};

struct Enter {
  explicit Enter(Instance::Impl& impl) {
    if (impl.entered.IsEmpty()) {
      scopes.emplace(impl);
      context = scopes->context;
    } else {
      context = impl.entered;
    }
  }
  std::optional<Scopes> scopes;
  v8::Local<v8::Context> context;
};
}  // namespace

void Instance::with_entry(void (*body)(void*), void* context) noexcept {
  Impl& m = *impl_;
  if (m.failed || !m.entered.IsEmpty()) return body(context);
  Scopes scopes(m);
  m.entered = scopes.context;
  body(context);
  m.entered = {};
}

Instance::Instance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Instance::~Instance() = default;
const Desc& Instance::desc() const noexcept { return impl_->desc; }
std::uint32_t Instance::max_block() const noexcept { return impl_->max_block; }
bool Instance::failed() const noexcept { return impl_->failed; }

void Instance::process(std::span<float> left, std::span<float> right) noexcept {
  Impl& m = *impl_;
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  auto silence = [&](std::size_t i, std::size_t c) {
    std::fill_n(left.begin() + static_cast<std::ptrdiff_t>(i), c, 0.0f);
    std::fill_n(right.begin() + static_cast<std::ptrdiff_t>(i), c, 0.0f);
  };
  if (m.failed) return silence(0, n);
  v8::Isolate* isolate = m.watch.isolate;
  Enter in(m);
  auto fits = [&](std::size_t bytes) {
    return m.refresh_memory(in.context) && std::uint64_t(m.buf_l) + bytes <= m.size &&
           std::uint64_t(m.buf_r) + bytes <= m.size;
  };
  for (std::size_t i = 0; i < n; i += m.max_block) {
    const std::size_t c = std::min<std::size_t>(m.max_block, n - i);
    v8::HandleScope handles(isolate);
    const std::size_t bytes = 4 * c;
    if (m.failed || !fits(bytes)) {
      m.failed = true;
      silence(i, c);
      continue;
    }
    std::memcpy(m.base + m.buf_l, left.data() + i, bytes);
    std::memcpy(m.base + m.buf_r, right.data() + i, bytes);
    v8::Local<v8::Value> frames = v8::Integer::NewFromUnsigned(isolate, static_cast<std::uint32_t>(c));
    m.timed_call(in.context, m.process, 1, &frames);
    // The plugin may have grown (and so moved) its memory during the call.
    if (m.failed || !fits(bytes)) {
      m.failed = true;
      silence(i, c);
      continue;
    }
    std::memcpy(left.data() + i, m.base + m.buf_l, bytes);
    std::memcpy(right.data() + i, m.base + m.buf_r, bytes);
    clean(left.subspan(i, c));
    clean(right.subspan(i, c));
  }
}

void Instance::set_param(std::uint32_t index, float value) noexcept {
  Impl& m = *impl_;
  if (m.failed) return;
  Enter in(m);
  v8::HandleScope handles(m.watch.isolate);
  v8::Local<v8::Value> args[] = {v8::Integer::NewFromUnsigned(m.watch.isolate, index),
                                 v8::Number::New(m.watch.isolate, value)};
  m.timed_call(in.context, m.set_param, 2, args);
}

void Instance::midi(std::uint32_t offset, std::uint8_t status, std::uint8_t data1,
                    std::uint8_t data2) noexcept {
  Impl& m = *impl_;
  if (m.failed) return;
  Enter in(m);
  v8::HandleScope handles(m.watch.isolate);
  v8::Isolate* isolate = m.watch.isolate;
  v8::Local<v8::Value> args[] = {v8::Integer::NewFromUnsigned(isolate, offset),
                                 v8::Integer::New(isolate, status), v8::Integer::New(isolate, data1),
                                 v8::Integer::New(isolate, data2)};
  m.timed_call(in.context, m.midi, 4, args);
}

void Instance::reset() noexcept {
  Impl& m = *impl_;
  if (m.failed) return;
  Enter in(m);
  m.timed_call(in.context, m.reset, 0, nullptr);
}

// ---- Module::instantiate -------------------------------------------------------------------

namespace {

const FuncType k_void_sig{};
const FuncType k_i32_result{{}, {k_i32}};

struct Instantiation {
  Instance::Impl& m;
  const Shape& shape;
  v8::Isolate* isolate;
  v8::Local<v8::Context> ctx;
  v8::Local<v8::Object> exports;

  // The function export `name` with the signature `sig`, or the runtime's words why not.
  util::Result<v8::Local<v8::Function>> lookup(std::string_view name, const FuncType& sig) {
    v8::Local<v8::Value> value;
    const auto actual = export_signature(shape, name);
    if (!exports->Get(ctx, str(isolate, name)).ToLocal(&value) || !value->IsFunction() || !actual) {
      const bool present = std::any_of(shape.exports.begin(), shape.exports.end(),
                                       [&](const Export& e) { return e.name == name; });
      if (!present) return util::fail(fmt::format("export {0}: failed to find function export `{0}`", name));
      return util::fail(fmt::format("export {0}: failed to convert function `{0}` to given type", name));
    }
    if (*actual != sig)
      return util::fail(fmt::format("export {0}: failed to convert function `{0}` to given type", name));
    return value.As<v8::Function>();
  }

  // Calls an instantiation export (under the instantiation's one time limit); its result.
  util::Result<v8::Local<v8::Value>> call(std::string_view name, v8::Local<v8::Function> fn, int argc = 0,
                                          v8::Local<v8::Value>* argv = nullptr) {
    v8::TryCatch caught(isolate);
    v8::Local<v8::Value> result;
    const bool stopped_before = m.watch.deadline.load(std::memory_order_acquire) == Watch::k_stopped;
    if (stopped_before || !fn->Call(ctx, v8::Undefined(isolate), argc, argv).ToLocal(&result))
      return util::fail(fmt::format("{}: {}", name, reason(isolate, caught, stopped_before)));
    return result;
  }

  util::Result<std::uint32_t> call_u32(std::string_view name, v8::Local<v8::Function> fn) {
    auto r = call(name, fn);
    if (!r) return util::fail(r.error());
    return static_cast<std::uint32_t>(r.value()->Int32Value(ctx).FromMaybe(0));
  }
};

struct Functions {
  v8::Local<v8::Function> prepare, buf_l, buf_r, desc_ptr, desc_len;
};

}  // namespace

util::Result<std::unique_ptr<Instance>> Module::instantiate(std::uint32_t max_block,
                                                            float sample_rate) const {
  auto rt_result = runtime();
  if (!rt_result) return util::fail(rt_result.error());
  Runtime& rt = **rt_result;

  auto impl = std::make_unique<Instance::Impl>();
  Instance::Impl& m = *impl;
  m.rt = &rt;
  m.max_block = std::max<std::uint32_t>(max_block, 1);
  m.watch.isolate = new_isolate(rt);
  {
    std::lock_guard lock(rt.watch_mutex);
    rt.watches.push_back(&m.watch);
  }
  // One time limit for the start function and all the instantiation calls together.
  m.arm();
  auto checked = [&]() -> util::Status {
    v8::Isolate* isolate = m.watch.isolate;
    ThreadEntry entry(isolate);
    v8::HandleScope handles(isolate);
    v8::Local<v8::Context> ctx = v8::Context::New(isolate);
    m.context.Reset(isolate, ctx);
    v8::Context::Scope context_scope(ctx);

    if (impl_->shape.tables > 4)
      return util::fail(
          fmt::format("instantiate: the module has {} tables, more than 4", impl_->shape.tables));
    if (impl_->shape.memory_pages && *impl_->shape.memory_pages > k_max_memory_pages)
      return util::fail(
          fmt::format("instantiate: memory of {} pages is more than the limit of {} pages (256 MiB)",
                      *impl_->shape.memory_pages, k_max_memory_pages));

    v8::Local<v8::Object> instance;
    {
      v8::TryCatch caught(isolate);
      v8::Local<v8::WasmModuleObject> module;
      v8::Local<v8::Value> wasm, ctor;
      v8::Local<v8::Value> args[2];
      const bool made = v8::WasmModuleObject::FromCompiledModule(isolate, impl_->compiled).ToLocal(&module) &&
                        ctx->Global()->Get(ctx, str(isolate, "WebAssembly")).ToLocal(&wasm) &&
                        wasm->IsObject() &&
                        wasm.As<v8::Object>()->Get(ctx, str(isolate, "Instance")).ToLocal(&ctor) &&
                        ctor->IsFunction() && (args[0] = module, args[1] = v8::Object::New(isolate), true) &&
                        ctor.As<v8::Function>()->NewInstance(ctx, 2, args).ToLocal(&instance);
      if (!made) {
        const bool stopped = m.watch.deadline.load(std::memory_order_acquire) == Watch::k_stopped;
        return util::fail("instantiate: " + reason(isolate, caught, stopped));
      }
    }
    v8::Local<v8::Value> exports_value;
    if (!instance->Get(ctx, str(isolate, "exports")).ToLocal(&exports_value) || !exports_value->IsObject())
      return util::fail("instantiate: the instance has no exports");
    Instantiation in{m, impl_->shape, isolate, ctx, exports_value.As<v8::Object>()};

    v8::Local<v8::Value> memory;
    if (!in.exports->Get(ctx, str(isolate, "memory")).ToLocal(&memory) || !memory->IsObject() ||
        memory->IsFunction() ||
        std::none_of(in.shape.exports.begin(), in.shape.exports.end(),
                     [](const Export& e) { return e.name == "memory" && e.kind == ExternKind::memory; }))
      return util::fail("no memory export");
    m.memory.Reset(isolate, memory.As<v8::Object>());

    auto abi_fn = in.lookup("tmb_abi", k_i32_result);
    if (!abi_fn) return util::fail(abi_fn.error());
    auto abi = in.call("tmb_abi", *abi_fn);
    if (!abi) return util::fail(abi.error());
    const std::int32_t version = abi.value()->Int32Value(ctx).FromMaybe(0);
    if (version != 1) return util::fail(fmt::format("plugin ABI {}, this host runs ABI 1", version));

    Functions f;
    const std::pair<const char*, std::pair<v8::Local<v8::Function>*, FuncType>> lookups[] = {
        {"tmb_prepare", {&f.prepare, FuncType{{k_f32, k_i32}, {}}}},
        {"tmb_buf_l", {&f.buf_l, k_i32_result}},
        {"tmb_buf_r", {&f.buf_r, k_i32_result}},
        {"tmb_desc_ptr", {&f.desc_ptr, k_i32_result}},
        {"tmb_desc_len", {&f.desc_len, k_i32_result}},
    };
    for (const auto& [name, target] : lookups) {
      auto fn = in.lookup(name, target.second);
      if (!fn) return util::fail(fn.error());
      *target.first = *fn;
    }

    v8::Local<v8::Value> prepare_args[] = {v8::Number::New(isolate, sample_rate),
                                           v8::Integer::NewFromUnsigned(isolate, m.max_block)};
    if (auto r = in.call("tmb_prepare", f.prepare, 2, prepare_args); !r) return util::fail(r.error());
    auto ptr = in.call_u32("tmb_desc_ptr", f.desc_ptr);
    if (!ptr) return util::fail(ptr.error());
    auto len = in.call_u32("tmb_desc_len", f.desc_len);
    if (!len) return util::fail(len.error());

    if (!m.refresh_memory(ctx)) return util::fail("no memory export");
    if (std::uint64_t(*ptr) + *len > m.size) return util::fail("description out of bounds");
    auto desc = parse_desc(std::string_view(reinterpret_cast<const char*>(m.base) + *ptr, *len));
    if (!desc) return util::fail("description: " + desc.error());
    if (desc->params.size() > 256) return util::fail("more than 256 parameters");
    m.desc = std::move(*desc);

    auto buf_l = in.call_u32("tmb_buf_l", f.buf_l);
    if (!buf_l) return util::fail(buf_l.error());
    auto buf_r = in.call_u32("tmb_buf_r", f.buf_r);
    if (!buf_r) return util::fail(buf_r.error());
    m.buf_l = *buf_l;
    m.buf_r = *buf_r;
    if (!m.refresh_memory(ctx)) return util::fail("no memory export");
    const std::uint64_t need = 4 * std::uint64_t(m.max_block);
    if (m.size < m.buf_l + need || m.size < m.buf_r + need || m.buf_l % 4 != 0 || m.buf_r % 4 != 0)
      return util::fail("audio buffers out of bounds");

    const std::pair<const char*, std::pair<v8::Global<v8::Function>*, FuncType>> runtime_calls[] = {
        {"tmb_process", {&m.process, FuncType{{k_i32}, {}}}},
        {"tmb_set_param", {&m.set_param, FuncType{{k_i32, k_f32}, {}}}},
        {"tmb_midi", {&m.midi, FuncType{{k_i32, k_i32, k_i32, k_i32}, {}}}},
        {"tmb_reset", {&m.reset, k_void_sig}},
    };
    for (const auto& [name, target] : runtime_calls) {
      auto fn = in.lookup(name, target.second);
      if (!fn) return util::fail(fn.error());
      target.first->Reset(isolate, *fn);
    }
    return {};
  }();
  const bool stopped = m.disarm();
  if (!checked) return util::fail(checked.error());
  if (stopped) return util::fail("instantiate: the call ran past its time limit and was stopped");
  return std::make_unique<Instance>(std::move(impl));
}

}  // namespace sandbox
