#pragma once
// Pieces the disk, memory and temporary table objects share: how a BLOB field's stored
// form is described, how plain bytes become that form, and which constraint kinds a
// table can enforce.
#include "engine/core/base/blob_stream.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/storage/blob_blocks.h"

namespace vel {

// The compressed-stream settings of a BLOB field (no blocks, no size yet).
TVelCompressedStreamDescriptor BlobDescriptorOf(const TVelFieldDef& field);

// Reads all of data from its start and writes it into base in the field's compressed form;
// returns the block count and uncompressed size to store with the value.
TVelBlobValueHeader CompressPlainStream(TVelStream& data, const TVelFieldDef& field,
                                        TVelStream& base);

// Raises "Not implemented yet" (30040) for a constraint kind other than PRIMARY KEY,
// UNIQUE, NOT NULL and CHECK.
void CheckConstraintKinds(TVelConstraintDefs& constraint_defs);

}  // namespace vel
