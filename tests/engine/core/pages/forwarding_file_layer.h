#pragma once
// A file layer that hands every operation to the operating system's layer: the base of the
// tests' faulty disks, which override only the operations they change (Real() is the
// operating system's layer; Path() the file last created or opened through this layer).
#include <string>

#include "engine/core/pages/file_layer.h"

namespace vel::testing {

class ForwardingFileLayer : public WrappingFileLayer {
 public:
  ForwardingFileLayer() : WrappingFileLayer(MakePosixFileLayer()) {}

  bool Create(const std::string& path) override {
    path_ = path;
    return Real().Create(path);
  }
  bool Open(const std::string& path, bool write) override {
    path_ = path;
    return Real().Open(path, write);
  }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    path_ = path;
    return Real().OpenOrCreate(path, created);
  }

 protected:
  FileLayer& Real() { return Inner(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vel::testing
