// The facts of the log's format that the page layer and the log readers share: the type
// codes of the records the program interprets (their names and handling are the record
// table's, log/record_types.h) and where a row change's row image begins in its record.
// The record header and bodies are laid out in log/log_record.h.
#pragma once

#include <cstdint>

// Type codes that the program interprets.
namespace logtype {
inline constexpr uint8_t kBeginXact = 0;
inline constexpr uint8_t kInsert = 4;
inline constexpr uint8_t kDelete = 5;
inline constexpr uint8_t kInsind = 6;
inline constexpr uint8_t kModify = 9;
inline constexpr uint8_t kInoop = 11;
inline constexpr uint8_t kAlloc = 13;
inline constexpr uint8_t kCheckpoint = 17;
inline constexpr uint8_t kSysindexesChange = 25;
inline constexpr uint8_t kEndXact = 30;
inline constexpr uint8_t kProcExec = 43;
inline constexpr uint8_t kLastNamed = 56;  // every code above is "unrecognized xact"
}  // namespace logtype

// The bytes before a row change's row image: the record header (16 bytes) and the fixed
// body of a row change; 4 more from server version 1100 on. An inoop record's image
// follows its header (16 bytes; 32 from 1100 on).
inline constexpr int kLogRecordHeaderSize = 16;
inline constexpr int kRowImageOffset = 44;
inline constexpr int kRowImageOffset1100 = 48;
inline constexpr int kInoopImageOffset = 16;
inline constexpr int kInoopImageOffset1100 = 32;
inline constexpr int32_t kRowImageMovesAtVersion = 1100;
