#include "platform/env.h"

#include <atomic>

namespace tu {

namespace {

std::atomic<Env*> chosen{nullptr};

}  // namespace

Env& Env::Default() {
  Env* env = chosen.load(std::memory_order_acquire);
  return env ? *env : SystemEnv();
}

void Env::SetDefault(Env* env) { chosen.store(env, std::memory_order_release); }

}  // namespace tu
