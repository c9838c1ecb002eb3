/*
 * Forwards reads, writes and seeks on a BLOB field to the engine stream that the dataset opens for
 * it. The constructor obtains that stream, and Detach, which the destructor also runs, gives it
 * back through CloseBlob. Every method tolerates having no stream.
 */
#include "engine/components/blob_stream.h"

#include "engine/components/dataset.h"
#include "engine/components/local_cursor.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

TVelBLOBStream::TVelBLOBStream(platform::dataset::TField& field,
                               platform::dataset::TBlobStreamMode mode)
    : Field(&field), DataSet(static_cast<TVelDataSet*>(field.DataSet())) {
  if (mode != platform::dataset::bmRead && DataSet->ReadOnly())
    Raise(kErrDatasetIsInReadTVelBLOBStream);
  LocalStream = DataSet->OpenBlob(field, mode);
  if (LocalStream) {
    LocalStream->Owner = this;
    // bmWrite replaces the value, so it starts from length 0; other modes keep what OpenBlob
    // supplied.
    if (mode == platform::dataset::bmWrite) LocalStream->Data->SetSize(0);
  }
}

TVelBLOBStream::~TVelBLOBStream() {
  // A destructor cannot report; the value stays as it was before the write.
  CleanupQuietly([&] { Detach(); });
}

void TVelBLOBStream::Detach() {
  if (!LocalStream) return;
  // Read now, because the pointer is dropped before CloseBlob.
  const bool modified = LocalStream->Modified();
  LocalStream->Owner = nullptr;
  // Cleared before CloseBlob, so if that throws, a second Detach, such as the destructor's,
  // returns at once instead of closing again.
  LocalStream = nullptr;
  DataSet->CloseBlob(*Field);
  if (modified) {
    Field->Modified = true;
    // A handler's error must not leave the stream half closed.
    CleanupQuietly([&] { DataSet->NotifyFieldChange(*Field); });
  }
}

int64_t TVelBLOBStream::GetSize() { return LocalStream ? LocalStream->GetSize() : 0; }

void TVelBLOBStream::SetSize(int64_t new_size) {
  if (LocalStream) LocalStream->SetSize(new_size);
}

int32_t TVelBLOBStream::Read(void* buffer, int32_t count) {
  return LocalStream ? LocalStream->Read(buffer, count) : 0;
}

int32_t TVelBLOBStream::Write(const void* buffer, int32_t count) {
  // Without a stream the bytes are dropped with no error; only the 0 result tells the caller.
  return LocalStream ? LocalStream->Write(buffer, count) : 0;
}

int64_t TVelBLOBStream::Seek(int64_t offset, int origin) {
  return LocalStream ? LocalStream->Seek(offset, origin) : 0;
}

}  // namespace vel
