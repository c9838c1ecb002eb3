#pragma once
// A file layer that hands every operation to the operating system's layer: the base of the
// tests' faulty disks, which override only the operations they change (Real() is the
// operating system's layer).
#include "engine/core/pages/file_layer.h"

namespace vel::testing {

class ForwardingFileLayer : public WrappingFileLayer {
 public:
  ForwardingFileLayer() : WrappingFileLayer(MakePosixFileLayer()) {}

 protected:
  FileLayer& Real() { return Inner(); }
};

}  // namespace vel::testing
