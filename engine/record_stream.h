// Reading a record file (engine/record.h has its layout) from the front to the
// end in large reads, for tools that go through every record once in file order
// (the export of quarn-db): the record file only, opened for reading, no index
// file and no page cache. Records come in the order of "Physical Index".
//
// Damage: a block length that runs past the end of the file, or a length of 0
// before the end, ends the stream with RSTREAM_DAMAGED (the records before it have
// been given); a record whose block holds fewer than F values gives its missing
// values as "" and counts in `short_records`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum : int {
  RSTREAM_RECORD = 1,   // a record is in the stream's fields
  RSTREAM_END = 0,      // the end of the file
  RSTREAM_ERROR = -1,   // reading failed (or the header is damaged at open)
  RSTREAM_DAMAGED = -2, // the record area is damaged here; nothing follows
};

struct RecordStream {
  int handle = -1;
  uint16_t field_count = 0;
  std::vector<const char*> field_names;     // F names, then a null
  std::unique_ptr<char[]> names;            // the header's name block
  std::vector<const char*> fields;          // F values of the current record, then a null
  uint32_t address = 0;                     // the current record's address
  unsigned long short_records = 0;          // records with missing values
  // The read buffer: bytes of the file from buffer_start.
  std::vector<char> buffer;
  size_t pos = 0, end = 0;
  uint32_t buffer_start = 0;
  bool at_eof = false;
};

// Opens the record file at a DOS path for reading and reads its header.
// Returns 1, or RSTREAM_ERROR (cannot be opened, or a damaged header).
int record_stream_open(RecordStream* rs, const char* path);
// The next record: RSTREAM_RECORD with rs->fields and rs->address set (valid until
// the next call), RSTREAM_END, RSTREAM_ERROR or RSTREAM_DAMAGED.
int record_stream_next(RecordStream* rs);
void record_stream_close(RecordStream* rs);
