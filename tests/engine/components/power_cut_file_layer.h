#pragma once
// The components' tests cut the power at a moment they choose, through the crash layer's
// disk: every change no sync made durable is lost, in every file opened through layers of
// one PowerState (the database and its journal).
#include "tests/engine/core/pages/crash_file_layer.h"

namespace vel::components_testing {

using PowerState = vel::testing::CrashDisk;
using PowerCutFileLayer = vel::testing::CrashFileLayer;

}  // namespace vel::components_testing
