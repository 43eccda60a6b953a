#include "predictor/forks.h"

#include <new>

#include <pthread.h>

// OpenMP's omp_pause_resource_all, under the private name that tools/get_caffe2.py gives it.
extern "C" int omp_pause_resource_all_zorbant(int kind);

namespace zq {
namespace {

constexpr int kOmpPauseSoft = 1;

// Ends only the workers of the thread that forks, which is the one thread that the child has.
void endWorkers() { omp_pause_resource_all_zorbant(kOmpPauseSoft); }

}  // namespace

void prepareForForks() {
  static bool prepared = false;
  if (!prepared && pthread_atfork(endWorkers, nullptr, nullptr) != 0) {
    throw std::bad_alloc();
  }
  prepared = true;
}

}  // namespace zq
