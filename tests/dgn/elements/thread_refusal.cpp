// Preloaded into a test run: refuses every Nth thread the process starts (MBX_REFUSE_THREAD_EVERY, 2 unless set), as
// a loaded system does when it has no thread to give, so that the paths taken then are run on every build.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<unsigned> starts{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attributes,
                                                                     void* (*run)(void*), void* argument) {
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  static const unsigned every = [] {
    const char* text = std::getenv("MBX_REFUSE_THREAD_EVERY");
    const int value = text != nullptr ? std::atoi(text) : 2;
    return value > 0 ? static_cast<unsigned>(value) : 2u;
  }();
  if (starts.fetch_add(1) % every == 0) return EAGAIN;
  return real(thread, attributes, run, argument);
}
