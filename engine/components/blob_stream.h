#pragma once
// TVelBLOBStream: the stream a dataset hands out for a BLOB field. It wraps the cursor's
// engine stream (TVelLocalBLOBStream) of the active record; closing it stores what was
// written into the record buffer (the cursor's CloseBlob) and marks the field modified.
// One class serves the engine's stream interface and the dataset contract's.
#include <cstdint>

#include "engine/core/base/vel_stream.h"
#include "platform/dataset/dataset.h"

namespace vel {

class TVelDataSet;
class TVelLocalBLOBStream;

class TVelBLOBStream : public TVelStream, public platform::dataset::TStream {
 public:
  // A writing mode on a read-only dataset raises 10106.
  TVelBLOBStream(platform::dataset::TField& field, platform::dataset::TBlobStreamMode mode);
  // Closes the engine stream (see Detach).
  ~TVelBLOBStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t new_size) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  // Saves and closes the engine stream now; the object stays, answering 0 afterwards.
  void Detach();

  platform::dataset::TField* Field;
  TVelDataSet* DataSet;
  TVelLocalBLOBStream* LocalStream = nullptr;
};

}  // namespace vel
