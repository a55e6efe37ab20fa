// A strict reader of the binary database (revision 2), for the dump tool and
// for checking what the converter writes. It decodes a byte span section by
// section into plain structures and stops at the first fault, never reading
// outside the span; texts keep the file's bytes (code page 865), floats their bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The parts of the file in file order; end stands for bytes after the goals.
enum class BinSection : uint8_t {
  header,
  setup,
  personal,
  monitor,
  entries,
  bikes,
  trails,
  types,
  rating,
  goals,
  end,
};

// "header", "setup", "personal", "monitor", "entries", "bikes", "trails",
// "types", "rating", "goals", "end": also the keys of the dump's JSON.
const char* bin_section_name(BinSection section);

struct DecodedSetup {
  uint32_t options = 0;  // the file's bits, not the setup's
  bool metricDistance = false;
  bool metricLength = false;
  bool metricSpeed = false;
  bool celsius = false;
};

struct DecodedPersonal {
  uint16_t birthYear = 0;
  std::string name;
  std::string address;
  std::string phone;
  bool sexIs1 = false;
};

struct DecodedMonitor {
  std::string name;
  std::string serialNumber;
  bool feature01 = false;
  bool feature02 = false;
  bool feature04 = false;
  bool feature08 = false;
  bool feature10 = false;
  int16_t valueL = 0;
};

// The four record-flag bytes in file order: bit 0x04 clear, bit 0x08 clear,
// bit 0x10 set, bit 0x01 clear.
using DecodedFlags = std::array<bool, 4>;

// Field names follow the file's order; in an entry the third reference comes
// before the second and the second z value before the first.
struct DecodedEntry {
  uint16_t id = 0;
  int16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t bikeId = 0;
  uint16_t typeId = 0;
  uint16_t trailId = 0;
  uint16_t rating = 0;  // 1-based step number
  float time = 0;
  float distance = 0;
  float valueA = 0;
  float correction = 0;
  float t1 = 0;
  float t2 = 0;
  std::optional<std::string> description;  // none when the file has length 0
  float odometerStart = 0;
  float odometerEnd = 0;
  int16_t z2 = 0;
  int16_t z1 = 0;
  float h1 = 0;
  float h2 = 0;
  float h3 = 0;
  uint16_t r1 = 0;
  uint16_t r2 = 0;
  int16_t r3 = 0;
};

struct DecodedComputer {
  std::string brand;
  std::string model;
  std::string serialNumber;
  float z1 = 0;
  float z2 = 0;
  uint16_t options = 0;
};

struct DecodedGears {
  uint16_t frontCount = 0;  // at most 4
  uint16_t rearCount = 0;   // at most 9
  float valueG = 0;
  std::vector<uint16_t> front;  // frontCount values
  std::vector<uint16_t> rear;   // rearCount values
};

struct DecodedBike {
  uint16_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string brand;
  std::string model;
  std::string serialNumber;
  bool attribute08 = false;
  bool attribute02 = false;
  bool attribute01 = false;
  std::optional<DecodedComputer> computer;
  std::optional<DecodedGears> gears;
  DecodedFlags flags = {};
};

struct DecodedTrail {
  uint16_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::string textM;
  float a1 = 0;
  float a2 = 0;
  float valueA = 0;
  float length = 0;
  uint16_t valueS = 0;
  bool flagM = false;
  DecodedFlags flags = {};
};

struct DecodedType {
  uint16_t id = 0;
  std::string name;
  std::optional<std::string> description;
  float v1 = 0;
  float v2 = 0;
  float v3 = 0;
  float h1 = 0;
  float h2 = 0;
  uint16_t z1 = 0;
  uint16_t z2 = 0;
  DecodedFlags flags = {};
};

struct DecodedStep {
  uint16_t number = 0;
  std::string text;
  float value = 0;
};

struct DecodedRating {
  int16_t count = 0;  // steps are read while their index is below it
  std::vector<DecodedStep> steps;
};

// Types 1 to 4 only: the file defines nothing after the reference count of
// any other type.
struct DecodedGoal {
  uint16_t number = 0;
  int16_t type = 0;
  std::string name;
  uint16_t refCount = 0;  // at most 4
  std::vector<uint16_t> refs;
  float target = 0;
  std::optional<int16_t> valueC;  // type 2 only
  int16_t startYear = 0;
  uint16_t startMonth = 0;
  uint16_t startDay = 0;
  int16_t endYear = 0;
  uint16_t endMonth = 0;
  uint16_t endDay = 0;
};

// A list section: its count as the file gives it, and the records read.
template <typename T>
struct DecodedList {
  uint16_t count = 0;
  std::vector<T> records;
};

// Single-record sections hold a record only when it is present and was read
// whole; list sections are set once their count has been read.
struct DecodedDatabase {
  uint16_t revision = 0;
  std::optional<DecodedSetup> setup;
  std::optional<DecodedPersonal> personal;
  std::optional<DecodedMonitor> monitor;
  std::optional<DecodedList<DecodedEntry>> entries;
  std::optional<DecodedList<DecodedBike>> bikes;
  std::optional<DecodedList<DecodedTrail>> trails;
  std::optional<DecodedList<DecodedType>> types;
  std::optional<DecodedRating> rating;
  std::optional<DecodedList<DecodedGoal>> goals;
};

// Where and why decoding stopped. offset is where the faulty field starts
// (for bytes after the goals: the first of them); field is its path within
// the section, as in "records[1].gears.rear[4]".
struct DecodeFault {
  size_t offset = 0;
  BinSection section = BinSection::header;
  std::string field;
  std::string reason;
};

// What was decoded, up to the fault if there is one. Sections after the
// fault's are untouched; in its section only whole records are kept.
struct DecodeResult {
  DecodedDatabase database;
  std::optional<DecodeFault> fault;
};

DecodeResult bin_decode(std::span<const uint8_t> bytes);

// The walking form of the same decoder, which bin_decode is built on: the
// input one section or one record at a time in file order, each handed out
// once it is read whole, so that a caller need not hold the whole database.
// The checks, the faults and where they are found are bin_decode's.

// What the last call of bin_next read.
enum class BinStep : uint8_t {
  single,  // the header or a single-record section, read whole
  count,   // the count of a list section
  record,  // a record of a list section, read whole
  end,     // the input was read to its end without a fault
  fault,   // decoding stopped at a fault
};

// The read position; its fields are the decoder's.
struct BinReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  BinSection section = BinSection::header;
  std::string prefix;  // "records[2]." while a record is read
  std::optional<DecodeFault> fault;
};

struct BinCursor {
  explicit BinCursor(std::span<const uint8_t> input) { reader.bytes = input; }

  BinReader reader;
  BinSection next = BinSection::header;  // the section the next step reads
  uint16_t left = 0;                     // records of the current list still to read
  bool finished = false;                 // the end was read
  // What the last step read. section: its section; count and index: the
  // list's count and the record's place in it; then the record of that
  // section (the single ones empty when absent). fault: after a fault.
  BinSection section = BinSection::header;
  uint16_t count = 0;
  size_t index = 0;
  uint16_t revision = 0;
  std::optional<DecodedSetup> setup;
  std::optional<DecodedPersonal> personal;
  std::optional<DecodedMonitor> monitor;
  std::optional<DecodedRating> rating;
  DecodedEntry entry;
  DecodedBike bike;
  DecodedTrail trail;
  DecodedType type;
  DecodedGoal goal;
  std::optional<DecodeFault> fault;
};

// Reads the next section's head or record; after end or fault it keeps
// returning that.
BinStep bin_next(BinCursor& cursor);

// "offset N: section S, field F: reason".
std::string bin_fault_text(const DecodeFault& fault);
