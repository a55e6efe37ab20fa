// The numbers of the FIT protocol that the reader looks at: the messages of
// an activity or course and the few fields taken from them. They are part
// of the stored format that devices write; never renumber them.
#pragma once

#include <cstdint>

namespace fit {

// The file header: its size (12 or 14 bytes, a later protocol may grow it),
// the data size at byte 4, ".FIT" at byte 8, its own CRC at byte 12.
constexpr int HEADER_MIN = 12;
constexpr int HEADER_WITH_CRC = 14;

// Record headers.
constexpr uint8_t COMPRESSED_TIMESTAMP = 0x80;  // bits 5-6 local type, 0-4 seconds
constexpr uint8_t DEFINITION = 0x40;
constexpr uint8_t DEVELOPER_DATA = 0x20;  // a definition that lists developer fields
constexpr uint8_t LOCAL_TYPE = 0x0f;

// Global message numbers.
constexpr uint16_t MSG_FILE_ID = 0;    // field 0: the file's type
constexpr uint16_t MSG_SESSION = 18;   // fields below
constexpr uint16_t MSG_LAP = 19;       // the same fields but the heart rates (15, 16)
constexpr uint16_t MSG_ACTIVITY = 34;  // field 5: the local timestamp, 253 its UTC one

// Field numbers.
constexpr uint8_t FIELD_TIMESTAMP = 253;         // any message: uint32 date_time
constexpr uint8_t FIELD_FILE_TYPE = 0;           // file_id: enum
constexpr uint8_t FIELD_START_TIME = 2;          // session, lap: uint32 date_time
constexpr uint8_t FIELD_ELAPSED_TIME = 7;        // session, lap: uint32, milliseconds
constexpr uint8_t FIELD_TIMER_TIME = 8;          // session, lap: uint32, milliseconds
constexpr uint8_t FIELD_DISTANCE = 9;            // session, lap: uint32, centimetres
constexpr uint8_t FIELD_SESSION_HEART_AVG = 16;  // session: uint8 beats a minute
constexpr uint8_t FIELD_SESSION_HEART_MAX = 17;
constexpr uint8_t FIELD_LAP_HEART_AVG = 15;  // lap: uint8 beats a minute
constexpr uint8_t FIELD_LAP_HEART_MAX = 16;
constexpr uint8_t FIELD_LOCAL_TIMESTAMP = 5;  // activity: uint32 local_date_time

// File types (file_id field 0).
constexpr uint8_t FILE_ACTIVITY = 4;
constexpr uint8_t FILE_COURSE = 6;

// date_time counts seconds from 1989-12-31 00:00 UTC; values below
// SYSTEM_TIME_MAX count from the device's power-up instead.
constexpr int64_t EPOCH_UNIX = 631065600;
constexpr uint32_t SYSTEM_TIME_MAX = 0x10000000;

}  // namespace fit
