/*
 * Turns a field definition into compression settings, runs plain BLOB data through a compressing
 * stream with them, and rejects constraint kinds a table cannot enforce.
 */
#include "engine/core/storage/table_data_support.h"

#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

TVelCompressedStreamDescriptor BlobDescriptorOf(const TVelFieldDef& field) {
  TVelCompressedStreamDescriptor d;
  d.block_size = field.BlobBlockSize;
  d.compression_algorithm = field.BlobCompressionAlgorithm;
  d.compression_mode = field.BlobCompressionMode;
  return d;
}

TVelBlobValueHeader CompressPlainStream(TVelStream& data, const TVelFieldDef& field,
                                        TVelStream& base) {
  TVelCompressedBLOBStream compressed(base, true, BlobDescriptorOf(field));
  data.SetPosition(0);
  // Copying in 64 KB pieces keeps the memory used here independent of the BLOB's length.
  std::vector<char> chunk(65536);
  for (;;) {
    const int32_t got = data.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
    // Both the end of the data and a negative read result end the copy.
    if (got <= 0) break;
    compressed.Write(chunk.data(), got);
  }
  return {static_cast<int32_t>(compressed.Descriptor().block_count), compressed.UncompressedSize()};
}

// Raises at the first unsupported kind; an empty list passes.
void CheckConstraintKinds(TVelConstraintDefs& constraint_defs) {
  for (int32_t i = 0; i < constraint_defs.GetCount(); ++i) {
    switch (constraint_defs.GetItem(i).ConstraintType) {
      case ctPrimaryKey:
      case ctUnique:
      case ctNotNull:
      case ctCheck:
        break;
      default:
        Raise(kErrNotImplementedYetCheckConstraintKinds);
    }
  }
}

}  // namespace vel
